// Text-file access through the host's file service, bounded by its file scope.

import { invoke } from './core';

/** The whole file as text (UTF-8; undecodable bytes become U+FFFD). */
export function readTextFile(path: string): Promise<string> {
  return invoke<string>('plugin:fs|read_text_file', { path });
}

/** Creates or replaces the file with the text, written as UTF-8 and replaced atomically. */
export async function writeTextFile(path: string, contents: string): Promise<void> {
  await invoke<null>('plugin:fs|write_text_file', { path, contents });
}
