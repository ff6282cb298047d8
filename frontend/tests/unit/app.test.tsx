import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { undo } from '@codemirror/commands';
import { EditorView } from '@codemirror/view';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { App } from '../../src/app/App';
import { fingerprintOf } from '../../src/files/fileFingerprint';
import { appSessionKey, unreadableSessionKey } from '../../src/session/storedForm';
import { sessionNotKeptAsideText, sessionNotRestoredText } from '../../src/session/unreadableSession';
import type { AppSession } from '../../src/tabs/notebookTabs';
import { removeFakeHost, replyFor } from './fakeHost';

interface Call {
  cmd: string;
  args: Record<string, unknown>;
  resolve: (value: unknown) => void;
  reject: (failure: unknown) => void;
}

/** A host that answers evaluations and menu calls itself and leaves every other call to the test. */
function installHost() {
  const calls: Call[] = [];
  const callbacks = new Map<number, (value: unknown) => void>();
  let nextId = 1;
  window.isZenvel = true;
  window.__ZENVEL_INTERNALS__ = {
    invoke: (cmd, args) =>
      new Promise((resolve, reject) => {
        const record = args as Record<string, unknown>;
        if (cmd === 'evaluate_notebook') return resolve(replyFor(String(record.document)));
        if (cmd === 'plugin:menu|new') return resolve([nextId++, 'menu']);
        if (cmd === 'plugin:resources|close') return resolve(null);
        calls.push({ cmd, args: record, resolve, reject });
      }),
    transformCallback: (callback) => {
      const id = nextId++;
      callbacks.set(id, callback);
      return id;
    },
    unregisterCallback: (id) => callbacks.delete(id),
    runCallback: () => {},
    metadata: { currentWindow: { label: 'main' }, currentWebview: { windowLabel: 'main', label: 'main' } },
  };
  return { calls, callbacks };
}

let root: Root | null = null;
let container: HTMLElement | null = null;

async function settle() {
  for (let i = 0; i < 5; i += 1) await act(async () => {});
}

/** The host call the page makes next (its client modules load on first use). */
async function nextCall(calls: Call[], cmd: string, after = 0): Promise<Call> {
  const found = await vi.waitFor(() => {
    const call = calls.slice(after).find((each) => each.cmd === cmd);
    if (!call) throw new Error(`no call of ${cmd}`);
    return call;
  }, { timeout: 15000 });
  await settle();
  return found;
}

async function mountApp(session: AppSession) {
  window.localStorage.setItem(appSessionKey, JSON.stringify(session));
  container = document.createElement('div');
  document.body.append(container);
  root = createRoot(container);
  await act(async () => root?.render(<App />));
  await settle();
}

const titles = () => [...document.querySelectorAll('.tabBarTabTitle')].map((el) => el.textContent);
const activeTitle = () => document.querySelector('.tabBarTab--active .tabBarTabTitle')?.textContent;
const tabElement = (title: string) =>
  [...document.querySelectorAll<HTMLElement>('.tabBarTab')].find((tab) => tab.querySelector('.tabBarTabTitle')?.textContent === title)!;
const stored = () => JSON.parse(window.localStorage.getItem(appSessionKey) ?? 'null') as AppSession;

function threeTabs(): AppSession {
  return {
    tabs: [
      { id: 'a', title: 'a', content: 'a', baseline: 'a' },
      { id: 'b', title: 'b.qsum', content: 'edited', baseline: 'saved', filePath: '/home/u/b.qsum' },
      { id: 'c', title: 'c', content: 'c', baseline: 'c' },
    ],
    activeTabId: 'a',
    closedTabs: [],
  };
}

afterEach(() => {
  act(() => root?.unmount());
  container?.remove();
  root = null;
  container = null;
  removeFakeHost();
  window.localStorage.clear();
});

// The host's script clients load on first use, which takes a while on a loaded machine.
describe('App in the host', { timeout: 30000 }, () => {
  it('asks the host before closing a dirty tab and acts on the tabs as they are after the answer', async () => {
    const { calls } = installHost();
    await mountApp(threeTabs());
    await act(async () => tabElement('b.qsum').querySelector<HTMLButtonElement>('.tabBarTabClose')!.click());
    const question = await nextCall(calls, 'plugin:dialog|ask');
    expect(question.args).toEqual({
      message: 'Close "b.qsum" with unsaved changes?',
      title: 'Unsaved changes',
      kind: 'warning',
      okLabel: 'Close tab',
      cancelLabel: 'Cancel',
      destructive: true,
    });
    // While the question is open the user moves on to another tab.
    await act(async () => tabElement('c').click());
    await act(async () => question.resolve(true));
    await settle();
    expect(titles()).toEqual(['a', 'c']);
    expect(activeTitle()).toBe('c');
    expect(stored().closedTabs).toEqual([{ title: 'b.qsum', content: 'edited', baseline: 'saved', filePath: '/home/u/b.qsum' }]);

    await act(async () => tabElement('c').querySelector<HTMLButtonElement>('.tabBarTabClose')!.click());
    await settle();
    // A clean tab closes without a question.
    expect(titles()).toEqual(['a']);
  });

  it('refusing the question, or a question that fails, leaves the tab open', async () => {
    const { calls } = installHost();
    await mountApp(threeTabs());
    const close = async () => {
      await act(async () => tabElement('b.qsum').querySelector<HTMLButtonElement>('.tabBarTabClose')!.click());
      return nextCall(calls, 'plugin:dialog|ask', calls.length);
    };
    await act(async () => (await close()).resolve(false));
    await act(async () => (await close()).reject('no dialogs here'));
    await settle();
    expect(titles()).toEqual(['a', 'b.qsum', 'c']);
  });

  it('pops the native tab menu up for a right-click and duplicates through its item', async () => {
    const { calls, callbacks } = installHost();
    await mountApp(threeTabs());
    // The menu bar's items keep their callbacks; the tab menu's come and go.
    const menuBar = await nextCall(calls, 'plugin:menu|set_as_app_menu');
    menuBar.resolve(null);
    const menuBarCallbacks = callbacks.size;
    await act(async () => {
      tabElement('b.qsum').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 30, clientY: 10 }));
    });
    const popup = await nextCall(calls, 'plugin:menu|popup');
    expect(document.querySelector('.tabBarContextMenu')).toBeNull();
    expect(popup.args).toMatchObject({ window: 'main' });
    // The menu's items carry the callbacks the host calls; "Duplicate tab" was made last.
    const duplicate = [...callbacks.values()].at(-1)!;
    await act(async () => duplicate('tabbar-duplicate'));
    popup.resolve(null);
    await vi.waitFor(() => expect(callbacks.size).toBe(menuBarCallbacks), { timeout: 15000 });
    await settle();
    // The copy takes its title from its first line once it is shown.
    expect(titles()).toEqual(['a', 'b.qsum', 'edited', 'c']);
    expect(activeTitle()).toBe('edited');
    expect(callbacks.size).toBe(menuBarCallbacks);
  });

  it('saves a tab to its file, keeps it bound, and names a failed save', async () => {
    const { calls, callbacks } = installHost();
    await mountApp(threeTabs());
    await act(async () => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true, cancelable: true }));
    });
    const dialog = await nextCall(calls, 'plugin:dialog|save');
    expect(dialog.args).toEqual({
      options: { filters: [{ name: 'Quillsum notebook', extensions: ['qsum'] }], defaultPath: 'a.qsum', title: 'Save notebook' },
    });
    dialog.resolve('/home/u/notes/a.qsum');
    const write = await nextCall(calls, 'plugin:fs|write_text_file');
    expect(write.args).toEqual({ path: '/home/u/notes/a.qsum', contents: 'a' });
    write.resolve(null);
    await settle();
    expect(titles()).toEqual(['a.qsum', 'b.qsum', 'c']);
    expect(stored().tabs[0]).toEqual({
      id: 'a',
      title: 'a.qsum',
      content: 'a',
      baseline: 'a',
      filePath: '/home/u/notes/a.qsum',
      fileFingerprint: await fingerprintOf(new TextEncoder().encode('a')),
    });
    expect(JSON.parse(window.localStorage.getItem('quillsum.recentFiles.v1') ?? '[]')).toEqual(['/home/u/notes/a.qsum']);

    // "Save" from the menu of a bound background tab writes its text without a dialog; a refused write is named.
    const before = new Set(callbacks.keys());
    const popups = calls.length;
    await act(async () => {
      tabElement('b.qsum').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
    });
    await nextCall(calls, 'plugin:menu|popup', popups);
    const [save] = [...callbacks.entries()].filter(([id]) => !before.has(id)).map(([, callback]) => callback);
    const mark = calls.length;
    await act(async () => save('tabbar-save'));
    // A tab stored without its file's fingerprint compares the file's text with its baseline: unchanged, so no question.
    const check = await nextCall(calls, 'plugin:fs|read_file', mark);
    expect(check.args).toEqual({ path: '/home/u/b.qsum' });
    check.resolve(btoa('saved'));
    const second = await nextCall(calls, 'plugin:fs|write_text_file', mark);
    expect(calls.slice(mark).some((call) => call.cmd === 'plugin:dialog|ask')).toBe(false);
    expect(second.args).toEqual({ path: '/home/u/b.qsum', contents: 'edited' });
    second.reject('disk full');
    const shown = await nextCall(calls, 'plugin:dialog|message');
    expect(shown.args).toEqual({ message: 'disk full', title: 'Save failed', kind: 'error' });
    expect(stored().tabs[1]).toEqual(threeTabs().tabs[1]);
    expect(tabElement('b.qsum').className).toContain('tabBarTab--dirty');
  });
});

describe('App saving over a file', { timeout: 30000 }, () => {
  const pressSave = () =>
    act(async () => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true, cancelable: true }));
    });

  it('runs two saves one after the other, so the second sees the first one\'s file as its own', async () => {
    const { calls } = installHost();
    const fingerprint = await fingerprintOf(new TextEncoder().encode('saved'));
    await mountApp({
      tabs: [{ id: 'a', title: 'a.qsum', content: 'edited', baseline: 'saved', filePath: '/home/u/a.qsum', fileFingerprint: fingerprint }],
      activeTabId: 'a',
      closedTabs: [],
    });
    await pressSave();
    await pressSave();
    const firstRead = await nextCall(calls, 'plugin:fs|read_file');
    firstRead.resolve(btoa('saved'));
    const firstWrite = await nextCall(calls, 'plugin:fs|write_text_file');
    await settle();
    expect(calls.filter((call) => call.cmd === 'plugin:fs|read_file')).toHaveLength(1);
    firstWrite.resolve(null);
    const secondRead = await nextCall(calls, 'plugin:fs|read_file', calls.indexOf(firstWrite) + 1);
    secondRead.resolve(btoa('edited'));
    const secondWrite = await nextCall(calls, 'plugin:fs|write_text_file', calls.indexOf(secondRead) + 1);
    expect(secondWrite.args).toEqual({ path: '/home/u/a.qsum', contents: 'edited' });
    expect(calls.some((call) => call.cmd === 'plugin:dialog|ask')).toBe(false);
    secondWrite.resolve(null);
    await settle();
    expect(stored().tabs[0].fileFingerprint).toBe(await fingerprintOf(new TextEncoder().encode('edited')));
  });

  it('a file changed since the tab read it asks first; Cancel keeps the tab dirty and writes nothing', async () => {
    const { calls } = installHost();
    const fingerprint = await fingerprintOf(new TextEncoder().encode('saved'));
    await mountApp({
      tabs: [{ id: 'a', title: 'a.qsum', content: 'edited', baseline: 'saved', filePath: '/home/u/a.qsum', fileFingerprint: fingerprint }],
      activeTabId: 'a',
      closedTabs: [],
    });
    await pressSave();
    (await nextCall(calls, 'plugin:fs|read_file')).resolve(btoa('theirs'));
    const question = await nextCall(calls, 'plugin:dialog|ask');
    expect(question.args).toMatchObject({ title: 'File changed', okLabel: 'Overwrite', cancelLabel: 'Cancel', destructive: true });
    expect(String(question.args.message)).toContain('/home/u/a.qsum');
    question.resolve(false);
    await settle();
    expect(calls.some((call) => call.cmd === 'plugin:fs|write_text_file')).toBe(false);
    expect(stored().tabs[0]).toMatchObject({ content: 'edited', baseline: 'saved', fileFingerprint: fingerprint });
    expect(tabElement('a.qsum').className).toContain('tabBarTab--dirty');
  });
});

describe('App with several tabs', { timeout: 30000 }, () => {
  const view = () => EditorView.findFromDOM(document.querySelector<HTMLElement>('.cm-editor')!)!;
  const shown = () => view().state.doc.toString();
  const typeAtEnd = (text: string) =>
    act(() => {
      const end = view().state.doc.length;
      view().dispatch({ changes: { from: end, insert: text }, selection: { anchor: end + text.length }, userEvent: 'input.type' });
    });
  const contents = () => Object.fromEntries(stored().tabs.map((tab) => [tab.id, tab.content]));
  const twoTabs = (): AppSession => ({
    tabs: [
      { id: 'a', title: 'alpha', content: 'alpha', baseline: 'alpha' },
      { id: 'b', title: 'beta', content: 'beta', baseline: 'beta' },
    ],
    activeTabId: 'a',
    closedTabs: [],
  });

  it('stores where each tab\'s cursors stand, a move once it stops and a typed key at once, and puts them back at a new start', async () => {
    const ranges = () => view().state.selection.ranges.map(({ anchor, head }) => [anchor, head]);
    const start = twoTabs();
    start.tabs[1] = { ...start.tabs[1], selection: { ranges: [{ anchor: 1, head: 3 }], main: 0 } };
    await mountApp(start);
    act(() => view().dispatch({ selection: { anchor: 2 } }));
    expect(stored().tabs[0].selection).toBeUndefined();
    await vi.waitFor(() => expect(stored().tabs[0].selection).toEqual({ ranges: [{ anchor: 2, head: 2 }], main: 0 }));
    typeAtEnd('!');
    expect(stored().tabs[0]).toMatchObject({ content: 'alpha!', selection: { ranges: [{ anchor: 6, head: 6 }], main: 0 } });
    act(() => tabElement('beta').click());
    expect(ranges()).toEqual([[1, 3]]);

    const again = stored();
    act(() => root?.unmount());
    container?.remove();
    await mountApp(again);
    expect(ranges()).toEqual([[1, 3]]);
    act(() => tabElement('alpha!').click());
    expect(ranges()).toEqual([[6, 6]]);
  });

  it('stores each tab\'s own text right after a switch, and no undo reaches into another tab', async () => {
    await mountApp(twoTabs());
    typeAtEnd(' one');
    // The click and what it stores happen in one go: the session is read at once.
    act(() => tabElement('beta').click());
    expect(contents()).toEqual({ a: 'alpha one', b: 'beta' });
    expect(shown()).toBe('beta');
    for (let i = 0; i < 10; i += 1) act(() => void undo(view()));
    expect(shown()).toBe('beta');
    typeAtEnd(' two');

    act(() => tabElement('alpha one').click());
    expect(contents()).toEqual({ a: 'alpha one', b: 'beta two' });
    expect(shown()).toBe('alpha one');
    expect(view().state.selection.main.head).toBe('alpha one'.length);
    for (let i = 0; i < 10; i += 1) act(() => void undo(view()));
    expect(shown()).toBe('alpha');
    expect(contents()).toEqual({ a: 'alpha', b: 'beta two' });
  });

  it('gives the keyboard to the text at start-up', async () => {
    await mountApp(twoTabs());
    expect(view().contentDOM.contains(document.activeElement)).toBe(true);
  });

  it('gives the keyboard to the text of a tab chosen with the mouse', async () => {
    await mountApp(twoTabs());
    const editing = () => view().contentDOM.contains(document.activeElement);
    const tab = tabElement('beta');
    act(() => {
      tab.focus();
      tab.click();
    });
    expect(editing()).toBe(true);
    act(() => document.querySelector<HTMLButtonElement>('.tabBarNewBtn')!.click());
    expect(shown()).toBe('');
    expect(editing()).toBe(true);
  });

  it('puts a key typed right after Ctrl+T into the new tab, before any later render', async () => {
    await mountApp(twoTabs());
    const actEnvironment = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
    actEnvironment.IS_REACT_ACT_ENVIRONMENT = false;
    try {
      // As the page gets them: the key for a new tab, then at once a typed character.
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 't', ctrlKey: true, bubbles: true, cancelable: true }));
      view().dispatch({ changes: { from: view().state.doc.length, insert: 'x' }, userEvent: 'input.type' });
    } finally {
      actEnvironment.IS_REACT_ACT_ENVIRONMENT = true;
    }
    await settle();
    expect(stored().tabs.map((tab) => tab.content)).toEqual(['alpha', 'beta', 'x']);
  });

  it('shows the tab left active by a close, a new tab and a reopen, each with its own text', async () => {
    await mountApp(twoTabs());
    typeAtEnd('!');
    await act(async () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 't', ctrlKey: true, bubbles: true, cancelable: true })));
    expect(shown()).toBe('');
    typeAtEnd('// third');
    expect(titles()).toEqual(['alpha!', 'beta', 'third']);
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    await act(async () => tabElement('third').querySelector<HTMLButtonElement>('.tabBarTabClose')!.click());
    expect(confirm).toHaveBeenCalledWith('Close "third" with unsaved changes?');
    confirm.mockRestore();
    expect(titles()).toEqual(['alpha!', 'beta', 'third']);
    await act(async () => tabElement('beta').querySelector<HTMLButtonElement>('.tabBarTabClose')!.click());
    expect(titles()).toEqual(['alpha!', 'third']);
    expect(shown()).toBe('// third');
    await act(async () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'T', ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true })));
    expect(shown()).toBe('beta');
    expect(stored().tabs.map((tab) => tab.content)).toEqual(['alpha!', '// third', 'beta']);
    expect(stored().closedTabs).toEqual([]);
  });
});

describe('App on a damaged stored session', { timeout: 30000 }, () => {
  const damaged = JSON.stringify(threeTabs()).slice(0, -20);
  const view = () => EditorView.findFromDOM(document.querySelector<HTMLElement>('.cm-editor')!)!;
  const type = (text: string) => act(() => view().dispatch({ changes: { from: view().state.doc.length, insert: text } }));

  async function mountOn(text: string) {
    window.localStorage.setItem(appSessionKey, text);
    container = document.createElement('div');
    document.body.append(container);
    root = createRoot(container);
    await act(async () => root?.render(<App />));
    await settle();
  }

  // The page storage has no room for a second copy of the stored session.
  function noRoomForTheCopy() {
    const setItem = Storage.prototype.setItem;
    return vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
      if (key === unreadableSessionKey) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      setItem.call(this, key, value);
    });
  }

  it('keeps the copy as a file in the home folder and tells once where it is', async () => {
    const { calls } = installHost();
    await mountOn(damaged);
    (await nextCall(calls, 'plugin:path|resolve_directory')).resolve('/home/u');
    const write = await nextCall(calls, 'plugin:fs|write_text_file');
    expect(write.args.path).toMatch(/^\/home\/u\/Quillsum unreadable session \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.json$/);
    expect(write.args.contents).toBe(damaged);
    write.resolve(null);
    const told = await nextCall(calls, 'plugin:dialog|message');
    expect(told.args).toEqual({ message: sessionNotRestoredText(String(write.args.path)), title: 'Session not restored', kind: 'warning', unprompted: true });
    await type('later = 1');
    await settle();
    expect(calls.filter((call) => call.cmd === 'plugin:dialog|message')).toHaveLength(1);
    expect(stored().tabs[0].content).toBe('later = 1');
  });

  it('writes nothing over a session it could not copy in the storage until the file holds it', async () => {
    const spy = noRoomForTheCopy();
    try {
      const { calls } = installHost();
      await mountOn(damaged);
      (await nextCall(calls, 'plugin:path|resolve_directory')).resolve('/home/u');
      const write = await nextCall(calls, 'plugin:fs|write_text_file');
      await type('early = 1');
      await settle();
      expect(window.localStorage.getItem(appSessionKey)).toBe(damaged);
      write.resolve(null);
      await nextCall(calls, 'plugin:dialog|message');
      expect(stored().tabs[0].content).toBe('early = 1');
    } finally {
      spy.mockRestore();
    }
  });

  it('leaves a session it could copy nowhere as it is, and says so', async () => {
    const spy = noRoomForTheCopy();
    try {
      const { calls } = installHost();
      await mountOn(damaged);
      (await nextCall(calls, 'plugin:path|resolve_directory')).resolve('/home/u');
      (await nextCall(calls, 'plugin:fs|write_text_file')).reject('disk full');
      const told = await nextCall(calls, 'plugin:dialog|message');
      expect(told.args.message).toBe(sessionNotKeptAsideText('disk full'));
      await type('never = 1');
      await settle();
      expect(window.localStorage.getItem(appSessionKey)).toBe(damaged);
    } finally {
      spy.mockRestore();
    }
  });
});

describe('App over the page storage limit', { timeout: 30000 }, () => {
  const view = () => EditorView.findFromDOM(document.querySelector<HTMLElement>('.cm-editor')!)!;
  const replace = (text: string) => act(() => view().dispatch({ changes: { from: 0, to: view().state.doc.length, insert: text } }));
  // Characters beyond Latin-1 count twice: this text is over the quota alone.
  const large = (name: string) => `// ${name}\n${'€'.repeat(2_700_000)}`;

  it('names every tab whose text stops being kept, at the moment it stops, and only then', async () => {
    const alerts = vi.spyOn(window, 'alert').mockImplementation(() => {});
    try {
      await mountApp(threeTabs());
      await replace(large('big one'));
      await settle();
      expect(alerts.mock.calls.map(([text]) => text)).toEqual([
        'The page storage is full: the latest text of this tab is not kept for the next start: "big one". ' +
          'The other tabs are kept. Save it to a file to keep it; closing or emptying a large tab lets the whole session be kept again.',
      ]);
      expect(stored().tabs.map((tab) => tab.id)).toEqual(['b', 'c']);

      act(() => tabElement('c').click());
      await replace(large('big two'));
      await settle();
      expect(alerts).toHaveBeenCalledTimes(2);
      expect(alerts.mock.calls[1][0]).toMatch(/of these tabs is not kept for the next start: "big one", "big two"\./);
      await replace(`${large('big two')}!`);
      await settle();
      expect(alerts).toHaveBeenCalledTimes(2);

      await replace('small');
      await settle();
      expect(stored().tabs.map((tab) => [tab.id, tab.content])).toEqual([['b', 'edited'], ['c', 'small']]);
      await replace(large('big two'));
      await settle();
      expect(alerts).toHaveBeenCalledTimes(3);
      expect(stored().tabs.map((tab) => tab.id)).toEqual(['b']);
    } finally {
      alerts.mockRestore();
    }
  });
});
