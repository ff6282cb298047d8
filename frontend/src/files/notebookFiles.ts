// Notebook files through the host's dialogs and file service. The host's
// script clients are loaded on first use.

import { failureText } from '../shared/failureText';
import { fingerprintOf, type FileSeen } from './fileFingerprint';
import { prevailingLineBreak, withFileLineBreaks, type LineBreak } from './lineBreaks';

export const notebookFileFilters = [{ name: 'Quillsum notebook', extensions: ['qsum'] }];

/** Why a file's text is not its bytes read back: some were not UTF-8, or it does not look like text. */
export type NotPlainText = 'replacedBytes' | 'notText';

export interface DecodedNotebook {
  text: string;
  notPlainText: NotPlainText | null;
}

export interface OpenedNotebook extends DecodedNotebook {
  path: string;
  /** The file as read: its fingerprint and the line ends it has most of. */
  seen: FileSeen;
}

/** A save that went through: the path written, and the file as written. */
export interface SavedNotebook {
  path: string;
  seen: FileSeen;
}

export interface SaveRequest {
  path?: string;
  text: string;
  forceDialog: boolean;
  defaultPath?: string;
  /** The tab's file did not read as plain text: writing over `path` asks first. */
  confirmOverwrite?: boolean;
  /**
   * The file at `path` as the tab last read or wrote it: writing over it asks
   * first when it holds other bytes now. Its line ends are those written.
   */
  seen?: FileSeen;
  /**
   * The tab's baseline, for a tab that keeps no `seen` (stored before tabs kept
   * it): writing over `path` asks first when the file's text differs from it,
   * and the file's line ends now are those written.
   */
  baseline?: string;
}

// Control characters that no text file holds; tab, line feed, form feed and carriage return are text.
const controlCharacters = /[\u0000-\u0008\u000b\u000e-\u001f\u007f]/g;

/**
 * The web platform's standard UTF-8 decoding (a leading byte-order mark
 * dropped, malformed bytes as U+FFFD), with what makes the text differ from a
 * plain text file: replaced bytes, or NUL bytes or more than one control
 * character in ten.
 */
export function decodeNotebookBytes(bytes: Uint8Array): DecodedNotebook {
  const text = new TextDecoder('utf-8').decode(bytes);
  if (text.includes('\uFFFD')) {
    try {
      new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch {
      return { text, notPlainText: 'replacedBytes' };
    }
  }
  const controls = text.match(controlCharacters)?.length ?? 0;
  const notText = bytes.includes(0) || controls * 10 > text.length;
  return { text, notPlainText: notText ? 'notText' : null };
}

/** Lets the user pick a notebook file and reads it; none when the dialog was cancelled. */
export async function openNotebookFile(): Promise<OpenedNotebook | null> {
  const { open } = await import('@zenvel/dialog');
  const chosen = await open({ multiple: false, directory: false, filters: notebookFileFilters, title: 'Open notebook' });
  const path = Array.isArray(chosen) ? chosen[0] : chosen;
  if (typeof path !== 'string' || path === '') return null;
  return readNotebookFile(path);
}

export async function readNotebookFile(path: string): Promise<OpenedNotebook> {
  const { readFile } = await import('@zenvel/fs');
  const bytes = await readFile(path);
  const decoded = decodeNotebookBytes(bytes);
  return { path, ...decoded, seen: { fingerprint: await fingerprintOf(bytes), lineBreak: prevailingLineBreak(decoded.text) } };
}

export const notPlainTextTitle = 'Not a plain UTF-8 text file';

export function notPlainTextWarning(path: string, reason: NotPlainText): string {
  const what =
    reason === 'replacedBytes'
      ? `Some bytes of ${path} are not UTF-8 text; they were replaced by the character U+FFFD (\uFFFD).`
      : `${path} does not look like a text file: it holds NUL bytes or many control characters.`;
  return `${what} Saving this notebook writes the text as shown over the file, and its original bytes are lost.`;
}

export function overwriteQuestion(path: string): string {
  return (
    `${path} did not open as plain UTF-8 text. Saving writes the text as shown over it, ` +
    'and its original bytes are lost. Overwrite it?'
  );
}

export const fileChangedTitle = 'File changed';

export function fileChangedQuestion(path: string, unreadable?: string): string {
  const what =
    unreadable === undefined
      ? `${path} has changed since this tab last opened or saved it: another program, or another tab on the same file, wrote it.`
      : `${path} could not be read to see whether it changed since this tab last opened or saved it (${unreadable}).`;
  return `${what} Saving writes this tab's text over it, and what the file holds now is lost. Overwrite it?`;
}

/**
 * The file at a path as it is now: gone, its bytes, a folder or some other
 * thing that is no file in its place, or a failure to read it.
 */
type FileNow =
  | { kind: 'gone' }
  | { kind: 'read'; bytes: Uint8Array }
  | { kind: 'notAFile' }
  | { kind: 'unreadable'; failure: unknown };

async function fileNow(path: string): Promise<FileNow> {
  const { readFile, fileErrorKind } = await import('@zenvel/fs');
  try {
    return { kind: 'read', bytes: await readFile(path) };
  } catch (failure) {
    // By the kind the host names: its text is in the user's language.
    const kind = fileErrorKind(failure);
    if (kind === 'not_found') return { kind: 'gone' };
    return kind === 'not_a_file' ? { kind: 'notAFile' } : { kind: 'unreadable', failure };
  }
}

/** What a write over the tab's own file must ask first (none, or why), and the line ends to write. */
interface BeforeOverwrite {
  ask: 'nothing' | 'changed' | 'unreadable';
  /** Why the file could not be read, when it could not. */
  reason?: string;
  lineBreak: LineBreak;
}

/** Reads the tab's file again to see whether it changed; a file gone since is written without a question. */
async function beforeOverwrite(path: string, request: SaveRequest): Promise<BeforeOverwrite> {
  const { seen, baseline } = request;
  const lineBreak = seen?.lineBreak ?? 'lf';
  if (!seen && baseline === undefined) return { ask: 'nothing', lineBreak };
  const now = await fileNow(path);
  // No write replaces a folder or a device, so asking whether to overwrite it would ask in vain:
  // the write refuses it and says why.
  if (now.kind === 'gone' || now.kind === 'notAFile') return { ask: 'nothing', lineBreak };
  if (now.kind === 'unreadable') return { ask: 'unreadable', reason: failureText(now.failure), lineBreak };
  if (seen) {
    const same = (await fingerprintOf(now.bytes)) === seen.fingerprint;
    return { ask: same ? 'nothing' : 'changed', lineBreak };
  }
  // Kept before tabs knew their file's bytes: the baseline is the text as last opened or saved.
  const { text } = decodeNotebookBytes(now.bytes);
  return { ask: withEditorLineBreaks(text) === baseline ? 'nothing' : 'changed', lineBreak: prevailingLineBreak(text) };
}

async function confirmed(question: string, title: string): Promise<boolean> {
  const { ask } = await import('@zenvel/dialog');
  return ask(question, { title, kind: 'warning', okLabel: 'Overwrite', cancelLabel: 'Cancel', destructive: true });
}

/** Tells the user, once, that an opened file's text is not its bytes; waits until dismissed. */
export async function showNotPlainTextWarning(opened: Omit<OpenedNotebook, 'seen'>): Promise<void> {
  if (opened.notPlainText === null) return;
  const { message } = await import('@zenvel/dialog');
  await message(notPlainTextWarning(opened.path, opened.notPlainText), { title: notPlainTextTitle, kind: 'warning' });
}

/**
 * Writes the text to the tab's file, or to one the user picks; gives the path
 * written and the file as written, or none when cancelled. The text's "\n"
 * line breaks are written as the file's own line ends.
 */
export async function saveNotebookFile(request: SaveRequest): Promise<SavedNotebook | null> {
  let target = request.path;
  if (typeof target !== 'string' || target === '' || request.forceDialog) {
    const { save } = await import('@zenvel/dialog');
    const chosen = await save({
      filters: notebookFileFilters,
      defaultPath: request.defaultPath ?? 'Untitled.qsum',
      title: 'Save notebook',
    });
    if (typeof chosen !== 'string' || chosen === '') return null;
    target = chosen;
  }
  let lineBreak = request.seen?.lineBreak ?? 'lf';
  if (target === request.path) {
    const before = await beforeOverwrite(target, request);
    lineBreak = before.lineBreak;
    // One question is enough: overwriting a changed file also drops whatever bytes it held.
    if (before.ask !== 'nothing') {
      if (!(await confirmed(fileChangedQuestion(target, before.reason), fileChangedTitle))) return null;
    } else if (request.confirmOverwrite) {
      if (!(await confirmed(overwriteQuestion(target), 'Overwrite file?'))) return null;
    }
  }
  const contents = withFileLineBreaks(request.text, lineBreak);
  const fingerprint = await fingerprintOf(new TextEncoder().encode(contents));
  const { writeTextFile } = await import('@zenvel/fs');
  await writeTextFile(target, contents);
  return { path: target, seen: { fingerprint, lineBreak } };
}

/** Shows the failure in the host's message dialog and waits until it is dismissed. */
export async function showFileError(failure: unknown, title: string): Promise<void> {
  const { message } = await import('@zenvel/dialog');
  await message(failureText(failure), { title, kind: 'error' });
}

/** The file's name: the text after the last slash or backslash. */
export function pathBaseName(path: string): string {
  const slashed = path.replaceAll('\\', '/');
  return slashed.slice(slashed.lastIndexOf('/') + 1);
}

/** The path a save proposes for a tab: its file, else its title as a notebook file name. */
export function proposedSavePath(tab: { title: string; filePath?: string }): string {
  if (typeof tab.filePath === 'string' && tab.filePath !== '') return tab.filePath;
  return tab.title.endsWith('.qsum') ? tab.title : `${tab.title}.qsum`;
}

/** Line breaks as the editor gives them back: "\r\n" and a lone "\r" become "\n". */
export function withEditorLineBreaks(text: string): string {
  return text.replace(/\r\n?/g, '\n');
}
