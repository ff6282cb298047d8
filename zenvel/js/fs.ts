// File access through the host's file service, bounded by its file scope.

import { invoke, type InvokeArgs } from './core';

/**
 * What sort of failure a file call met. Its message is in the words of the
 * user's locale (the system's own error texts are); the kind is never, so a
 * caller that acts on a failure asks for its kind.
 */
export type FileErrorKind =
  | 'failed'
  | 'not_found'
  | 'permission_denied'
  | 'read_only'
  | 'not_a_file'
  | 'too_large'
  | 'no_space'
  | 'timed_out';

/** A failure of the file service: the host's text as its message, and its kind. As text, it is the message. */
export class FileError extends Error {
  readonly kind: FileErrorKind;

  constructor(message: string, kind: FileErrorKind) {
    super(message);
    this.name = 'FileError';
    this.kind = kind;
  }

  override toString(): string {
    return this.message;
  }
}

/** The kind of any failure of a file call; one that names none (a refused command, a bad argument) is 'failed'. */
export function fileErrorKind(failure: unknown): FileErrorKind {
  return failure instanceof FileError ? failure.kind : 'failed';
}

// The service fails with {kind, message}; a failure before it (the access check's) is a text, kept as it is.
function asFileError(failure: unknown): unknown {
  if (typeof failure !== 'object' || failure === null) return failure;
  const { kind, message } = failure as { kind?: unknown; message?: unknown };
  if (typeof kind !== 'string' || typeof message !== 'string') return failure;
  return new FileError(message, kind as FileErrorKind);
}

async function fileCall<T>(cmd: string, args: InvokeArgs): Promise<T> {
  try {
    return await invoke<T>(cmd, args);
  } catch (failure) {
    throw asFileError(failure);
  }
}

/** The whole file as text (UTF-8; undecodable bytes become U+FFFD). */
export function readTextFile(path: string): Promise<string> {
  return fileCall<string>('plugin:fs|read_text_file', { path });
}

/** The whole file's bytes exactly as they are (the host sends them as base64 text). */
export async function readFile(path: string): Promise<Uint8Array> {
  return bytesOfBase64(await fileCall<string>('plugin:fs|read_file', { path }));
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

/**
 * Creates or replaces the file with the text, written as UTF-8: replaced
 * atomically, or written in place where a new file would not be the same one
 * (other hard links, a folder that takes no new file).
 */
export async function writeTextFile(path: string, contents: string): Promise<void> {
  await fileCall<null>('plugin:fs|write_text_file', { path, contents });
}
