// Notebook files through the host's dialogs and file service. The host's
// script clients are loaded on first use.

export const notebookFileFilters = [{ name: 'Quillsum notebook', extensions: ['qsum'] }];

export interface OpenedNotebook {
  path: string;
  text: string;
}

export interface SaveRequest {
  path?: string;
  text: string;
  forceDialog: boolean;
  defaultPath?: string;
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
  const { readTextFile } = await import('@zenvel/fs');
  return { path, text: await readTextFile(path) };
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
  const { writeTextFile } = await import('@zenvel/fs');
  await writeTextFile(target, request.text);
  return target;
}

export function failureText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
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
