// The standard folders, as the host knows them.

import { invoke } from './core';

/** The user's home folder, the one the page's file access reaches. */
export function homeDir(): Promise<string> {
  return invoke<string>('plugin:path|resolve_directory', { directory: 'home' });
}
