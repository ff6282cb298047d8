import { EditorState } from '@codemirror/state';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { editorMenuItems, showNativeEditorMenu } from '../../src/editor/editorMenu';
import { showNewTabMenu, showTabMenu } from '../../src/tabs/nativeTabMenus';
import { removeFakeHost } from './fakeHost';

interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

/** A host that records every call; `failing` names a command that is refused. */
function installHost(failing?: string): Call[] {
  const calls: Call[] = [];
  let nextRid = 40;
  window.isZenvel = true;
  window.__ZENVEL_INTERNALS__ = {
    invoke: async (cmd, args) => {
      calls.push({ cmd, args: (args ?? {}) as Record<string, unknown> });
      if (cmd === failing) throw `${cmd} refused`;
      if (cmd === 'plugin:menu|new') return [++nextRid, 'menu'];
      return null;
    },
    transformCallback: () => 7,
    unregisterCallback: () => {},
    runCallback: () => {},
    metadata: { currentWindow: { label: 'main' }, currentWebview: { windowLabel: 'main', label: 'main' } },
  };
  return calls;
}

const noop = () => {};

// The three pop-up menus, each with the items it is built of: predefined ones by name, others as id:text.
const menus: Array<[string, () => Promise<void>, string, string[]]> = [
  [
    'the tab menu',
    () => showTabMenu('t1', { fileIo: true, filePath: '/n/a.qsum', onSave: noop, onSaveAs: noop, onDuplicate: noop, onShowFilePath: noop }),
    'native tab menu:',
    ['tabbar-save:Save', 'tabbar-save-as:Save As…', 'Separator', 'tabbar-show-file-path:Show file path', 'tabbar-duplicate:Duplicate tab'],
  ],
  [
    'the new-tab menu',
    () => showNewTabMenu({ canReopen: false, onNewTab: noop, onReopen: noop }),
    'native new-tab menu:',
    ['tabbar-new:New tab', 'tabbar-reopen:Reopen closed'],
  ],
  [
    'the editor menu',
    () => showNativeEditorMenu({ smartCopyAsDefault: false, getState: () => null, focusEditor: noop }),
    'native editor context menu:',
    ['Cut', 'Copy', 'Paste', 'Separator', 'editor-copy-smart-toggle:Copy with result'],
  ],
];

function builtItems(call: Call): string[] {
  const options = call.args.options as { items: Array<{ kind: string; options: Record<string, unknown> }> };
  return options.items.map((item) =>
    item.kind === 'Predefined' ? String(item.options.item) : `${String(item.options.id)}:${String(item.options.text)}`,
  );
}

afterEach(() => {
  removeFakeHost();
  vi.restoreAllMocks();
});

describe('the native pop-up menus', () => {
  it.each(menus)('%s is built in one call, popped up in the page window, then closed', async (_name, show, _prefix, items) => {
    const calls = installHost();
    await show();
    expect(calls.map((call) => call.cmd)).toEqual(['plugin:menu|new', 'plugin:menu|popup', 'plugin:resources|close']);
    expect(calls[0].args.kind).toBe('Menu');
    expect(builtItems(calls[0])).toEqual(items);
    expect(calls[1].args).toMatchObject({ rid: 41, window: 'main' });
    expect(calls[2].args).toEqual({ rid: 41 });
  });

  it.each(menus)('%s is freed when its pop-up fails, and the failure is logged with its prefix', async (_name, show, prefix) => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const calls = installHost('plugin:menu|popup');
    await expect(show()).resolves.toBeUndefined();
    expect(calls.map((call) => call.cmd)).toEqual(['plugin:menu|new', 'plugin:menu|popup', 'plugin:resources|close']);
    expect(logged.mock.calls).toEqual([[prefix, 'plugin:menu|popup refused']]);
  });

  it.each(menus)('%s that cannot be built is logged and never popped up', async (_name, show, prefix) => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const calls = installHost('plugin:menu|new');
    await show();
    expect(calls.map((call) => call.cmd)).toEqual(['plugin:menu|new']);
    expect(logged.mock.calls).toEqual([[prefix, 'plugin:menu|new refused']]);
  });

  it.each(menus)('%s is not asked for outside the host', async (_name, show) => {
    const logged = vi.spyOn(console, 'error');
    await show();
    expect(logged).not.toHaveBeenCalled();
  });
});

describe("the editor menu's copy item", () => {
  const copyItem = (smartCopyAsDefault: boolean, getState: () => EditorState | null, focusEditor: () => void) =>
    editorMenuItems({ smartCopyAsDefault, getState, focusEditor }).at(-1) as { text: string; action: (id: string) => void };

  it('names the other kind of copy', () => {
    expect(copyItem(false, () => null, noop).text).toBe('Copy with result');
    expect(copyItem(true, () => null, noop).text).toBe('Copy without result');
  });

  it('copies from the state it is given at the click and focuses the editor; without an editor it does nothing', () => {
    const written = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: written }, configurable: true });
    const focus = vi.fn();
    copyItem(true, () => null, focus).action('editor-copy-smart-toggle');
    expect(written).not.toHaveBeenCalled();
    expect(focus).not.toHaveBeenCalled();
    copyItem(true, () => EditorState.create({ doc: 'a = 1\nb = 2' }), focus).action('editor-copy-smart-toggle');
    expect(written).toHaveBeenCalledWith('a = 1');
    expect(focus).toHaveBeenCalledOnce();
  });
});
