// Texts the page tells when the session cannot be stored whole.

export const sessionNotStoredTitle = 'Session not stored';

export function sessionNotStoredText(reason: string): string {
  return (
    `The open tabs could not be stored for the next start (${reason}). ` +
    'What was stored before is kept, so the next start may show older text. ' +
    'Save your notebooks to files to keep their latest text.'
  );
}

/** The open tabs whose latest text the page storage cannot take; `othersKept`: the rest of the session was stored. */
export function tabsNotKeptText(titles: readonly string[], othersKept: boolean): string {
  const named = titles.map((title) => `"${title}"`).join(', ');
  const them = titles.length === 1 ? 'it' : 'them';
  const rest = othersKept
    ? 'The other tabs are kept.'
    : 'Nothing of the session could be stored now; what was stored before is kept.';
  return (
    `The page storage is full: the latest text of ${titles.length === 1 ? 'this tab' : 'these tabs'} ` +
    `is not kept for the next start: ${named}. ${rest} ` +
    `Save ${them} to a file to keep ${them}; closing or emptying a large tab lets the whole session be kept again.`
  );
}
