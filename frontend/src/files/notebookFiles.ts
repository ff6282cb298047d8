// Notebook files through the host's dialogs and file service. The host's
// script clients are loaded on first use.

import { failureText } from '../shared/failureText';

export const notebookFileFilters = [{ name: 'Quillsum notebook', extensions: ['qsum'] }];

/** Why a file's text is not its bytes read back: some were not UTF-8, or it does not look like text. */
export type NotPlainText = 'replacedBytes' | 'notText';

export interface DecodedNotebook {
  text: string;
  notPlainText: NotPlainText | null;
}

export interface OpenedNotebook extends DecodedNotebook {
  path: string;
}

export interface SaveRequest {
  path?: string;
  text: string;
  forceDialog: boolean;
  defaultPath?: string;
  /** The tab's file did not read as plain text: writing over `path` asks first. */
  confirmOverwrite?: boolean;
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
  return { path, ...decodeNotebookBytes(await readFile(path)) };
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

/** Tells the user, once, that an opened file's text is not its bytes; waits until dismissed. */
export async function showNotPlainTextWarning(opened: OpenedNotebook): Promise<void> {
  if (opened.notPlainText === null) return;
  const { message } = await import('@zenvel/dialog');
  await message(notPlainTextWarning(opened.path, opened.notPlainText), { title: notPlainTextTitle, kind: 'warning' });
}

/** Writes the text to the tab's file, or to one the user picks; gives the path written, or none when cancelled. */
export async function saveNotebookFile(request: SaveRequest): Promise<string | null> {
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
  if (request.confirmOverwrite && target === request.path) {
    const { ask } = await import('@zenvel/dialog');
    const confirmed = await ask(overwriteQuestion(target), {
      title: 'Overwrite file?',
      kind: 'warning',
      okLabel: 'Overwrite',
      cancelLabel: 'Cancel',
    });
    if (!confirmed) return null;
  }
  const { writeTextFile } = await import('@zenvel/fs');
  await writeTextFile(target, request.text);
  return target;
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
