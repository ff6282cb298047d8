// The session in the page's local storage: read defensively, written whole. A
// stored text that cannot be read whole is kept aside under its own key before
// anything can overwrite it.

import { isPlainObject, readStoredJson, writeStored, type StorageWrite } from '../storage/pageStorage';
import { freshSession, type AppSession, type ClosedTab, type NotebookTab } from './notebookTabs';

export const appSessionKey = 'quillsum.appSession.v1';
/** Where the last stored session that could not be read whole is kept. */
export const unreadableSessionKey = 'quillsum.appSession.v1.unreadable';

export type { StorageWrite };

function readTab(value: unknown): NotebookTab | null {
  if (!isPlainObject(value)) return null;
  const { id, title, content, baseline } = value;
  if (typeof id !== 'string' || typeof title !== 'string') return null;
  if (typeof content !== 'string' || typeof baseline !== 'string') return null;
  if ('filePath' in value && typeof value.filePath !== 'string') return null;
  const tab: NotebookTab = { id, title, content, baseline };
  if (typeof value.filePath === 'string') tab.filePath = value.filePath;
  if (value.confirmOverwrite === true) tab.confirmOverwrite = true;
  // What the tab knew of its file; a record without it (or with it spoilt) still loads, and its next save compares texts instead.
  if (typeof value.fileFingerprint === 'string') tab.fileFingerprint = value.fileFingerprint;
  if (value.lineBreak === 'crlf') tab.lineBreak = 'crlf';
  return tab;
}

function readClosedTab(value: unknown): ClosedTab | null {
  if (!isPlainObject(value)) return null;
  const { title, content, baseline } = value;
  if (typeof title !== 'string' || typeof content !== 'string' || typeof baseline !== 'string') return null;
  return { title, content, baseline };
}

function kept<T>(values: unknown[], read: (value: unknown) => T | null): T[] {
  const result: T[] = [];
  for (const value of values) {
    const entry = read(value);
    if (entry) result.push(entry);
  }
  return result;
}

/** The session the stored value holds, and whether any of its tabs or closed tabs had to be left out. */
function readSession(value: unknown): { session: AppSession | null; whole: boolean } {
  if (!isPlainObject(value)) return { session: null, whole: false };
  const { tabs: storedTabs, activeTabId, closedTabs: storedClosed } = value;
  if (!Array.isArray(storedTabs)) return { session: null, whole: false };
  const tabs = kept(storedTabs, readTab);
  const closedTabs = Array.isArray(storedClosed) ? kept(storedClosed, readClosedTab) : [];
  const whole =
    tabs.length === storedTabs.length &&
    (Array.isArray(storedClosed) ? closedTabs.length === storedClosed.length : storedClosed === undefined);
  if (tabs.length === 0) return { session: null, whole };
  // An unusable active id loses no text: the first tab becomes active.
  const active = typeof activeTabId === 'string' && tabs.some((tab) => tab.id === activeTabId) ? activeTabId : tabs[0].id;
  return { session: { tabs, activeTabId: active, closedTabs }, whole };
}

/**
 * The stored session, or a fresh one (a new tab from `fresh`) when none can be
 * read. A stored text that is not read whole (or gives no tab) is first copied to
 * `unreadableSessionKey`; should that copy be refused, `onNotKeptAside` hears why.
 */
export function loadSession(
  fresh: () => { id: string; title: string },
  onNotKeptAside: (failure: unknown) => void = (failure) => console.error('unreadable session not kept aside:', failure),
): AppSession {
  const stored = readStoredJson(appSessionKey);
  if (!stored.found) {
    const { id, title } = fresh();
    return freshSession(id, title);
  }
  const { session, whole } = stored.parsed ? readSession(stored.value) : { session: null, whole: false };
  if (!whole || !session) {
    const keptAside = writeStored(unreadableSessionKey, stored.text);
    if (!keptAside.stored) onNotKeptAside(keptAside.failure);
  }
  if (session) return session;
  const { id, title } = fresh();
  return freshSession(id, title);
}

/**
 * The stored form: tabs with `filePath`, `confirmOverwrite`, `fileFingerprint` and
 * `lineBreak` (only "crlf") only when they have them, closed tabs with their three texts.
 */
export function sessionText(session: AppSession): string {
  return JSON.stringify({
    tabs: session.tabs.map(({ id, title, content, baseline, filePath, confirmOverwrite, fileFingerprint, lineBreak }) => ({
      id,
      title,
      content,
      baseline,
      ...(filePath === undefined ? {} : { filePath }),
      ...(confirmOverwrite === true ? { confirmOverwrite } : {}),
      ...(fileFingerprint === undefined ? {} : { fileFingerprint }),
      ...(lineBreak === 'crlf' ? { lineBreak } : {}),
    })),
    activeTabId: session.activeTabId,
    closedTabs: session.closedTabs.map(({ title, content, baseline }) => ({ title, content, baseline })),
  });
}

/** Writes the whole session; a refused write leaves what was stored before as it was. */
export function saveSession(session: AppSession): StorageWrite {
  return writeStored(appSessionKey, sessionText(session));
}
