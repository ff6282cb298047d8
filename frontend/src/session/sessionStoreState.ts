// What the page knows about its own session writes: whether writing is held
// (a damaged stored session has no copy elsewhere yet), whether the last
// refusal was told, and which open tabs were last told as not kept.

import { failureText } from '../shared/failureText';
import type { SessionWrite } from './sessionWriter';
import { sessionNotStoredText, tabsNotKeptText } from './sessionTexts';
import type { UnreadableSession } from './storedForm';

export interface SessionStoreState {
  /** While a damaged stored session has no copy anywhere else, nothing is written over it. */
  held: boolean;
  /** A refusal of the whole session was told; the next one is told only after a write succeeded. */
  failing: boolean;
  /** The open tabs last told as not kept: a tab is told again only once it was kept in between. */
  toldNotKept: readonly string[];
}

export function initialSessionStore(unreadable: UnreadableSession | null): SessionStoreState {
  return { held: unreadable !== null && !unreadable.keptInStorage, failing: false, toldNotKept: [] };
}

function sameIds(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((id, index) => id === b[index]);
}

/** The same state back when nothing changed, so that a write that tells nothing renders nothing. */
export function sameSessionStore(a: SessionStoreState, b: SessionStoreState): boolean {
  return a.held === b.held && a.failing === b.failing && sameIds(a.toldNotKept, b.toldNotKept);
}

/**
 * What a write leaves the store knowing, and what to tell of it: each open tab
 * whose text stops being kept is told at once (unless `quiet`); any other
 * refusal is told once in a row.
 */
export function afterSessionWrite(
  store: SessionStoreState,
  written: SessionWrite,
  quiet: boolean,
): { store: SessionStoreState; tell: string | null } {
  const { notKept } = written;
  const newlyNotKept = notKept.some((tab) => !store.toldNotKept.includes(tab.id));
  let next = store;
  if (!quiet || !newlyNotKept) next = { ...next, toldNotKept: notKept.map((tab) => tab.id) };
  if (written.stored) next = { ...next, failing: false };
  if (quiet) return { store: next, tell: null };
  if (notKept.length > 0) {
    const tell = newlyNotKept ? tabsNotKeptText(notKept.map((tab) => tab.title), written.stored) : null;
    return { store: next, tell };
  }
  if (written.stored || next.failing) return { store: next, tell: null };
  return { store: { ...next, failing: true }, tell: sessionNotStoredText(failureText(written.failure)) };
}
