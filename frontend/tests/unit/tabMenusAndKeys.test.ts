import { describe, expect, it, vi } from 'vitest';
import { globalKeyAction, type GlobalKeyActions } from '../../src/app/globalKeys';
import { newTabMenuItems, tabMenuItems } from '../../src/tabs/nativeTabMenus';
import { droppedTabIndex, offsetShowingTab } from '../../src/tabs/TabBar';

function actions(inHost: boolean) {
  const calls: string[] = [];
  const record = (name: string) => () => calls.push(name);
  const all: GlobalKeyActions = {
    newTab: record('newTab'),
    closeActiveTab: record('close'),
    reopenClosedTab: record('reopen'),
    openHelp: record('help'),
    openFile: inHost ? record('open') : undefined,
    saveActiveTab: inHost ? (force) => calls.push(force ? 'saveAs' : 'save') : undefined,
  };
  return { all, calls };
}

describe('the global keys', () => {
  it.each([
    [{ key: 't', ctrlKey: true }, 'newTab'],
    [{ key: 't', metaKey: true }, 'newTab'],
    [{ key: 'T', ctrlKey: true }, null],
    [{ key: 'w', ctrlKey: true }, 'close'],
    [{ key: 'w', ctrlKey: true, shiftKey: true }, 'close'],
    [{ key: 'W', ctrlKey: true }, null],
    [{ key: 'W', ctrlKey: true, shiftKey: true }, null],
    [{ key: 'T', ctrlKey: true, shiftKey: true }, 'reopen'],
    [{ key: 't', ctrlKey: true, shiftKey: true }, 'reopen'],
    [{ key: 'H', ctrlKey: true, shiftKey: true }, 'help'],
    [{ key: 'h', ctrlKey: true }, null],
    [{ key: 'o', ctrlKey: true }, 'open'],
    [{ key: 'O', ctrlKey: true }, 'open'],
    [{ key: 'O', ctrlKey: true, shiftKey: true }, null],
    [{ key: 's', ctrlKey: true }, 'save'],
    [{ key: 'S', ctrlKey: true }, 'save'],
    [{ key: 'S', ctrlKey: true, shiftKey: true }, 'saveAs'],
    [{ key: 't' }, null],
    [{ key: 's', shiftKey: true }, null],
  ])('in the host, %j acts as %s', (keys, expected) => {
    const { all, calls } = actions(true);
    const act = globalKeyAction({ ctrlKey: false, metaKey: false, shiftKey: false, ...keys }, all);
    act?.();
    expect(calls).toEqual(expected === null ? [] : [expected]);
  });

  it.each([['o'], ['s'], ['S']])('in browser mode leaves Ctrl+%s to the browser', (key) => {
    const { all } = actions(false);
    expect(globalKeyAction({ key, ctrlKey: true, metaKey: false, shiftKey: key === 'S' }, all)).toBeNull();
  });
});

describe('the native tab menus', () => {
  const handlers = { onSave: vi.fn(), onSaveAs: vi.fn(), onDuplicate: vi.fn(), onShowFilePath: vi.fn() };
  const shape = (items: ReturnType<typeof tabMenuItems>) =>
    items.map((item) => ('item' in item ? '---' : `${'id' in item ? item.id : ''}:${'text' in item ? item.text : ''}`));

  it('puts the separator right after "Save As…", so only with the file items', () => {
    expect(shape(tabMenuItems('t', { ...handlers, fileIo: true, filePath: '/home/u/a.qsum' }))).toEqual([
      'tabbar-save:Save',
      'tabbar-save-as:Save As…',
      '---',
      'tabbar-show-file-path:Show file path',
      'tabbar-duplicate:Duplicate tab',
    ]);
    expect(shape(tabMenuItems('t', { ...handlers, fileIo: false, filePath: '/home/u/a.qsum' }))).toEqual([
      'tabbar-show-file-path:Show file path',
      'tabbar-duplicate:Duplicate tab',
    ]);
    expect(shape(tabMenuItems('t', { ...handlers, fileIo: true }))).toEqual([
      'tabbar-save:Save',
      'tabbar-save-as:Save As…',
      '---',
      'tabbar-duplicate:Duplicate tab',
    ]);
  });

  it('calls each action with the tab id', () => {
    for (const item of tabMenuItems('tab-7', { ...handlers, fileIo: true, filePath: '/f' })) {
      if ('action' in item) item.action?.('native id');
    }
    for (const handler of Object.values(handlers)) expect(handler).toHaveBeenCalledWith('tab-7');
  });

  it('enables "Reopen closed" only when there is something to reopen', () => {
    const onReopen = vi.fn();
    const [, reopen] = newTabMenuItems({ canReopen: false, onNewTab: vi.fn(), onReopen });
    expect(reopen).toMatchObject({ id: 'tabbar-reopen', text: 'Reopen closed', enabled: false });
    if ('action' in reopen) reopen.action?.('tabbar-reopen');
    expect(onReopen).not.toHaveBeenCalled();
    expect(newTabMenuItems({ canReopen: true, onNewTab: vi.fn(), onReopen })[0]).toMatchObject({ id: 'tabbar-new', text: 'New tab' });
  });
});

describe('a drop on a tab', () => {
  it.each([
    ['0', 0],
    ['3', 3],
    ['4', null],
    ['word', null],
    ['-1', null],
    ['1.5', null],
    [' 1', null],
    ['', null],
  ])('carrying %j gives %j of four tabs', (text, index) => {
    expect(droppedTabIndex(text, 4)).toBe(index);
  });
});

describe('the tab strip scrolled to its active tab', () => {
  // A strip 300 pixels wide, scrolled by `offset`, showing a tab from `start` to `end`.
  it.each([
    ['a tab in view stays put', 100, 150, 250, 100],
    ['a tab flush with both edges stays put', 100, 100, 400, 100],
    ['a tab beyond the right edge brings its end to that edge', 0, 900, 1010, 710],
    ['a tab cut by the right edge', 0, 250, 360, 60],
    ['a tab beyond the left edge brings its start to that edge', 500, 120, 230, 120],
    ['a tab cut by the left edge', 500, 450, 560, 450],
    ['fractional edges show the whole tab', 0, 250.4, 360.6, 61],
    ['a tab wider than the strip shows its start', 0, 200, 600, 200],
  ])('%s', (_name, offset, start, end, expected) => {
    expect(offsetShowingTab(offset, 300, start, end)).toBe(expected);
  });
});
