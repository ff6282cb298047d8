import { describe, expect, it } from 'vitest';
import { initialPageState, pageReducer, type PageAction, type PageState } from '../../src/app/pageState';
import { defaultSettings } from '../../src/settings/appSettings';
import { SessionWriter, type SessionStorageArea } from '../../src/session/sessionWriter';
import { appSessionKey } from '../../src/session/storedForm';
import { freshSession, type AppSession, type NotebookTab } from '../../src/tabs/notebookTabs';

// The page around the reducer, as App and the editor behave: the active tab is
// shown with its content, every change the editor makes is reported under the
// key of the tab it shows, and the user types into the tab shown. Beside it the
// test keeps what each tab must hold: its start text and what was typed into it.

interface Expected {
  text: string;
  /** The tabs whose typing may appear here: itself and those it was copied or reopened from. */
  lineage: Set<string>;
}

class Page {
  state: PageState;
  shownId: string;
  shownText: string;
  expected = new Map<string, Expected>();
  closed: Expected[] = [];
  #ids = 0;
  #keys = 0;

  constructor(session: AppSession) {
    this.state = initialPageState(defaultSettings(), () => session, () => 'unused');
    for (const tab of session.tabs) this.expected.set(tab.id, { text: tab.content, lineage: new Set([tab.id]) });
    for (const tab of session.closedTabs) this.closed.push({ text: tab.content, lineage: new Set() });
    this.shownId = session.activeTabId;
    this.shownText = this.active().content;
  }

  newId(): string {
    this.#ids += 1;
    return `new-${this.#ids}`;
  }

  active(): NotebookTab {
    return this.state.session.tabs.find((tab) => tab.id === this.state.session.activeTabId)!;
  }

  dispatch(action: PageAction): void {
    const before = this.state;
    this.state = pageReducer(this.state, action);
    this.#follow(before, action);
  }

  /** What App does after a render: a newly active tab is shown and its text reported. */
  show(): void {
    const active = this.active();
    if (active.id === this.shownId) return;
    this.shownId = active.id;
    this.shownText = active.content;
    this.dispatch({ type: 'documentChanged', tabId: active.id, text: this.shownText });
  }

  /** A keystroke in the editor, under the key of the tab it shows. */
  type(): void {
    this.#keys += 1;
    this.shownText += `\n[${this.shownId}:${this.#keys}]`;
    this.expected.get(this.shownId)!.text = this.shownText;
    this.dispatch({ type: 'documentChanged', tabId: this.shownId, text: this.shownText });
  }

  // The test's own account of where texts go.
  #follow(before: PageState, action: PageAction): void {
    const after = this.state.session;
    const had = new Set(before.session.tabs.map((tab) => tab.id));
    const added = after.tabs.filter((tab) => !had.has(tab.id));
    const kept = new Set(after.tabs.map((tab) => tab.id));
    for (const tab of before.session.tabs) {
      if (kept.has(tab.id)) continue;
      this.closed.unshift(this.expected.get(tab.id)!);
      this.expected.delete(tab.id);
    }
    this.closed = this.closed.slice(0, 20);
    for (const tab of added) {
      if (action.type === 'duplicateTab') {
        const source = this.expected.get(action.tabId)!;
        this.expected.set(tab.id, { text: source.text, lineage: new Set([...source.lineage, tab.id]) });
      } else if (action.type === 'reopenClosedTab') {
        const entry = this.closed.shift()!;
        this.expected.set(tab.id, { text: entry.text, lineage: new Set([...entry.lineage, tab.id]) });
      } else if (action.type === 'fileOpened') {
        this.expected.set(tab.id, { text: action.text.replace(/\r\n?/g, '\n'), lineage: new Set([tab.id]) });
      } else {
        this.expected.set(tab.id, { text: '', lineage: new Set([tab.id]) });
      }
    }
  }
}

/** Stored = shown: what the session write would store against what each tab must hold and what the editor shows. */
function expectStoredAsShown(page: Page): void {
  const storage = new Map<string, string>();
  const area: SessionStorageArea = {
    length: 0,
    key: () => null,
    getItem: (key) => storage.get(key) ?? null,
    setItem: (key, value) => void storage.set(key, value),
  };
  expect(new SessionWriter(area).write(page.state.session)).toMatchObject({ stored: true, notKept: [] });
  const stored = JSON.parse(storage.get(appSessionKey)!) as AppSession;
  expect(stored.tabs.map((tab) => [tab.id, tab.content])).toEqual(
    page.state.session.tabs.map((tab) => [tab.id, page.expected.get(tab.id)!.text]),
  );
  expect(stored.closedTabs.map((tab) => tab.content)).toEqual(page.closed.map((entry) => entry.text));
  expect(stored.tabs.find((tab) => tab.id === stored.activeTabId)!.content).toBe(page.shownText);
  for (const tab of stored.tabs) {
    const typedInto = [...tab.content.matchAll(/\[([^:\]]+):\d+\]/g)].map((match) => match[1]);
    const foreign = typedInto.filter((id) => !page.expected.get(tab.id)!.lineage.has(id));
    expect(foreign, `text of another tab in ${tab.id}`).toEqual([]);
  }
}

type Operation = [name: string, act: (page: Page) => void];

const other = (page: Page) => page.state.session.tabs.find((tab) => tab.id !== page.shownId);

const operations: Operation[] = [
  ['select another tab', (page) => page.dispatch({ type: 'selectTab', tabId: other(page)?.id ?? page.shownId })],
  [
    'select another tab while a last keystroke for the tab left is still on its way',
    (page) => {
      const left = page.shownId;
      page.dispatch({ type: 'selectTab', tabId: other(page)?.id ?? left });
      page.type();
      expect(page.shownId).toBe(left);
    },
  ],
  ['select the active tab', (page) => page.dispatch({ type: 'selectTab', tabId: page.shownId })],
  ['new tab', (page) => page.dispatch({ type: 'newTab', id: page.newId() })],
  ['close the active tab', (page) => page.dispatch({ type: 'closeTab', tabId: page.shownId, id: page.newId() })],
  ['close another tab', (page) => page.dispatch({ type: 'closeTab', tabId: other(page)?.id ?? 'none', id: page.newId() })],
  ['reopen the newest closed tab', (page) => page.dispatch({ type: 'reopenClosedTab', id: page.newId() })],
  ['duplicate the active tab', (page) => page.dispatch({ type: 'duplicateTab', tabId: page.shownId, id: page.newId() })],
  ['duplicate another tab', (page) => page.dispatch({ type: 'duplicateTab', tabId: other(page)?.id ?? 'none', id: page.newId() })],
  ['move the first tab onto the last', (page) => page.dispatch({ type: 'moveTab', from: 0, to: page.state.session.tabs.length - 1 })],
  ['move the last tab to the front', (page) => page.dispatch({ type: 'moveTab', from: page.state.session.tabs.length - 1, to: 0 })],
  ['a document change of the tab shown', (page) => page.type()],
  [
    'a save of the active tab finished',
    (page) => page.dispatch({ type: 'saveFinished', tabId: page.shownId, text: page.active().content, path: '/home/u/saved.qsum' }),
  ],
  [
    'a save finished while more was typed',
    (page) => {
      const written = page.active().content;
      page.type();
      page.dispatch({ type: 'saveFinished', tabId: page.shownId, text: written, path: '/home/u/typed.qsum' });
    },
  ],
  [
    'a save of another tab finished',
    (page) => {
      const tab = other(page);
      if (tab) page.dispatch({ type: 'saveFinished', tabId: tab.id, text: tab.content, path: '/home/u/other.qsum' });
    },
  ],
  ['a file opened', (page) => page.dispatch({ type: 'fileOpened', id: page.newId(), path: '/home/u/f.qsum', text: 'rent = 1\r\nfood = 2\r' })],
  ['settings saved', (page) => page.dispatch({ type: 'settingsSaved', settings: { ...defaultSettings(), colorScheme: 'dark' } })],
  ['an evaluation failed', (page) => page.dispatch({ type: 'evaluated', tabId: page.shownId, error: 'bad line' })],
  [
    'the help opened over the settings, then both closed',
    (page) => {
      page.dispatch({ type: 'openDialog', dialog: 'settings' });
      page.dispatch({ type: 'openDialog', dialog: 'help' });
      page.dispatch({ type: 'closeDialog', dialog: 'help' });
      page.dispatch({ type: 'closeDialog', dialog: 'settings' });
    },
  ],
  ['a file path shown', (page) => page.dispatch({ type: 'filePathNotice', path: '/home/u/b.qsum' })],
  ['the recent list changed', (page) => page.dispatch({ type: 'recentFilesChanged', list: ['/home/u/f.qsum'] })],
  [
    'a session write named a tab not kept',
    (page) => page.dispatch({ type: 'sessionStoreChanged', store: { held: false, failing: false, toldNotKept: [page.shownId] } }),
  ],
];

function tabsOf(contents: Record<string, string>, active: string, closed = 0, filePaths: Record<string, string> = {}): AppSession {
  return {
    tabs: Object.entries(contents).map(([id, content]) => ({
      id,
      title: id,
      content,
      baseline: id === 'b' ? 'saved b' : content,
      ...(filePaths[id] ? { filePath: filePaths[id] } : {}),
    })),
    activeTabId: active,
    closedTabs: Array.from({ length: closed }, (_, i) => ({ title: `closed ${i}`, content: `closed text ${i}`, baseline: '' })),
  };
}

const startingStates: Array<[name: string, session: AppSession]> = [
  ['one empty tab', freshSession('only', 'Untitled')],
  ['three tabs, the first active', tabsOf({ a: 'text of a', b: 'text of b', c: 'text of c' }, 'a', 2, { b: '/home/u/b.qsum' })],
  ['three tabs, the middle one active, a full closed list', tabsOf({ a: 'alpha', b: 'beta', c: '' }, 'b', 20)],
  ['two tabs of the same text, the last active', tabsOf({ a: 'same', b: 'same' }, 'b')],
];

describe('the page reducer keeps stored = shown', () => {
  describe.each(startingStates)('from %s', (_name, session) => {
    it.each(operations)('%s', (_operation, act) => {
      const page = new Page(structuredClone(session));
      page.type();
      act(page);
      page.show();
      expectStoredAsShown(page);
      page.type();
      expectStoredAsShown(page);
    });
  });

  it.each(startingStates)('through a long walk of every operation in turn, from %s', (_name, session) => {
    const page = new Page(structuredClone(session));
    for (let step = 0; step < 400; step += 1) {
      // Steps of 7 through the list visit every operation, each after a different one than the last time round.
      operations[(step * 7) % operations.length]![1](page);
      page.show();
      expectStoredAsShown(page);
      if (step % 3 === 0) page.type();
    }
  });

  it('is pure: the state it is given stays as it was, and the same action gives the same state', () => {
    for (const [, session] of startingStates) {
      const page = new Page(structuredClone(session));
      const frozen = structuredClone(page.state);
      deepFreeze(page.state);
      const actions: PageAction[] = [
        { type: 'newTab', id: 'n' },
        { type: 'closeTab', tabId: page.shownId, id: 'n' },
        { type: 'duplicateTab', tabId: page.shownId, id: 'n' },
        { type: 'documentChanged', tabId: page.shownId, text: 'typed' },
        { type: 'reopenClosedTab', id: 'n' },
      ];
      for (const action of actions) expect(pageReducer(page.state, action)).toEqual(pageReducer(page.state, action));
      expect(page.state).toEqual(frozen);
    }
  });
});

function deepFreeze(value: unknown): void {
  if (typeof value !== 'object' || value === null) return;
  Object.freeze(value);
  for (const member of Object.values(value)) deepFreeze(member);
}

describe('the page reducer', () => {
  // Each first line is its tab's title, so an unchanged text is no change at all.
  const three = () => new Page(tabsOf({ a: 'a', b: 'b', c: 'c' }, 'a'));

  it('names untitled tabs by the count of this page load, the fresh one after the last close included', () => {
    const fresh = initialPageState(defaultSettings(), (makeTab) => {
      const { id, title } = makeTab();
      return freshSession(id, title);
    }, () => 'first');
    expect(fresh.session.tabs).toEqual([{ id: 'first', title: 'Untitled', content: '', baseline: '' }]);
    expect(pageReducer(fresh, { type: 'newTab', id: 'n' }).session.tabs[1]!.title).toBe('Untitled 2');

    // Restored tabs count for nothing: the next new tab is "Untitled" again.
    const restored = initialPageState(defaultSettings(), () => tabsOf({ a: '' }, 'a'), () => 'unused');
    let next = pageReducer(restored, { type: 'newTab', id: 'n1' });
    expect(next.session.tabs[1]!.title).toBe('Untitled');
    next = pageReducer(next, { type: 'closeTab', tabId: 'a', id: 'unused' });
    next = pageReducer(next, { type: 'closeTab', tabId: 'n1', id: 'n2' });
    expect(next.session.tabs).toEqual([{ id: 'n2', title: 'Untitled 2', content: '', baseline: '' }]);
    expect(pageReducer(next, { type: 'newTab', id: 'n3' }).session.tabs[1]!.title).toBe('Untitled 3');
  });

  it('keeps an error text per tab, shows none for another tab and forgets it when the tab closes', () => {
    const page = three();
    page.dispatch({ type: 'evaluated', tabId: 'a', error: 'no such name' });
    page.dispatch({ type: 'selectTab', tabId: 'b' });
    page.dispatch({ type: 'evaluated', tabId: 'b', error: 'failed' });
    page.dispatch({ type: 'evaluated', tabId: 'b', error: null });
    expect(page.state.errorTexts).toEqual({ a: 'no such name', b: null });
    page.dispatch({ type: 'closeTab', tabId: 'a', id: 'unused' });
    expect(page.state.errorTexts).toEqual({ b: null });
    const before = page.state;
    page.dispatch({ type: 'evaluated', tabId: 'a', error: 'late' });
    expect(page.state).toBe(before);
  });

  it('gives the same state back for an action that changes nothing, so nothing is written', () => {
    const page = three();
    const before = page.state;
    for (const action of [
      { type: 'selectTab', tabId: 'a' },
      { type: 'selectTab', tabId: 'gone' },
      { type: 'closeTab', tabId: 'gone', id: 'n' },
      { type: 'reopenClosedTab', id: 'n' },
      { type: 'duplicateTab', tabId: 'gone', id: 'n' },
      { type: 'moveTab', from: 0, to: 1 },
      { type: 'documentChanged', tabId: 'a', text: 'a' },
      { type: 'documentChanged', tabId: 'gone', text: 'lost' },
      { type: 'saveFinished', tabId: 'gone', text: 'x', path: '/x.qsum' },
    ] satisfies PageAction[]) {
      page.dispatch(action);
      expect(page.state, action.type).toBe(before);
    }
  });

  it('keeps the cursors the editor reports with their tab, so they are stored; the same cursors again change nothing', () => {
    const page = three();
    const selection = { ranges: [{ anchor: 1, head: 0 }], main: 0 };
    page.dispatch({ type: 'selectionMoved', tabId: 'b', selection });
    expect(page.state.session.tabs.find((tab) => tab.id === 'b')?.selection).toEqual(selection);
    const before = page.state;
    for (const action of [
      { type: 'selectionMoved', tabId: 'b', selection: { ranges: [{ anchor: 1, head: 0 }], main: 0 } },
      { type: 'selectionMoved', tabId: 'gone', selection },
    ] satisfies PageAction[]) {
      page.dispatch(action);
      expect(page.state).toBe(before);
    }
    page.dispatch({ type: 'selectionMoved', tabId: 'b', selection: { ranges: [{ anchor: 1, head: 1 }], main: 0 } });
    expect(page.state.session.tabs.find((tab) => tab.id === 'b')?.selection).toEqual({ ranges: [{ anchor: 1, head: 1 }], main: 0 });
  });

  it('opens each dialog on its own: one opened over another leaves that one open', () => {
    const page = three();
    page.dispatch({ type: 'openDialog', dialog: 'settings' });
    page.dispatch({ type: 'openDialog', dialog: 'help' });
    expect(page.state.dialogs).toEqual({ settings: true, help: true, about: false });
    page.dispatch({ type: 'closeDialog', dialog: 'help' });
    expect(page.state.dialogs).toEqual({ settings: true, help: false, about: false });
    const before = page.state;
    page.dispatch({ type: 'openDialog', dialog: 'settings' });
    page.dispatch({ type: 'closeDialog', dialog: 'about' });
    expect(page.state).toBe(before);
  });

  it('gives the same state back for the path already shown, the list already held and the same store', () => {
    const page = three();
    page.dispatch({ type: 'filePathNotice', path: '/home/u/a.qsum' });
    const list = ['/home/u/a.qsum'];
    page.dispatch({ type: 'recentFilesChanged', list });
    page.dispatch({ type: 'sessionStoreChanged', store: { held: false, failing: true, toldNotKept: ['a'] } });
    const before = page.state;
    for (const action of [
      { type: 'filePathNotice', path: '/home/u/a.qsum' },
      { type: 'recentFilesChanged', list },
      { type: 'sessionStoreChanged', store: { held: false, failing: true, toldNotKept: ['a'] } },
      { type: 'unreadableSessionTold', kept: true },
    ] satisfies PageAction[]) {
      page.dispatch(action);
      expect(page.state, action.type).toBe(before);
    }
    page.dispatch({ type: 'filePathNotice', path: null });
    expect(page.state.filePathNotice).toBeNull();
  });

  // A misspelt or forgotten action would otherwise change nothing without a word.
  it.each([
    ['a name no case knows', { type: 'renameTab', tabId: 'a' }],
    ['a name of another kind', { type: 7 }],
    ['no name', {}],
  ])('throws on an action with %s', (_name, action) => {
    expect(() => pageReducer(three().state, action as unknown as PageAction)).toThrow(/^Unknown page action: /);
  });

  it('holds the session writes over a damaged stored session until a copy of it is kept', () => {
    const load = (keptInStorage: boolean) =>
      initialPageState(defaultSettings(), (_fresh, onUnreadable) => {
        onUnreadable({ text: '{"tabs": [', keptInStorage });
        return tabsOf({ a: '' }, 'a');
      }, () => 'unused');
    expect(load(true).sessionStore.held).toBe(false);
    const held = load(false);
    expect(held.sessionStore.held).toBe(true);
    expect(held.unreadableSession).toEqual({ text: '{"tabs": [', keptInStorage: false });
    const notKept = pageReducer(held, { type: 'unreadableSessionTold', kept: false });
    expect([notKept.sessionStore.held, notKept.unreadableSession]).toEqual([true, null]);
    const kept = pageReducer(held, { type: 'unreadableSessionTold', kept: true });
    expect([kept.sessionStore.held, kept.unreadableSession]).toEqual([false, null]);
  });

  it('binds a saved tab to its file and keeps what was typed during the write', () => {
    const page = three();
    page.type();
    const written = page.active().content;
    page.type();
    page.dispatch({ type: 'saveFinished', tabId: 'a', text: written, path: '/home/u/notes/a.qsum' });
    expect(page.active()).toEqual({ id: 'a', title: 'a.qsum', content: page.shownText, baseline: written, filePath: '/home/u/notes/a.qsum' });
    page.type();
    expect(page.active().title).toBe('a.qsum');
  });

  it('opens a file clean, with the line breaks the editor gives back, titled by its name', () => {
    const page = three();
    page.dispatch({ type: 'fileOpened', id: 'f', path: 'C:\\notes\\budget.qsum', text: 'rent = 1\r\nfood = 2\rend' });
    page.show();
    expect(page.active()).toEqual({
      id: 'f',
      title: 'budget.qsum',
      content: 'rent = 1\nfood = 2\nend',
      baseline: 'rent = 1\nfood = 2\nend',
      filePath: 'C:\\notes\\budget.qsum',
    });
  });

  it('marks a file that did not read as plain text until a save has written over it', () => {
    const page = three();
    page.dispatch({ type: 'fileOpened', id: 'f', path: '/home/u/latin1.qsum', text: 'caf\uFFFD', confirmOverwrite: true });
    page.show();
    expect(page.active().confirmOverwrite).toBe(true);
    page.dispatch({ type: 'duplicateTab', tabId: 'f', id: 'g' });
    page.show();
    expect(page.active().confirmOverwrite).toBeUndefined();
    page.dispatch({ type: 'selectTab', tabId: 'f' });
    page.show();
    page.dispatch({ type: 'saveFinished', tabId: 'f', text: page.active().content, path: '/home/u/latin1.qsum' });
    expect(page.active().confirmOverwrite).toBeUndefined();
    page.dispatch({ type: 'fileOpened', id: 'h', path: '/home/u/plain.qsum', text: 'x = 1' });
    page.show();
    expect(page.active().confirmOverwrite).toBeUndefined();
  });

  it('keeps what a tab knows of its file from opening to each save; copies and reopened tabs know no file', () => {
    const page = three();
    const read = { fingerprint: '8:aa', lineBreak: 'crlf' as const };
    page.dispatch({ type: 'fileOpened', id: 'f', path: '/home/u/dos.qsum', text: 'a = 1\r\nb\r\n', seen: read });
    page.show();
    // Opened clean: the tab and the editor hold LF text, and the file's CRLF ends are kept beside it.
    expect(page.active()).toMatchObject({ content: 'a = 1\nb\n', baseline: 'a = 1\nb\n', fileFingerprint: '8:aa', lineBreak: 'crlf' });
    page.type();
    const written = page.active().content;
    page.dispatch({ type: 'saveFinished', tabId: 'f', text: written, path: '/home/u/dos.qsum', seen: { fingerprint: '9:bb', lineBreak: 'crlf' } });
    expect(page.active()).toMatchObject({ baseline: written, fileFingerprint: '9:bb', lineBreak: 'crlf' });
    page.dispatch({ type: 'saveFinished', tabId: 'f', text: written, path: '/home/u/unix.qsum', seen: { fingerprint: '7:cc', lineBreak: 'lf' } });
    expect(page.active().fileFingerprint).toBe('7:cc');
    expect(page.active()).not.toHaveProperty('lineBreak');
    page.dispatch({ type: 'duplicateTab', tabId: 'f', id: 'g' });
    page.show();
    expect(page.active()).not.toHaveProperty('fileFingerprint');
  });

  it('re-titles a tab without a file from its first line once it is shown, and a duplicate too', () => {
    const page = new Page({ ...tabsOf({ a: 'rent = 1200\nx', b: '' }, 'b'), closedTabs: [] });
    page.dispatch({ type: 'selectTab', tabId: 'a' });
    page.show();
    expect(page.active().title).toBe('rent = 1200');
    page.dispatch({ type: 'selectTab', tabId: 'b' });
    page.show();
    page.dispatch({ type: 'duplicateTab', tabId: 'b', id: 'copy' });
    page.show();
    expect(page.active().title).toBe('b copy');
  });
});
