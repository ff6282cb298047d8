// The page's own warnings and questions: the host's dialogs inside the host,
// the browser's in browser mode. A warning comes unasked, often on a keystroke;
// a question whose yes loses text has no as its default.

import { unsavedChangesQuestion } from './texts';

export function tellWarning(inHost: boolean, text: string, title: string): void {
  if (!inHost) {
    window.alert(text);
    return;
  }
  void import('@zenvel/dialog')
    .then(({ message }) => message(text, { title, kind: 'warning', unprompted: true }))
    .catch((failure) => console.error(`${title}:`, failure));
}

/** Whether a tab with unsaved changes may close; without an answer it stays open, as closing could lose its text. */
export async function askToClose(inHost: boolean, title: string): Promise<boolean> {
  const question = unsavedChangesQuestion(title);
  if (!inHost) return window.confirm(question);
  try {
    const { ask } = await import('@zenvel/dialog');
    return await ask(question, { title: 'Unsaved changes', kind: 'warning', okLabel: 'Close tab', cancelLabel: 'Cancel', destructive: true });
  } catch (failure) {
    console.error('unsaved changes question:', failure);
    return false;
  }
}
