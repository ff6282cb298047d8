// The page's own questions: the host's dialogs inside the host, the browser's
// in browser mode. A question whose yes loses text has no as its default.

import { unsavedChangesQuestion } from './texts';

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
