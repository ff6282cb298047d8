// Texts the application component shows in its questions and messages.

export function unsavedChangesQuestion(title: string): string {
  return `Close "${title}" with unsaved changes?`;
}
