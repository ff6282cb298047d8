import { afterEach, describe, expect, it, vi } from 'vitest';
import { loadSession } from '../../src/session/sessionLoader';
import { SessionWriter } from '../../src/session/sessionWriter';
import { appSessionKey, unreadableSessionKey } from '../../src/session/storedForm';
import type { AppSession } from '../../src/tabs/notebookTabs';

// The one writer, into the page's own storage.
const writeSession = (session: AppSession) => new SessionWriter().write(session);

const good = { id: 'a', title: 'A', content: '1', baseline: '1' };
const fresh = () => ({ id: 'fresh', title: 'Untitled' });
const freshSession: AppSession = {
  tabs: [{ id: 'fresh', title: 'Untitled', content: '', baseline: '' }],
  activeTabId: 'fresh',
  closedTabs: [],
};

function stored(value: unknown): string {
  return typeof value === 'string' ? value : JSON.stringify(value);
}

afterEach(() => {
  window.localStorage.clear();
  vi.restoreAllMocks();
});

describe('loadSession', () => {
  it.each([
    ['nothing stored', null, false],
    ['an empty text', '', false],
    ['text that is not JSON', '{"tabs": [', true],
    ['text cut off inside a tab', JSON.stringify({ tabs: [good, good], activeTabId: 'a' }).slice(0, 60), true],
    ['null', 'null', true],
    ['an array', [good], true],
    ['a number', '42', true],
    ['a text', '"tabs"', true],
    ['tabs missing', { activeTabId: 'a' }, true],
    ['tabs not an array', { tabs: { 0: good }, activeTabId: 'a' }, true],
    ['an empty tabs array with a valid closed list', { tabs: [], activeTabId: 'a', closedTabs: [good] }, true],
    ['only invalid tabs', { tabs: [null, 1, 'a', [], { ...good, id: 7 }], activeTabId: 'a' }, true],
  ])('gives a fresh session for %s, the stored text kept aside: %s', (_name, value, keptAside) => {
    if (value !== null) window.localStorage.setItem(appSessionKey, stored(value));
    const text = window.localStorage.getItem(appSessionKey);
    expect(loadSession(fresh)).toEqual(freshSession);
    expect(window.localStorage.getItem(unreadableSessionKey)).toBe(keptAside ? text : null);
    expect(window.localStorage.getItem(appSessionKey)).toBe(text);
  });

  it.each([
    ['activeTabId not a text', { tabs: [good, { ...good, id: 'b' }], activeTabId: 1 }],
    ['activeTabId missing', { tabs: [good, { ...good, id: 'b' }] }],
    ['activeTabId null', { tabs: [good, { ...good, id: 'b' }], activeTabId: null }],
  ])('keeps the tabs with the first active when %s, and keeps nothing aside', (_name, value) => {
    window.localStorage.setItem(appSessionKey, stored(value));
    expect(loadSession(fresh)).toEqual({ tabs: [good, { ...good, id: 'b' }], activeTabId: 'a', closedTabs: [] });
    expect(window.localStorage.getItem(unreadableSessionKey)).toBeNull();
  });

  it.each([
    ['a dropped tab', { tabs: [good, { ...good, id: 3 }], activeTabId: 'a' }],
    ['a dropped closed tab', { tabs: [good], activeTabId: 'a', closedTabs: [{ title: 't' }] }],
    ['a closed list that is no list', { tabs: [good], activeTabId: 'a', closedTabs: 'x' }],
  ])('keeps the readable tabs and the whole stored text aside after %s', (_name, value) => {
    window.localStorage.setItem(appSessionKey, stored(value));
    expect(loadSession(fresh).tabs).toEqual([good]);
    expect(window.localStorage.getItem(unreadableSessionKey)).toBe(stored(value));
  });

  it('a refused copy aside is told to its caller, and the session still loads', () => {
    window.localStorage.setItem(appSessionKey, '{"tabs": [');
    const quota = new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw quota;
    });
    const told = vi.fn();
    expect(loadSession(fresh, told)).toEqual(freshSession);
    expect(told).toHaveBeenCalledWith(quota);
  });

  it('a tab marked to confirm an overwrite keeps its mark through storage; no other value marks it', () => {
    const marked = { ...good, filePath: '/home/u/latin1.qsum', confirmOverwrite: true as const };
    writeSession({ tabs: [marked, { ...good, id: 'b' }], activeTabId: 'a', closedTabs: [] });
    expect(loadSession(fresh).tabs).toEqual([marked, { ...good, id: 'b' }]);
    window.localStorage.setItem(appSessionKey, stored({ tabs: [{ ...good, confirmOverwrite: 'yes' }], activeTabId: 'a' }));
    expect(loadSession(fresh).tabs).toEqual([good]);
  });

  it('a tab keeps what it knew of its file through storage; a session stored before that, or a spoilt field, still loads', () => {
    const bound = { ...good, filePath: '/home/u/a.qsum', fileFingerprint: '2:ab', lineBreak: 'crlf' as const };
    const lf = { ...good, id: 'b', filePath: '/home/u/b.qsum', fileFingerprint: '3:cd', lineBreak: 'lf' as const };
    writeSession({ tabs: [bound, lf], activeTabId: 'a', closedTabs: [] });
    // LF is what a tab without the field writes: it is not stored.
    expect(JSON.parse(window.localStorage.getItem(appSessionKey) ?? '{}').tabs[1]).not.toHaveProperty('lineBreak');
    const { lineBreak: _lf, ...lfLoaded } = lf;
    expect(loadSession(fresh).tabs).toEqual([bound, lfLoaded]);

    const old = { ...good, filePath: '/home/u/a.qsum' };
    const spoilt = { ...good, id: 'c', filePath: '/home/u/c.qsum', fileFingerprint: 12, lineBreak: '\r\n' };
    window.localStorage.setItem(appSessionKey, stored({ tabs: [old, spoilt], activeTabId: 'a' }));
    expect(loadSession(fresh).tabs).toEqual([old, { ...good, id: 'c', filePath: '/home/u/c.qsum' }]);
  });

  it('a tab and a closed tab keep their cursors through storage; a session stored without them still loads', () => {
    const selection = { ranges: [{ anchor: 0, head: 1 }, { anchor: 3, head: 3 }], main: 1 };
    const closed = { title: 'c', content: 'cc', baseline: '', selection: { ranges: [{ anchor: 2, head: 0 }], main: 0 } };
    writeSession({ tabs: [{ ...good, selection }, { ...good, id: 'b' }], activeTabId: 'a', closedTabs: [closed] });
    expect(JSON.parse(window.localStorage.getItem(appSessionKey) ?? '{}').tabs[1]).not.toHaveProperty('selection');
    expect(loadSession(fresh)).toEqual({ tabs: [{ ...good, selection }, { ...good, id: 'b' }], activeTabId: 'a', closedTabs: [closed] });
  });

  it.each([
    ['no object', 'end'],
    ['no ranges', { ranges: [], main: 0 }],
    ['ranges that are no list', { ranges: { anchor: 0, head: 0 }, main: 0 }],
    ['a negative offset', { ranges: [{ anchor: -1, head: 0 }], main: 0 }],
    ['an offset that is no whole number', { ranges: [{ anchor: 0.5, head: 0 }], main: 0 }],
    ['a range without its head', { ranges: [{ anchor: 0 }], main: 0 }],
    ['one spoilt range of two', { ranges: [{ anchor: 0, head: 0 }, null], main: 0 }],
    ['a main range that is not there', { ranges: [{ anchor: 0, head: 0 }], main: 1 }],
    ['no main range', { ranges: [{ anchor: 0, head: 0 }] }],
  ])('loads a tab whose stored cursors are spoilt (%s) with its cursor at the start', (_name, selection) => {
    window.localStorage.setItem(appSessionKey, stored({ tabs: [{ ...good, selection }], activeTabId: 'a', closedTabs: [] }));
    expect(loadSession(fresh).tabs).toEqual([good]);
    expect(window.localStorage.getItem(unreadableSessionKey)).toBeNull();
  });

  it('keeps the valid tabs in order and drops every other entry alone', () => {
    const tabs = [
      good,
      { ...good, id: 'no-title', title: undefined },
      { ...good, id: 'b', filePath: '/home/u/b.qsum', extra: 'dropped' },
      { ...good, id: 'null-path', filePath: null },
      { ...good, id: 'number-path', filePath: 3 },
      { ...good, id: 'no-baseline', baseline: undefined },
      { ...good, id: 'content-number', content: 5 },
      { ...good, id: 'c' },
    ];
    window.localStorage.setItem(appSessionKey, JSON.stringify({ tabs, activeTabId: 'c', closedTabs: [] }));
    const session = loadSession(fresh);
    expect(session.tabs).toEqual([good, { ...good, id: 'b', filePath: '/home/u/b.qsum' }, { ...good, id: 'c' }]);
    expect(session.activeTabId).toBe('c');
  });

  it.each([
    ['names no kept tab', 'gone'],
    ['names a dropped tab', 'bad'],
  ])('starts with the first tab active when activeTabId %s', (_name, activeTabId) => {
    const tabs = [{ ...good, id: 'bad', content: null }, good, { ...good, id: 'b' }];
    window.localStorage.setItem(appSessionKey, JSON.stringify({ tabs, activeTabId }));
    expect(loadSession(fresh).activeTabId).toBe('a');
  });

  it.each([
    ['missing', undefined, []],
    ['not an array', { 0: good }, []],
    [
      'holding bad entries',
      [{ title: 't', content: 'c', baseline: 'b', id: 'x' }, { title: 't' }, null, { title: 1, content: '', baseline: '' }],
      [{ title: 't', content: 'c', baseline: 'b' }],
    ],
  ])('reads the closed list when it is %s', (_name, closedTabs, expected) => {
    window.localStorage.setItem(appSessionKey, JSON.stringify({ tabs: [good], activeTabId: 'a', closedTabs }));
    expect(loadSession(fresh).closedTabs).toEqual(expected);
  });

  it('a closed tab keeps its file through storage; a closed tab stored without one, or with a spoilt field, still loads', () => {
    const bound = {
      title: 'a.qsum',
      content: 'edited',
      baseline: 'saved',
      filePath: '/home/u/a.qsum',
      fileFingerprint: '5:ab',
      lineBreak: 'crlf' as const,
      confirmOverwrite: true as const,
    };
    const old = { title: 'old', content: 'c', baseline: 'd' };
    writeSession({ tabs: [good], activeTabId: 'a', closedTabs: [bound, old] });
    expect(JSON.parse(window.localStorage.getItem(appSessionKey) ?? '{}').closedTabs[1]).toEqual(old);
    expect(loadSession(fresh).closedTabs).toEqual([bound, old]);

    const spoilt = { ...old, filePath: '/home/u/s.qsum', fileFingerprint: 7, lineBreak: 'cr', confirmOverwrite: 'yes' };
    window.localStorage.setItem(appSessionKey, stored({ tabs: [good], activeTabId: 'a', closedTabs: [old, spoilt, { ...old, filePath: null }] }));
    expect(loadSession(fresh).closedTabs).toEqual([old, { ...old, filePath: '/home/u/s.qsum' }]);
  });

  it('keeps 25 stored closed tabs: the limit applies only when a tab is closed', () => {
    const closedTabs = Array.from({ length: 25 }, (_, i) => ({ title: `t${i}`, content: '', baseline: '' }));
    window.localStorage.setItem(appSessionKey, JSON.stringify({ tabs: [good], activeTabId: 'a', closedTabs }));
    expect(loadSession(fresh).closedTabs).toHaveLength(25);
  });

  it('asks for a fresh tab only when it starts fresh', () => {
    const make = vi.fn(fresh);
    window.localStorage.setItem(appSessionKey, JSON.stringify({ tabs: [good], activeTabId: 'a' }));
    loadSession(make);
    expect(make).not.toHaveBeenCalled();
  });
});

describe('the stored form the writer gives the loader', () => {
  const session: AppSession = {
    tabs: [
      { id: 'a', title: 'A', content: 'x\ny', baseline: '' },
      { id: 'b', title: 'b.qsum', content: '1', baseline: '1', filePath: '/home/u/b.qsum' },
    ],
    activeTabId: 'b',
    closedTabs: [{ title: 'old', content: 'c', baseline: 'd' }],
  };

  it('writes the stored form with its keys in order and filePath only where there is one', () => {
    expect(writeSession(session)).toEqual({ stored: true, notKept: [], closedNotKept: 0 });
    expect(window.localStorage.getItem(appSessionKey)).toBe(
      '{"tabs":[{"id":"a","title":"A","content":"x\\ny","baseline":""},' +
        '{"id":"b","title":"b.qsum","content":"1","baseline":"1","filePath":"/home/u/b.qsum"}],' +
        '"activeTabId":"b","closedTabs":[{"title":"old","content":"c","baseline":"d"}]}',
    );
    expect(loadSession(fresh)).toEqual(session);
  });

  it('gives the refusal of a full storage back and leaves the stored session as it was', () => {
    writeSession(session);
    const before = window.localStorage.getItem(appSessionKey);
    const quota = new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw quota;
    });
    const refused = writeSession({ ...session, activeTabId: 'a' });
    expect(refused).toMatchObject({ stored: false, notKept: session.tabs });
    expect(!refused.stored && refused.failure instanceof DOMException && refused.failure.name).toBe('QuotaExceededError');
    vi.restoreAllMocks();
    expect(window.localStorage.getItem(appSessionKey)).toBe(before);
    expect(loadSession(fresh)).toEqual(session);
  });
});

describe('loadSession of a session stored over the storage limit', () => {
  it.each([
    ['a baseline left out as equal to its content', { baselineOmitted: 'sameAsContent', baseline: '' }, '1'],
    ['a baseline not kept: the tab stays dirty', { baselineOmitted: 'notKept', baseline: '' }, ''],
    ['a mark it does not know: the stored baseline', { baselineOmitted: 'other', baseline: 'b' }, 'b'],
  ])('reads %s, in tabs and closed tabs alike', (_name, form, baseline) => {
    const tab = { ...good, ...form };
    window.localStorage.setItem(
      appSessionKey,
      JSON.stringify({ tabs: [tab], activeTabId: 'a', closedTabs: [{ title: 'c', content: '1', ...form }] }),
    );
    const session = loadSession(fresh);
    expect(session.tabs).toEqual([{ ...good, baseline }]);
    expect(session.closedTabs).toEqual([{ title: 'c', content: '1', baseline }]);
    expect(window.localStorage.getItem(unreadableSessionKey)).toBeNull();
  });
});
