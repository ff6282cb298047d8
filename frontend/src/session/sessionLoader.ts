// The stored session read back at start-up, defensively: a stored text that
// cannot be read whole is kept aside under its own key before anything can
// overwrite it.

import type { DocumentSelection, DocumentSelectionRange } from '../editor/documentSelection';
import { isPlainObject, readStoredJson, writeStored } from '../storage/pageStorage';
import { freshSession, type AppSession, type ClosedTab, type NotebookTab } from '../tabs/notebookTabs';
import { appSessionKey, unreadableSessionKey, type UnreadableSession } from './storedForm';

// A baseline left out of an oversized session (see `BaselineForm`) comes back as
// its content, or as an empty text that keeps the tab dirty, as it was.
function storedBaseline(value: Record<string, unknown>, content: string, baseline: string): string {
  if (value.baselineOmitted === 'sameAsContent') return content;
  return baseline;
}

const isOffset = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) >= 0;

function readRange(value: unknown): DocumentSelectionRange | null {
  if (!isPlainObject(value) || !isOffset(value.anchor) || !isOffset(value.head)) return null;
  return { anchor: value.anchor, head: value.head };
}

// A selection whole or none: one spoilt range could make another the main one.
function readSelection(value: unknown): DocumentSelection | null {
  if (!isPlainObject(value) || !Array.isArray(value.ranges) || value.ranges.length === 0) return null;
  const ranges = value.ranges.map(readRange);
  const { main } = value;
  if (ranges.some((range) => range === null) || !isOffset(main) || main >= ranges.length) return null;
  return { ranges: ranges as DocumentSelectionRange[], main };
}

// A tab's texts and what it knew of its file, open or closed; none when a text or the path is of another kind.
function readTabFields(value: Record<string, unknown>): ClosedTab | null {
  const { title, content, baseline } = value;
  if (typeof title !== 'string' || typeof content !== 'string' || typeof baseline !== 'string') return null;
  if ('filePath' in value && typeof value.filePath !== 'string') return null;
  const tab: ClosedTab = { title, content, baseline: storedBaseline(value, content, baseline) };
  if (typeof value.filePath === 'string') tab.filePath = value.filePath;
  if (value.confirmOverwrite === true) tab.confirmOverwrite = true;
  // What the tab knew of its file; a record without it (or with it spoilt) still loads, and its next save compares texts instead.
  if (typeof value.fileFingerprint === 'string') tab.fileFingerprint = value.fileFingerprint;
  if (value.lineBreak === 'crlf') tab.lineBreak = 'crlf';
  // A tab stored without its cursors, or with them spoilt, opens with the cursor at its start.
  const selection = readSelection(value.selection);
  if (selection) tab.selection = selection;
  return tab;
}

function readTab(value: unknown): NotebookTab | null {
  if (!isPlainObject(value) || typeof value.id !== 'string') return null;
  const fields = readTabFields(value);
  return fields && { id: value.id, ...fields };
}

function readClosedTab(value: unknown): ClosedTab | null {
  return isPlainObject(value) ? readTabFields(value) : null;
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
 * Either way `onUnreadable` is given that text, to keep it where the storage
 * cannot (a file) and to tell the user.
 */
export function loadSession(
  fresh: () => { id: string; title: string },
  onNotKeptAside: (failure: unknown) => void = (failure) => console.error('unreadable session not kept aside:', failure),
  onUnreadable: (unreadable: UnreadableSession) => void = () => {},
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
    onUnreadable({ text: stored.text, keptInStorage: keptAside.stored });
  }
  if (session) return session;
  const { id, title } = fresh();
  return freshSession(id, title);
}
