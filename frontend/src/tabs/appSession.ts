// The session in the page's local storage: read defensively, written whole.

import { freshSession, type AppSession, type ClosedTab, type NotebookTab } from './notebookTabs';

export const appSessionKey = 'quillsum.appSession.v1';

/** What a write gave: stored, or refused by the storage (over its quota, for example). */
export type StorageWrite = { stored: true } | { stored: false; failure: unknown };

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function readTab(value: unknown): NotebookTab | null {
  if (!isPlainObject(value)) return null;
  const { id, title, content, baseline } = value;
  if (typeof id !== 'string' || typeof title !== 'string') return null;
  if (typeof content !== 'string' || typeof baseline !== 'string') return null;
  if ('filePath' in value && typeof value.filePath !== 'string') return null;
  const tab: NotebookTab = { id, title, content, baseline };
  if (typeof value.filePath === 'string') tab.filePath = value.filePath;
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

function storedText(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** The stored session, or a fresh one (a new tab from `fresh`) when none can be read. */
export function loadSession(fresh: () => { id: string; title: string }): AppSession {
  const start = () => {
    const { id, title } = fresh();
    return freshSession(id, title);
  };
  const text = storedText(appSessionKey);
  if (!text) return start();
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return start();
  }
  if (!isPlainObject(parsed)) return start();
  const { tabs: storedTabs, activeTabId, closedTabs: storedClosed } = parsed;
  if (!Array.isArray(storedTabs) || typeof activeTabId !== 'string') return start();
  const tabs = kept(storedTabs, readTab);
  if (tabs.length === 0) return start();
  const closedTabs = Array.isArray(storedClosed) ? kept(storedClosed, readClosedTab) : [];
  const active = tabs.some((tab) => tab.id === activeTabId) ? activeTabId : tabs[0].id;
  return { tabs, activeTabId: active, closedTabs };
}

/** The stored form: tabs with `filePath` only when they have one, closed tabs with their three texts. */
export function sessionText(session: AppSession): string {
  return JSON.stringify({
    tabs: session.tabs.map(({ id, title, content, baseline, filePath }) =>
      filePath === undefined ? { id, title, content, baseline } : { id, title, content, baseline, filePath },
    ),
    activeTabId: session.activeTabId,
    closedTabs: session.closedTabs.map(({ title, content, baseline }) => ({ title, content, baseline })),
  });
}

/** Writes the whole session; a refused write leaves what was stored before as it was. */
export function saveSession(session: AppSession): StorageWrite {
  try {
    window.localStorage.setItem(appSessionKey, sessionText(session));
    return { stored: true };
  } catch (failure) {
    return { stored: false, failure };
  }
}
