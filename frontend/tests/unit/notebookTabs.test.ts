import { describe, expect, it } from 'vitest';
import {
  UntitledCounter,
  currentSession,
  duplicateTab,
  followEditorText,
  isTabDirty,
  moveTab,
  newTab,
  removeTab,
  reopenClosedTab,
  selectTab,
  titleFromFirstLine,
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

describe('the untitled counter', () => {
  it('counts titles for the page load and never looks at titles in use', () => {
    const counter = new UntitledCounter();
    expect([1, 2, 3].map(() => counter.nextUntitledTitle())).toEqual(['Untitled', 'Untitled 2', 'Untitled 3']);
    expect(new UntitledCounter().nextUntitledTitle()).toBe('Untitled');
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
  it('selecting stores the editor text into the tab it leaves', () => {
    const next = selectTab(session(['a', 'b'], 'a'), 'b', 'edited a');
    expect(next.activeTabId).toBe('b');
    expect(next.tabs[0].content).toBe('edited a');
    expect(next.tabs[1].content).toBe('text of b');
    const same = session(['a', 'b'], 'a');
    expect(selectTab(same, 'a', 'edited')).toBe(same);
  });

  it('a new tab is appended, empty, and active', () => {
    const next = newTab(session(['a', 'b'], 'a'), 'n', 'Untitled 2', 'edited a');
    expect(ids(next)).toEqual(['a', 'b', 'n']);
    expect(next.tabs[2]).toEqual({ id: 'n', title: 'Untitled 2', content: '', baseline: '' });
    expect(next.activeTabId).toBe('n');
    expect(next.tabs[0].content).toBe('edited a');
  });

  it.each([
    ['the active first tab activates the new first', ['a', 'b', 'c'], 'a', 'a', 'b'],
    ['an active middle tab activates its left neighbour', ['a', 'b', 'c'], 'b', 'b', 'a'],
    ['the active last tab activates its left neighbour', ['a', 'b', 'c'], 'c', 'c', 'b'],
    ['a background tab keeps the active tab', ['a', 'b', 'c'], 'c', 'a', 'c'],
  ])('closing %s', (_name, order, active, closed, expected) => {
    const next = removeTab(session(order, active), closed, 'last text', () => tab('fresh'));
    expect(ids(next)).toEqual(order.filter((id) => id !== closed));
    expect(next.activeTabId).toBe(expected);
    expect(next.closedTabs).toEqual([{ title: closed, content: 'last text', baseline: `text of ${closed}` }]);
  });

  it('closing the only tab leaves one fresh tab and keeps the closed one', () => {
    const counter = new UntitledCounter();
    counter.nextUntitledTitle();
    const next = removeTab(session(['a'], 'a'), 'a', 'x', () => ({ ...tab('fresh'), title: counter.nextUntitledTitle() }));
    expect(next.tabs).toEqual([{ id: 'fresh', title: 'Untitled 2', content: '', baseline: '' }]);
    expect(next.activeTabId).toBe('fresh');
    expect(next.closedTabs.map((c) => c.title)).toEqual(['a']);
  });

  it('the closed list takes the newest first and is cut to 20 when a tab is closed', () => {
    const start: AppSession = {
      ...session(['a', 'b'], 'a'),
      closedTabs: Array.from({ length: 25 }, (_, i) => ({ title: `old ${i}`, content: '', baseline: '' })),
    };
    const next = removeTab(start, 'b', 'b text', () => tab('fresh'));
    expect(next.closedTabs).toHaveLength(20);
    expect(next.closedTabs[0].title).toBe('b');
    expect(next.closedTabs[19].title).toBe('old 18');
  });

  it('reopening brings back the newest closed tab at the end, clean and without a file path', () => {
    const start: AppSession = {
      tabs: [tab('a')],
      activeTabId: 'a',
      closedTabs: [
        { title: 'budget.qsum', content: 'edited', baseline: 'saved' },
        { title: 'older', content: '', baseline: '' },
      ],
    };
    const next = reopenClosedTab(start, 'r', 'a now');
    expect(next.tabs[1]).toEqual({ id: 'r', title: 'budget.qsum', content: 'edited', baseline: 'edited' });
    expect(next.activeTabId).toBe('r');
    expect(next.closedTabs.map((c) => c.title)).toEqual(['older']);
    expect(next.tabs[0].content).toBe('a now');
    const empty = session(['a'], 'a');
    expect(reopenClosedTab(empty, 'r', 'x')).toBe(empty);
  });

  it('a duplicate stands right after its source with the source text, clean and unbound', () => {
    const start: AppSession = {
      tabs: [tab('a'), tab('b', 'saved', { filePath: '/home/u/b.qsum', title: 'b.qsum' }), tab('c')],
      activeTabId: 'b',
      closedTabs: [],
    };
    const next = duplicateTab(start, 'b', 'd', 'typed in b');
    expect(ids(next)).toEqual(['a', 'b', 'd', 'c']);
    expect(next.tabs[2]).toEqual({ id: 'd', title: 'b.qsum copy', content: 'typed in b', baseline: 'typed in b' });
    expect(next.tabs[1].content).toBe('typed in b');
    expect(next.activeTabId).toBe('d');
  });

  it('the active tab follows the editor: its title from the first line unless it has a file path', () => {
    const start: AppSession = {
      tabs: [tab('a', '', { title: 'Untitled' }), tab('f', 'x', { title: 'f.qsum', filePath: '/f.qsum' })],
      activeTabId: 'a',
      closedTabs: [],
    };
    const typed = followEditorText(start, '// Groceries\nmilk');
    expect(typed.tabs[0]).toMatchObject({ title: 'Groceries', content: '// Groceries\nmilk' });
    expect(followEditorText(typed, '\nmilk').tabs[0]).toMatchObject({ title: 'Groceries', content: '\nmilk' });
    const bound = followEditorText({ ...start, activeTabId: 'f' }, 'rent = 1');
    expect(bound.tabs[1]).toMatchObject({ title: 'f.qsum', content: 'rent = 1' });
  });

  it('the current session takes the active text from the editor, when there is one', () => {
    const start = session(['a', 'b'], 'b');
    expect(currentSession(start, 'live').tabs.map((t) => t.content)).toEqual(['text of a', 'live']);
    expect(currentSession(start, null)).toBe(start);
  });
});
