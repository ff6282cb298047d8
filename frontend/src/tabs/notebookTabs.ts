// The tab records, their title and dirty rules, and the tab operations as
// functions from one tab state to the next. Every tab's `content` is its
// current text: the active tab's follows the editor through `followEditorText`.

import { sameDocumentSelection, type DocumentSelection } from '../editor/documentSelection';
import type { FileSeen } from '../files/fileFingerprint';
import type { LineBreak } from '../files/lineBreaks';

export interface NotebookTab {
  id: string;
  title: string;
  content: string;
  baseline: string;
  filePath?: string;
  // Its file did not read as plain UTF-8 text (bytes replaced, NUL bytes, mostly not
  // text): a save over that file asks first, since it would not write the same bytes back.
  confirmOverwrite?: true;
  // Its file's bytes as this tab last read or wrote them ("length:sha256"): a save
  // over the file asks first when it holds other bytes now.
  fileFingerprint?: string;
  // The line ends its file is written with; absent is "\n".
  lineBreak?: LineBreak;
  // Where its cursors stood, so that a page started again puts them back; absent is the start.
  selection?: DocumentSelection;
}

/** A closed tab: everything of it but its id, so that it comes back as it was, bound to its file. */
export type ClosedTab = Omit<NotebookTab, 'id'>;

export interface AppSession {
  tabs: NotebookTab[];
  activeTabId: string;
  closedTabs: ClosedTab[];
}

export const closedTabsLimit = 20;

/** The title of the `count`-th untitled tab of a page load: "Untitled", then "Untitled 2", "Untitled 3", … */
export function untitledTitle(count: number): string {
  return count === 1 ? 'Untitled' : `Untitled ${count}`;
}

/** Makes the ids of new tabs; the page uses random version-4 UUIDs. */
export type TabIdSource = () => string;

export const randomTabId: TabIdSource = () => crypto.randomUUID();

export function isTabDirty(tab: Pick<NotebookTab, 'content' | 'baseline'>): boolean {
  return tab.content !== tab.baseline;
}

/** The title an unsaved tab takes from its first line, or none. */
export function titleFromFirstLine(text: string): string | null {
  const end = text.indexOf('\n');
  let line = end < 0 ? text : text.slice(0, end);
  if (end >= 0 && line.endsWith('\r')) line = line.slice(0, -1);
  line = line.trimStart();
  if (line.startsWith('//')) line = line.slice(2).trimStart();
  return line === '' ? null : line;
}

export function hasFilePath(tab: NotebookTab): tab is NotebookTab & { filePath: string } {
  return typeof tab.filePath === 'string' && tab.filePath !== '';
}

export function findTab(session: AppSession, id: string): NotebookTab | undefined {
  return session.tabs.find((tab) => tab.id === id);
}

export function freshTab(id: string, title: string): NotebookTab {
  return { id, title, content: '', baseline: '' };
}

export function freshSession(id: string, title: string): AppSession {
  const tab = freshTab(id, title);
  return { tabs: [tab], activeTabId: tab.id, closedTabs: [] };
}

/**
 * A tab follows a change of its text in the editor: its content becomes the
 * text and, without a file path, its title follows the first line when that
 * gives one. `firstLine`, when given, is the text's first line: a long text is
 * then not searched for its first line break.
 */
export function followEditorText(session: AppSession, id: string, text: string, firstLine?: string): AppSession {
  const tab = findTab(session, id);
  if (!tab) return session;
  const title = hasFilePath(tab) ? tab.title : (titleFromFirstLine(firstLine ?? text) ?? tab.title);
  if (tab.content === text && tab.title === title) return session;
  return replaceTab(session, { ...tab, content: text, title });
}

/** A tab follows a move of its cursors in the editor. */
export function followEditorSelection(session: AppSession, id: string, selection: DocumentSelection): AppSession {
  const tab = findTab(session, id);
  if (!tab || sameDocumentSelection(tab.selection, selection)) return session;
  return replaceTab(session, { ...tab, selection });
}

function sameButCursors(a: NotebookTab, b: NotebookTab): boolean {
  const { selection: _a, ...restA } = a;
  const { selection: _b, ...restB } = b;
  const keys = Object.keys(restA) as (keyof typeof restA)[];
  return keys.length === Object.keys(restB).length && keys.every((key) => restA[key] === restB[key]);
}

/** Whether `after` differs from `before` in nothing but where some tab's cursors stand. */
export function onlyCursorsMoved(before: AppSession, after: AppSession): boolean {
  if (before.activeTabId !== after.activeTabId || before.closedTabs !== after.closedTabs) return false;
  if (before.tabs.length !== after.tabs.length) return false;
  return after.tabs.every((tab, index) => tab === before.tabs[index] || sameButCursors(tab, before.tabs[index]));
}

export function replaceTab(session: AppSession, tab: NotebookTab): AppSession {
  return { ...session, tabs: session.tabs.map((each) => (each.id === tab.id ? tab : each)) };
}

/** Appends the tab and makes it active. */
export function addTab(session: AppSession, tab: NotebookTab): AppSession {
  return { ...session, tabs: [...session.tabs, tab], activeTabId: tab.id };
}

export function selectTab(session: AppSession, id: string): AppSession {
  if (id === session.activeTabId || !findTab(session, id)) return session;
  return { ...session, activeTabId: id };
}

export function newTab(session: AppSession, id: string, title: string): AppSession {
  return addTab(session, freshTab(id, title));
}

/**
 * Removes a tab, putting it with its texts and its file at the front of the closed list.
 * `makeTab` is asked for a fresh tab only when no tab would remain.
 */
export function removeTab(session: AppSession, id: string, makeTab: () => NotebookTab): AppSession {
  const index = session.tabs.findIndex((tab) => tab.id === id);
  if (index < 0) return session;
  const { id: _closingId, ...closing } = session.tabs[index];
  const closedTabs = [closing, ...session.closedTabs].slice(0, closedTabsLimit);
  const tabs = session.tabs.filter((tab) => tab.id !== id);
  if (tabs.length === 0) {
    const only = makeTab();
    return { tabs: [only], activeTabId: only.id, closedTabs };
  }
  let activeTabId = session.activeTabId;
  if (id === session.activeTabId) activeTabId = tabs[Math.max(0, index - 1)].id;
  return { tabs, activeTabId, closedTabs };
}

/** The newest closed tab comes back under a new id as it was: its changes unsaved, bound to its file. */
export function reopenClosedTab(session: AppSession, id: string): AppSession {
  const [newest, ...rest] = session.closedTabs;
  if (!newest) return session;
  const tab: NotebookTab = { id, ...newest };
  return { tabs: [...session.tabs, tab], activeTabId: id, closedTabs: rest };
}

export function duplicateTab(session: AppSession, sourceId: string, id: string): AppSession {
  const at = session.tabs.findIndex((tab) => tab.id === sourceId) + 1;
  if (at === 0) return session;
  const { title, content } = session.tabs[at - 1];
  const copy: NotebookTab = { id, title: `${title} copy`, content, baseline: content };
  return { ...session, tabs: [...session.tabs.slice(0, at), copy, ...session.tabs.slice(at)], activeTabId: id };
}

/**
 * A save of `text` to `path` has finished: the tab is bound to the file and
 * named after it, and `text` is its baseline. Its content stays, so text typed
 * while the file was written is kept (and the tab is dirty again).
 */
export function savedTab(
  session: AppSession,
  id: string,
  text: string,
  path: string,
  title: string,
  seen?: FileSeen,
): AppSession {
  const tab = findTab(session, id);
  if (!tab) return session;
  // The file now holds the tab's text, so a later save over it has nothing more to ask.
  const { confirmOverwrite: _asked, fileFingerprint: _before, lineBreak: _ends, ...bound } = tab;
  return replaceTab(session, { ...bound, baseline: text, filePath: path, title, ...fileFields(seen) });
}

/** The tab record's fields for what it knows of its file. */
export function fileFields(seen: FileSeen | undefined): Pick<NotebookTab, 'fileFingerprint' | 'lineBreak'> {
  if (!seen) return {};
  return seen.lineBreak === 'crlf' ? { fileFingerprint: seen.fingerprint, lineBreak: 'crlf' } : { fileFingerprint: seen.fingerprint };
}

/** The moved tab lands immediately before the tab that stood at the to index. */
export function moveTab<T>(tabs: readonly T[], from: number, to: number): T[] {
  if (from < 0 || from >= tabs.length || to < 0 || to >= tabs.length) return [...tabs];
  const moved = [...tabs];
  const [tab] = moved.splice(from, 1);
  moved.splice(from < to ? to - 1 : to, 0, tab);
  return moved;
}
