import { describe, expect, it } from 'vitest';
import {
  duplicateTab,
  followEditorText,
  isTabDirty,
  moveTab,
  newTab,
  onlyCursorsMoved,
  removeTab,
  reopenClosedTab,
  savedTab,
  selectTab,
  titleFromFirstLine,
  untitledTitle,
  type AppSession,
  type NotebookTab,
} from '../../src/tabs/notebookTabs';

function tab(id: string, content = '', extra: Partial<NotebookTab> = {}): NotebookTab {
  return { id, title: id, content, baseline: content, ...extra };
}

function session(ids: string[], active: string): AppSession {
  return { tabs: ids.map((id) => tab(id, `text of ${id}`)), activeTabId: active, closedTabs: [] };
}

const ids = (s: AppSession) => s.tabs.map((t) => t.id);

describe('titleFromFirstLine', () => {
  it.each([
    ['rent = 1200\nfood = 300', 'rent = 1200'],
    ['// Groceries', 'Groceries'],
    ['  //   Groceries\n1', 'Groceries'],
    ['//// x', '// x'],
    ['# budget', '# budget'],
    ['total  \n', 'total  '],
    ['total\r\nnext', 'total'],
    ['a\rb', 'a\rb'],
    ['', null],
    ['\nsecond line', null],
    ['   \nx', null],
    ['//', null],
    ['//   \nx', null],
    ['\u00a0\u2003 spaced', 'spaced'],
  ])('%j gives %j', (text, title) => {
    expect(titleFromFirstLine(text)).toBe(title);
  });
});

describe('isTabDirty', () => {
  it.each([
    ['', '', false],
    ['a', '', true],
    ['', 'a', true],
    ['same\ntext', 'same\ntext', false],
    ['a\r\nb', 'a\nb', true],
  ])('content %j against baseline %j', (content, baseline, dirty) => {
    expect(isTabDirty({ content, baseline })).toBe(dirty);
  });
});

describe('untitled titles', () => {
  it('name the first untitled tab of a page load "Untitled" and the later ones by their count', () => {
    expect([1, 2, 3, 10].map(untitledTitle)).toEqual(['Untitled', 'Untitled 2', 'Untitled 3', 'Untitled 10']);
  });
});

describe('moveTab', () => {
  it.each([
    [0, 2, ['b', 'a', 'c', 'd']],
    [0, 1, ['a', 'b', 'c', 'd']],
    [3, 0, ['d', 'a', 'b', 'c']],
    [2, 1, ['a', 'c', 'b', 'd']],
    [1, 3, ['a', 'c', 'b', 'd']],
    [2, 2, ['a', 'b', 'c', 'd']],
  ])('from %i to %i gives %j', (from, to, order) => {
    expect(moveTab(['a', 'b', 'c', 'd'], from, to)).toEqual(order);
  });

  it('never puts a tab last and ignores indexes outside the list', () => {
    for (let from = 0; from < 3; from += 1) {
      for (let to = 0; to < 4; to += 1) expect(moveTab(['a', 'b', 'c', 'd'], from, to).at(-1)).toBe('d');
    }
    expect(moveTab(['a', 'b'], 0, 5)).toEqual(['a', 'b']);
  });
});

describe('tab operations', () => {
  it('selecting changes the active tab and no text', () => {
    const start = session(['a', 'b'], 'a');
    const next = selectTab(start, 'b');
    expect(next.activeTabId).toBe('b');
    expect(next.tabs).toBe(start.tabs);
    expect(selectTab(start, 'a')).toBe(start);
    expect(selectTab(start, 'gone')).toBe(start);
  });

  it('a new tab is appended, empty, and active', () => {
    const next = newTab(session(['a', 'b'], 'a'), 'n', 'Untitled 2');
    expect(ids(next)).toEqual(['a', 'b', 'n']);
    expect(next.tabs[2]).toEqual({ id: 'n', title: 'Untitled 2', content: '', baseline: '' });
    expect(next.activeTabId).toBe('n');
  });

  it.each([
    ['the active first tab activates the new first', ['a', 'b', 'c'], 'a', 'a', 'b'],
    ['an active middle tab activates its left neighbour', ['a', 'b', 'c'], 'b', 'b', 'a'],
    ['the active last tab activates its left neighbour', ['a', 'b', 'c'], 'c', 'c', 'b'],
    ['a background tab keeps the active tab', ['a', 'b', 'c'], 'c', 'a', 'c'],
  ])('closing %s', (_name, order, active, closed, expected) => {
    const start = session(order, active);
    start.tabs = start.tabs.map((t) => ({ ...t, content: `last text of ${t.id}` }));
    const next = removeTab(start, closed, () => tab('fresh'));
    expect(ids(next)).toEqual(order.filter((id) => id !== closed));
    expect(next.activeTabId).toBe(expected);
    expect(next.closedTabs).toEqual([{ title: closed, content: `last text of ${closed}`, baseline: `text of ${closed}` }]);
  });

  it('closing the only tab leaves one fresh tab and keeps the closed one', () => {
    const next = removeTab(session(['a'], 'a'), 'a', () => ({ ...tab('fresh'), title: 'Untitled 2' }));
    expect(next.tabs).toEqual([{ id: 'fresh', title: 'Untitled 2', content: '', baseline: '' }]);
    expect(next.activeTabId).toBe('fresh');
    expect(next.closedTabs.map((c) => c.title)).toEqual(['a']);
  });

  it('the closed list takes the newest first and is cut to 20 when a tab is closed', () => {
    const start: AppSession = {
      ...session(['a', 'b'], 'a'),
      closedTabs: Array.from({ length: 25 }, (_, i) => ({ title: `old ${i}`, content: '', baseline: '' })),
    };
    const next = removeTab(start, 'b', () => tab('fresh'));
    expect(next.closedTabs).toHaveLength(20);
    expect(next.closedTabs[0].title).toBe('b');
    expect(next.closedTabs[19].title).toBe('old 18');
  });

  it.each([
    ['an unsaved tab comes back changed', { title: 'Untitled 3', content: 'edited', baseline: '' }],
    [
      'a bound tab comes back bound, with what it knew of its file',
      {
        title: 'budget.qsum',
        content: 'edited',
        baseline: 'saved',
        filePath: '/home/u/budget.qsum',
        fileFingerprint: '5:ab',
        lineBreak: 'crlf' as const,
        confirmOverwrite: true as const,
      },
    ],
  ])('reopening brings back the newest closed tab at the end as it was: %s', (_name, closing) => {
    const start: AppSession = { tabs: [tab('a'), { id: 'c', ...closing }], activeTabId: 'c', closedTabs: [] };
    const closed = removeTab(start, 'c', () => tab('fresh'));
    expect(closed.closedTabs).toEqual([closing]);
    const next = reopenClosedTab({ ...closed, closedTabs: [...closed.closedTabs, { title: 'older', content: '', baseline: '' }] }, 'r');
    expect(next.tabs).toEqual([tab('a'), { id: 'r', ...closing }]);
    expect(next.activeTabId).toBe('r');
    expect(next.closedTabs.map((c) => c.title)).toEqual(['older']);
    const empty = session(['a'], 'a');
    expect(reopenClosedTab(empty, 'r')).toBe(empty);
  });

  it('a duplicate stands right after its source with the source text, clean and unbound', () => {
    const start: AppSession = {
      tabs: [tab('a'), tab('b', 'saved', { filePath: '/home/u/b.qsum', title: 'b.qsum', content: 'typed in b' }), tab('c')],
      activeTabId: 'a',
      closedTabs: [],
    };
    const next = duplicateTab(start, 'b', 'd');
    expect(ids(next)).toEqual(['a', 'b', 'd', 'c']);
    expect(next.tabs[2]).toEqual({ id: 'd', title: 'b.qsum copy', content: 'typed in b', baseline: 'typed in b' });
    expect(next.activeTabId).toBe('d');
    expect(duplicateTab(start, 'gone', 'd')).toBe(start);
  });

  it('a tab follows its text in the editor: its title from the first line unless it has a file path', () => {
    const start: AppSession = {
      tabs: [tab('a', '', { title: 'Untitled' }), tab('f', 'x', { title: 'f.qsum', filePath: '/f.qsum' })],
      activeTabId: 'a',
      closedTabs: [],
    };
    const typed = followEditorText(start, 'a', '// Groceries\nmilk');
    expect(typed.tabs[0]).toMatchObject({ title: 'Groceries', content: '// Groceries\nmilk' });
    expect(followEditorText(typed, 'a', '\nmilk').tabs[0]).toMatchObject({ title: 'Groceries', content: '\nmilk' });
    const bound = followEditorText(start, 'f', 'rent = 1');
    expect(bound.tabs[1]).toMatchObject({ title: 'f.qsum', content: 'rent = 1' });
    expect(bound.tabs[0]).toBe(start.tabs[0]);
    expect(followEditorText(start, 'gone', 'text')).toBe(start);
  });

  it('a finished save binds the tab and keeps text typed while the file was written', () => {
    const start = session(['a', 'b'], 'a');
    start.tabs[0] = { ...start.tabs[0], content: 'written, then typed' };
    const next = savedTab(start, 'a', 'written', '/home/u/a.qsum', 'a.qsum');
    expect(next.tabs[0]).toEqual({ id: 'a', title: 'a.qsum', content: 'written, then typed', baseline: 'written', filePath: '/home/u/a.qsum' });
    expect(savedTab(start, 'gone', 'x', '/x.qsum', 'x.qsum')).toBe(start);
  });
});

describe('onlyCursorsMoved', () => {
  const at = (head: number) => ({ ranges: [{ anchor: head, head }], main: 0 });
  const start: AppSession = { tabs: [tab('a', 'x', { selection: at(0) }), tab('b', 'y')], activeTabId: 'a', closedTabs: [] };
  const withTab = (index: number, change: Partial<NotebookTab>): AppSession => ({
    ...start,
    tabs: start.tabs.map((each, i) => (i === index ? { ...each, ...change } : each)),
  });

  it.each([
    ['a tab whose cursor moved', withTab(0, { selection: at(1) }), true],
    ['a tab that gained its first cursor', withTab(1, { selection: at(1) }), true],
    ['a tab whose text changed with its cursor', withTab(0, { content: 'xz', selection: at(2) }), false],
    ['a tab whose title changed', withTab(1, { title: 'other' }), false],
    ['a tab that was bound to a file', withTab(1, { filePath: '/home/u/b.qsum' }), false],
    ['another active tab', { ...start, activeTabId: 'b' }, false],
    ['a closed tab more', { ...start, closedTabs: [{ title: 'c', content: '', baseline: '' }] }, false],
    ['a tab fewer', { ...start, tabs: start.tabs.slice(0, 1) }, false],
  ])('%s: %s', (_name, after, expected) => {
    expect(onlyCursorsMoved(start, after)).toBe(expected);
  });
});
