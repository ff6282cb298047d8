/** Writes text to the clipboard; a refused write is ignored, as the page's copy commands promise nothing more. */
export function writeClipboardText(text: string): void {
  try {
    navigator.clipboard?.writeText(text).catch(() => {});
  } catch {
    // No clipboard access on this page: nothing is copied.
  }
}
