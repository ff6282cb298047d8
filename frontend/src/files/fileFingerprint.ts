// What a tab knows of its file as it last read or wrote it: a fingerprint of
// the file's bytes (their number and SHA-256) and the line ends it uses. A
// save over the file reads it again first; other bytes mean someone else wrote it.

import type { LineBreak } from './lineBreaks';

export interface FileSeen {
  /** The bytes' length and SHA-256, as "length:hex". */
  fingerprint: string;
  lineBreak: LineBreak;
}

export async function fingerprintOf(bytes: Uint8Array): Promise<string> {
  // The bytes come from the file service or TextEncoder, never from a shared buffer.
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes as Uint8Array<ArrayBuffer>));
  let hex = '';
  for (const byte of digest) hex += byte.toString(16).padStart(2, '0');
  return `${bytes.length}:${hex}`;
}

/** What a tab record keeps of its file, when it keeps it: stored sessions before these fields give none. */
export function fileSeenOf(tab: { fileFingerprint?: string; lineBreak?: LineBreak }): FileSeen | undefined {
  if (typeof tab.fileFingerprint !== 'string') return undefined;
  return { fingerprint: tab.fileFingerprint, lineBreak: tab.lineBreak ?? 'lf' };
}
