// The tab records, their title and dirty rules, and the tab operations as
// functions from one tab state to the next. `App` holds the state; the editor's
// text is passed in where an operation must store it into the tab it leaves.

export interface NotebookTab {
  id: string;
  title: string;
  content: string;
  baseline: string;
  filePath?: string;
  // Its file did not read as plain UTF-8 text (bytes replaced, NUL bytes, mostly not
  // text): a save over that file asks first, since it would not write the same bytes back.
  confirmOverwrite?: true;
}

export interface ClosedTab {
  title: string;
  content: string;
  baseline: string;
}

export interface AppSession {
  tabs: NotebookTab[];
  activeTabId: string;
  closedTabs: ClosedTab[];
}

export const closedTabsLimit = 20;

/** Titles for new tabs: "Untitled", then "Untitled 2", "Untitled 3", … for one page load. */
export class UntitledCounter {
  #count = 0;

  nextUntitledTitle(): string {
    this.#count += 1;
    return this.#count === 1 ? 'Untitled' : `Untitled ${this.#count}`;
  }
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

/** The text of a tab as it stands: the editor's for the active tab when the editor is there. */
export function currentTabText(session: AppSession, tab: NotebookTab, editorText: string | null): string {
  return tab.id === session.activeTabId && editorText !== null ? editorText : tab.content;
}

export function freshTab(id: string, title: string): NotebookTab {
  return { id, title, content: '', baseline: '' };
}

export function freshSession(id: string, title: string): AppSession {
  const tab = freshTab(id, title);
  return { tabs: [tab], activeTabId: tab.id, closedTabs: [] };
}

/** The tab's content becomes the editor's text (none: no editor, nothing changes). */
export function storeEditorText(session: AppSession, id: string, editorText: string | null): AppSession {
  if (editorText === null) return session;
  const tab = findTab(session, id);
  if (!tab || tab.content === editorText) return session;
  return replaceTab(session, { ...tab, content: editorText });
}

/**
 * The active tab follows a change of the editor's text: its content becomes the
 * text and, without a file path, its title follows the first line when that gives one.
 */
export function followEditorText(session: AppSession, text: string): AppSession {
  const tab = findTab(session, session.activeTabId);
  if (!tab) return session;
  const title = hasFilePath(tab) ? tab.title : (titleFromFirstLine(text) ?? tab.title);
  if (tab.content === text && tab.title === title) return session;
  return replaceTab(session, { ...tab, content: text, title });
}

export function replaceTab(session: AppSession, tab: NotebookTab): AppSession {
  return { ...session, tabs: session.tabs.map((each) => (each.id === tab.id ? tab : each)) };
}

function leaveActive(session: AppSession, editorText: string | null): AppSession {
  return storeEditorText(session, session.activeTabId, editorText);
}

/** Appends the tab and makes it active, after storing the editor's text into the tab it leaves. */
export function addTab(session: AppSession, tab: NotebookTab, editorText: string | null): AppSession {
  const left = leaveActive(session, editorText);
  return { ...left, tabs: [...left.tabs, tab], activeTabId: tab.id };
}

export function selectTab(session: AppSession, id: string, editorText: string | null): AppSession {
  if (id === session.activeTabId || !findTab(session, id)) return session;
  return { ...leaveActive(session, editorText), activeTabId: id };
}

export function newTab(session: AppSession, id: string, title: string, editorText: string | null): AppSession {
  return addTab(session, freshTab(id, title), editorText);
}

/**
 * Removes a tab, putting it at the front of the closed list with the given text.
 * `makeTab` is asked for a fresh tab only when no tab would remain.
 */
export function removeTab(
  session: AppSession,
  id: string,
  text: string,
  makeTab: () => NotebookTab,
): AppSession {
  const index = session.tabs.findIndex((tab) => tab.id === id);
  if (index < 0) return session;
  const closing = session.tabs[index];
  const closedTabs = [{ title: closing.title, content: text, baseline: closing.baseline }, ...session.closedTabs].slice(
    0,
    closedTabsLimit,
  );
  const tabs = session.tabs.filter((tab) => tab.id !== id);
  if (tabs.length === 0) {
    const only = makeTab();
    return { tabs: [only], activeTabId: only.id, closedTabs };
  }
  let activeTabId = session.activeTabId;
  if (id === session.activeTabId) activeTabId = tabs[Math.max(0, index - 1)].id;
  return { tabs, activeTabId, closedTabs };
}

export function reopenClosedTab(session: AppSession, id: string, editorText: string | null): AppSession {
  const [newest, ...rest] = session.closedTabs;
  if (!newest) return session;
  const left = leaveActive(session, editorText);
  const tab: NotebookTab = { id, title: newest.title, content: newest.content, baseline: newest.content };
  return { tabs: [...left.tabs, tab], activeTabId: id, closedTabs: rest };
}

export function duplicateTab(session: AppSession, sourceId: string, id: string, editorText: string | null): AppSession {
  const source = findTab(session, sourceId);
  if (!source) return session;
  const text = currentTabText(session, source, editorText);
  const left = leaveActive(session, editorText);
  const copy: NotebookTab = { id, title: `${source.title} copy`, content: text, baseline: text };
  const at = left.tabs.findIndex((tab) => tab.id === sourceId) + 1;
  return { ...left, tabs: [...left.tabs.slice(0, at), copy, ...left.tabs.slice(at)], activeTabId: id };
}

/** The moved tab lands immediately before the tab that stood at the to index. */
export function moveTab<T>(tabs: readonly T[], from: number, to: number): T[] {
  if (from < 0 || from >= tabs.length || to < 0 || to >= tabs.length) return [...tabs];
  const moved = [...tabs];
  const [tab] = moved.splice(from, 1);
  moved.splice(from < to ? to - 1 : to, 0, tab);
  return moved;
}

/** The session as it stands, with the active tab's content taken from the editor. */
export function currentSession(session: AppSession, editorText: string | null): AppSession {
  return storeEditorText(session, session.activeTabId, editorText);
}
