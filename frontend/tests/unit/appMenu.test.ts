import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MenuItemLike, SubmenuOptions } from '@zenvel/menu';
import { appMenuItems, installAppMenu, noAppMenu, recentMenuLabel, type AppMenuHandlers } from '../../src/app/appMenu';

describe('recentMenuLabel', () => {
  it.each([
    ['/home/ann/budget.qsum', 'budget.qsum'],
    ['C:\\Users\\ann\\tax 2024.qsum', 'tax 2024.qsum'],
    ['C:\\Users/ann\\mixed/trip.qsum', 'trip.qsum'],
    ['budget.qsum', 'budget.qsum'],
    ['/home/ann/notes/', '/home/ann/notes/'],
    ['C:\\notes\\', 'C:\\notes\\'],
    ['', ''],
  ])('%s is labelled %s', (path, label) => {
    expect(recentMenuLabel(path)).toBe(label);
  });
});

// The menu as rows of [id or predefined item, text, accelerator, enabled], submenus nested.
type Row = [string, string, string, boolean] | [string, Row[]];
function rows(items: MenuItemLike[]): Row[] {
  return items.map((item) => {
    if ('item' in item) return [`(${item.item})`, '', '', true];
    if ('items' in item && item.items) return [item.text, rows(item.items)];
    const plain = item as { id?: string; text: string; accelerator?: string; enabled?: boolean };
    return [plain.id ?? '', plain.text, plain.accelerator ?? '', plain.enabled ?? true];
  });
}

function findItem(menus: SubmenuOptions[], id: string): { action?: (id: string) => void } {
  const search = (items: MenuItemLike[]): unknown => {
    for (const item of items) {
      if ('id' in item && item.id === id) return item;
      if ('items' in item && item.items) {
        const found = search(item.items);
        if (found) return found;
      }
    }
    return undefined;
  };
  const found = search(menus);
  if (!found) throw new Error(`no item ${id}`);
  return found as { action?: (id: string) => void };
}

function recordingHandlers(calls: string[]): AppMenuHandlers {
  return {
    openAbout: () => calls.push('about'),
    openSettings: () => calls.push('settings'),
    openHelp: () => calls.push('help'),
    checkForUpdates: () => calls.push('check'),
    openFile: () => calls.push('open'),
    openRecentFile: (path) => calls.push(`recent ${path}`),
    saveActiveTab: (forceDialog) => calls.push(forceDialog ? 'save as' : 'save'),
  };
}

describe('the menu bar', () => {
  it('holds the three menus with their ids, texts and accelerators', () => {
    const menus = appMenuItems(() => recordingHandlers([]), []);
    expect(rows(menus)).toEqual([
      [
        'Quillsum',
        [
          ['about', 'About Quillsum', '', true],
          ['(Separator)', '', '', true],
          ['settings', 'Settings', 'CmdOrCtrl+,', true],
          ['keyboard-shortcuts', 'Keyboard shortcuts', 'CmdOrCtrl+Shift+H', true],
          ['check-updates', 'Check for Updates…', '', true],
          ['(Separator)', '', '', true],
          ['(Quit)', '', '', true],
        ],
      ],
      [
        'File',
        [
          ['file-open', 'Open…', 'CmdOrCtrl+O', true],
          ['Open Recent', [['file-open-recent-empty', 'Empty', '', false]]],
          ['(Separator)', '', '', true],
          ['file-save', 'Save', 'CmdOrCtrl+S', true],
          ['file-save-as', 'Save As…', 'CmdOrCtrl+Shift+S', true],
        ],
      ],
      [
        'Edit',
        [
          ['(Undo)', '', '', true],
          ['(Redo)', '', '', true],
          ['(Separator)', '', '', true],
          ['(Cut)', '', '', true],
          ['(Copy)', '', '', true],
          ['(Paste)', '', '', true],
          ['(SelectAll)', '', '', true],
        ],
      ],
    ]);
  });

  it('lists recent files newest first, numbered from 1', () => {
    const menus = appMenuItems(() => recordingHandlers([]), ['/home/ann/budget.qsum', 'C:\\tax\\2024.qsum', '/odd/']);
    expect(rows(menus)[1]).toEqual([
      'File',
      [
        ['file-open', 'Open…', 'CmdOrCtrl+O', true],
        [
          'Open Recent',
          [
            ['file-open-recent-0', '1. budget.qsum', '', true],
            ['file-open-recent-1', '2. 2024.qsum', '', true],
            ['file-open-recent-2', '3. /odd/', '', true],
          ],
        ],
        ['(Separator)', '', '', true],
        ['file-save', 'Save', 'CmdOrCtrl+S', true],
        ['file-save-as', 'Save As…', 'CmdOrCtrl+Shift+S', true],
      ],
    ]);
  });

  it('calls the handlers held at the moment of the click', () => {
    const calls: string[] = [];
    let handlers = recordingHandlers(['stale']);
    const menus = appMenuItems(() => handlers, ['/a/b.qsum']);
    handlers = recordingHandlers(calls);
    for (const id of ['about', 'settings', 'keyboard-shortcuts', 'check-updates', 'file-open', 'file-open-recent-0', 'file-save', 'file-save-as']) {
      findItem(menus, id).action?.(id);
    }
    expect(calls).toEqual(['about', 'settings', 'help', 'check', 'open', 'recent /a/b.qsum', 'save', 'save as']);
  });
});

describe('installAppMenu', () => {
  let calls: { cmd: string; args: Record<string, unknown> }[];
  let failing: Set<string>;
  let nextRid: number;

  beforeEach(() => {
    calls = [];
    failing = new Set();
    nextRid = 1;
    window.isZenvel = true;
    window.__ZENVEL_INTERNALS__ = {
      invoke: async (cmd, args) => {
        calls.push({ cmd, args: JSON.parse(JSON.stringify(args ?? {})) });
        if (failing.has(cmd)) throw `${cmd} failed`;
        if (cmd === 'plugin:menu|new') return [nextRid++, 'menu'];
        return null;
      },
      transformCallback: () => 1,
      unregisterCallback: () => {},
      runCallback: () => {},
      metadata: { currentWindow: { label: 'main' }, currentWebview: { windowLabel: 'main', label: 'main' } },
    };
  });

  afterEach(() => {
    delete window.isZenvel;
    delete window.__ZENVEL_INTERNALS__;
    vi.restoreAllMocks();
  });

  const commands = () => calls.map((call) => `${call.cmd.replace('plugin:', '')}${'rid' in call.args ? ` ${call.args.rid}` : ''}`);

  it('sets the menu as the application menu, and a rebuild frees the one it replaces', async () => {
    const installed = noAppMenu();
    await installAppMenu(() => recordingHandlers([]), [], installed);
    await installAppMenu(() => recordingHandlers([]), ['/a.qsum'], installed);
    expect(commands()).toEqual(['menu|new', 'menu|set_as_app_menu 1', 'menu|new', 'menu|set_as_app_menu 2', 'resources|close 1']);
    const second = calls[2].args as { options: { items: { options: { text: string; items: { options: Record<string, unknown> }[] } }[] } };
    const file = second.options.items[1].options;
    expect(file.text).toBe('File');
    expect(file.items[1].options.items).toEqual([{ kind: 'MenuItem', options: { id: 'file-open-recent-0', text: '1. a.qsum' }, handler: 1 }]);
  });

  it('logs a failure and keeps the previous menu bar', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const installed = noAppMenu();
    await installAppMenu(() => recordingHandlers([]), [], installed);
    failing.add('plugin:menu|set_as_app_menu');
    await installAppMenu(() => recordingHandlers([]), ['/a.qsum'], installed);
    expect(commands()).toEqual(['menu|new', 'menu|set_as_app_menu 1', 'menu|new', 'menu|set_as_app_menu 2', 'resources|close 2']);
    expect(installed.menu?.rid).toBe(1);
    expect(logged).toHaveBeenCalledWith('native app menu:', 'plugin:menu|set_as_app_menu failed');
  });

  it('builds rebuilds one after another, the last list last', async () => {
    const installed = noAppMenu();
    void installAppMenu(() => recordingHandlers([]), ['/first.qsum'], installed);
    await installAppMenu(() => recordingHandlers([]), ['/second.qsum'], installed);
    expect(commands()).toEqual(['menu|new', 'menu|set_as_app_menu 1', 'menu|new', 'menu|set_as_app_menu 2', 'resources|close 1']);
  });

  it('does nothing in browser mode', async () => {
    delete window.isZenvel;
    await installAppMenu(() => recordingHandlers([]), [], noAppMenu());
    expect(calls).toEqual([]);
  });
});
