// Texts the application component shows in its questions and messages.

export function unsavedChangesQuestion(title: string): string {
  return `Close "${title}" with unsaved changes?`;
}

export const sessionNotStoredTitle = 'Session not stored';

export function sessionNotStoredText(reason: string): string {
  return (
    `The open tabs could not be stored for the next start (${reason}). ` +
    'What was stored before is kept, so the next start may show older text. ' +
    'Save your notebooks to files to keep their latest text.'
  );
}
