// File access through the host's file service, bounded by its file scope.

import { invoke } from './core';

/** The whole file as text (UTF-8; undecodable bytes become U+FFFD). */
export function readTextFile(path: string): Promise<string> {
  return invoke<string>('plugin:fs|read_text_file', { path });
}

/** The whole file's bytes exactly as they are (the host sends them as base64 text). */
export async function readFile(path: string): Promise<Uint8Array> {
  return bytesOfBase64(await invoke<string>('plugin:fs|read_file', { path }));
}

// The engine's own decoder where it has one: a copy loop over a large file's characters costs
// tens of milliseconds of the page's thread.
const withDecoder = Uint8Array as unknown as { fromBase64?: (text: string) => Uint8Array };

function bytesOfBase64(encoded: string): Uint8Array {
  if (typeof withDecoder.fromBase64 === 'function') return withDecoder.fromBase64(encoded);
  const binary = atob(encoded);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** Creates or replaces the file with the text, written as UTF-8 and replaced atomically. */
export async function writeTextFile(path: string, contents: string): Promise<void> {
  await invoke<null>('plugin:fs|write_text_file', { path, contents });
}
