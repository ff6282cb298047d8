// Opens addresses with the desktop's default handler, bounded by the opener's address scope.

import { invoke } from './core';

export async function openUrl(url: string | URL): Promise<void> {
  await invoke<null>('plugin:opener|open_url', { url: String(url) });
}
