// A stored session that could not be read whole is kept as a file in the home
// folder (the page storage may have no room for a second copy of a large one),
// and the user is told once which tabs could not be restored and where the copy is.

import { removeStored } from '../storage/pageStorage';
import { unreadableSessionKey, type UnreadableSession } from './storedForm';

export const sessionNotRestoredTitle = 'Session not restored';

/** Where the copy goes: the home folder, under a name that says what it is and when it was made. */
export function unreadableSessionPath(home: string, at: Date): string {
  const two = (value: number) => String(value).padStart(2, '0');
  const stamp =
    `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())} ` +
    `${two(at.getHours())}-${two(at.getMinutes())}-${two(at.getSeconds())}`;
  return `${home.replace(/\/+$/, '')}/Quillsum unreadable session ${stamp}.json`;
}

/**
 * Writes the stored text as it was to a file in the home folder; gives the
 * file's path. Once the file holds it, the copy in the page storage goes: left
 * there, it would take its size from the room of every session stored after.
 */
export async function keepUnreadableSessionFile(unreadable: UnreadableSession, at: Date): Promise<string> {
  const [{ homeDir }, { writeTextFile }] = await Promise.all([import('@zenvel/path'), import('@zenvel/fs')]);
  const path = unreadableSessionPath(await homeDir(), at);
  await writeTextFile(path, unreadable.text);
  if (unreadable.keptInStorage) removeStored(unreadableSessionKey);
  return path;
}

const notRestored =
  'The stored tabs could not all be restored: the session stored at the last run is damaged ' +
  '(cut off, for example), so only the tabs that could be read are open.';

/** The message once the copy is kept: in a file (`path`), or only in the page storage. */
export function sessionNotRestoredText(path: string | null): string {
  if (path !== null) return `${notRestored} A copy of the whole stored session, as it was, is in the file ${path}.`;
  return `${notRestored} A copy of the whole stored session, as it was, is kept in the page storage under ${unreadableSessionKey}.`;
}

/** The message when no copy could be made anywhere: nothing is stored in this run, so the damaged session stays. */
export function sessionNotKeptAsideText(reason: string): string {
  return (
    `${notRestored} No copy of the stored session could be made (${reason}), so it is left as it is: ` +
    'changes made now are not stored for the next start. Save your notebooks to files to keep them.'
  );
}
