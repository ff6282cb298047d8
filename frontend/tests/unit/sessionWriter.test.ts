import { describe, expect, it } from 'vitest';
import { loadSession } from '../../src/session/sessionLoader';
import { SessionWriter, type SessionStorageArea } from '../../src/session/sessionWriter';
import { appSessionKey } from '../../src/session/storedForm';
import type { AppSession, ClosedTab, NotebookTab } from '../../src/tabs/notebookTabs';

// A storage that counts as WebKit's does: one byte a character, two for every
// character of a text that holds one beyond Latin-1; a write over the quota is refused.
class QuotaStorage implements SessionStorageArea {
  readonly values = new Map<string, string>();
  writes = 0;
  constructor(readonly quota: number) {}
  get length() {
    return this.values.size;
  }
  key(index: number) {
    return [...this.values.keys()][index] ?? null;
  }
  getItem(key: string) {
    return this.values.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.writes += 1;
    const bytes = (text: string) => (/[^\u0000-\u00ff]/.test(text) ? 2 : 1) * text.length;
    let total = 0;
    for (const [k, v] of this.values) if (k !== key) total += bytes(k) + bytes(v);
    if (total + bytes(key) + bytes(value) > this.quota) {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    }
    this.values.set(key, value);
  }
}

const fresh = () => ({ id: 'fresh', title: 'Untitled' });

function readBack(storage: QuotaStorage): AppSession {
  const saved = window.localStorage.getItem(appSessionKey);
  window.localStorage.setItem(appSessionKey, storage.getItem(appSessionKey) ?? '');
  try {
    return loadSession(fresh, () => {});
  } finally {
    if (saved === null) window.localStorage.removeItem(appSessionKey);
    else window.localStorage.setItem(appSessionKey, saved);
  }
}

const tab = (id: string, content: string, baseline = content, extra: Partial<NotebookTab> = {}): NotebookTab => ({
  id,
  title: id,
  content,
  baseline,
  ...extra,
});
const closed = (title: string, content: string, baseline = content): ClosedTab => ({ title, content, baseline });
const text = (length: number, letter = 'x') => letter.repeat(length);
// The whole stored form, for sessions whose entries are built with their keys in
// the stored order (as `tab` and `closed` build them): their plain JSON.
const wholeForm = (session: AppSession) => JSON.stringify(session);

describe('SessionWriter', () => {
  it('writes exactly the whole stored form while it fits', () => {
    const storage = new QuotaStorage(1_000_000);
    const session: AppSession = {
      tabs: [tab('a', 'x\ny', ''), tab('b', text(300), text(300), { filePath: '/home/u/b.qsum', confirmOverwrite: true })],
      activeTabId: 'b',
      closedTabs: [closed('old', 'c', 'd')],
    };
    expect(new SessionWriter(storage).write(session)).toEqual({ stored: true, notKept: [], closedNotKept: 0 });
    expect(storage.getItem(appSessionKey)).toBe(wholeForm(session));
  });

  // Each row: the quota, the session, what the reader gets back, the open tabs not kept.
  const big = text(4000);
  const cases: [string, number, AppSession, AppSession, string[]][] = [
    [
      'a baseline equal to its content is left out and read back as the content',
      7000,
      { tabs: [tab('small', 'small = 1', ''), tab('big', big, big, { filePath: '/home/u/big.qsum' })], activeTabId: 'small', closedTabs: [] },
      { tabs: [tab('small', 'small = 1', ''), tab('big', big, big, { filePath: '/home/u/big.qsum' })], activeTabId: 'small', closedTabs: [] },
      [],
    ],
    [
      'a closed big tab keeps its text, its baseline left out',
      7000,
      { tabs: [tab('small', 'small = 2', '')], activeTabId: 'small', closedTabs: [closed('big', big), closed('old', 'o', '')] },
      { tabs: [tab('small', 'small = 2', '')], activeTabId: 'small', closedTabs: [closed('big', big), closed('old', 'o', '')] },
      [],
    ],
    [
      'a closed tab keeps its file, its baseline left out when it is the content',
      7000,
      {
        tabs: [tab('small', 'small = 4', '')],
        activeTabId: 'small',
        closedTabs: [{ ...closed('big.qsum', big), filePath: '/home/u/big.qsum', fileFingerprint: '4000:ab', lineBreak: 'crlf' }],
      },
      {
        tabs: [tab('small', 'small = 4', '')],
        activeTabId: 'small',
        closedTabs: [{ ...closed('big.qsum', big), filePath: '/home/u/big.qsum', fileFingerprint: '4000:ab', lineBreak: 'crlf' }],
      },
      [],
    ],
    [
      'closed tabs go oldest first',
      7000,
      {
        tabs: [tab('small', 'small = 3', '')],
        activeTabId: 'small',
        closedTabs: [closed('new', big, ''), closed('middle', 'm', ''), closed('oldest', big, '')],
      },
      { tabs: [tab('small', 'small = 3', '')], activeTabId: 'small', closedTabs: [closed('new', big, ''), closed('middle', 'm', '')] },
      [],
    ],
    [
      'then the baselines that differ: the tab stays dirty with its text whole',
      7000,
      { tabs: [tab('edited', big + '!', big), tab('small', 's', '')], activeTabId: 'small', closedTabs: [closed('gone', 'g')] },
      { tabs: [tab('edited', big + '!', ''), tab('small', 's', '')], activeTabId: 'small', closedTabs: [] },
      [],
    ],
    [
      'last the largest open tab, the active one moving to a kept tab',
      6000,
      { tabs: [tab('small', 's', ''), tab('huge', text(7000), ''), tab('big', big, '')], activeTabId: 'huge', closedTabs: [] },
      { tabs: [tab('small', 's', ''), tab('big', big, '')], activeTabId: 'small', closedTabs: [] },
      ['huge'],
    ],
    [
      'a text beyond Latin-1 counts twice',
      9000,
      { tabs: [tab('small', 's', ''), tab('euro', text(3000, '€'), ''), tab('big', big, '')], activeTabId: 'small', closedTabs: [] },
      { tabs: [tab('small', 's', ''), tab('big', big, '')], activeTabId: 'small', closedTabs: [] },
      ['euro'],
    ],
  ];

  it.each(cases)('%s', (_name, quota, session, expected, notKept) => {
    const storage = new QuotaStorage(quota);
    const written = new SessionWriter(storage, quota).write(session);
    expect(written.stored).toBe(true);
    expect(written.notKept.map((each) => each.id)).toEqual(notKept);
    expect(readBack(storage)).toEqual(expected);
  });

  it('counts the other records against the quota', () => {
    const storage = new QuotaStorage(6000);
    storage.setItem('quillsum.recentFiles.v1', text(3000));
    const session: AppSession = { tabs: [tab('a', 'a', ''), tab('big', big, '')], activeTabId: 'a', closedTabs: [] };
    const written = new SessionWriter(storage, 6000).write(session);
    expect(written.notKept.map((each) => each.id)).toEqual(['big']);
    expect(storage.writes).toBe(2);
  });

  it('takes back at once the room another record gives up', () => {
    const storage = new QuotaStorage(6000);
    storage.setItem('quillsum.appSession.v1.unreadable', text(3000));
    const writer = new SessionWriter(storage, 6000);
    const session: AppSession = { tabs: [tab('a', 'a', ''), tab('big', big, '')], activeTabId: 'a', closedTabs: [] };
    expect(writer.write(session).notKept.map((each) => each.id)).toEqual(['big']);
    storage.values.delete('quillsum.appSession.v1.unreadable');
    const next: AppSession = { ...session, tabs: [tab('a', 'a = 2', ''), session.tabs[1]] };
    expect(writer.write(next)).toEqual({ stored: true, notKept: [], closedNotKept: 0 });
    expect(storage.getItem(appSessionKey)).toBe(wholeForm(next));
  });

  it('tries a size the storage refused again once the other records take less', () => {
    // The storage holds less than the writer was told, and another record takes some of it.
    const storage = new QuotaStorage(6000);
    storage.setItem('quillsum.recentFiles.v1', text(2000));
    const writer = new SessionWriter(storage, 9000);
    const session: AppSession = { tabs: [tab('a', 'a', ''), tab('big', big, '')], activeTabId: 'a', closedTabs: [] };
    expect(writer.write(session).notKept.map((each) => each.id)).toEqual(['big']);
    storage.setItem('quillsum.recentFiles.v1', '[]');
    expect(writer.write({ ...session })).toEqual({ stored: true, notKept: [], closedNotKept: 0 });
  });

  it('learns from a refusal its estimate did not foresee, and tries no larger form again', () => {
    // The storage holds less than the writer was told.
    const storage = new QuotaStorage(5000);
    const writer = new SessionWriter(storage, 9000);
    const session: AppSession = { tabs: [tab('a', 'a = 1', ''), tab('big', big, '')], activeTabId: 'a', closedTabs: [closed('c', big)] };
    expect(writer.write(session)).toMatchObject({ stored: true, notKept: [] });
    expect(readBack(storage).closedTabs).toEqual([]);
    const before = storage.writes;
    writer.write({ ...session, tabs: [tab('a', 'a = 2', ''), session.tabs[1]] });
    expect(storage.writes - before).toBe(1);
    expect(readBack(storage).tabs[0].content).toBe('a = 2');
  });

  it('brings the whole session back at once when a large tab is emptied or closed', () => {
    const storage = new QuotaStorage(6000);
    const writer = new SessionWriter(storage, 6000);
    const huge = tab('huge', text(7000), '');
    expect(writer.write({ tabs: [tab('a', 'a', ''), huge], activeTabId: 'huge', closedTabs: [] }).notKept).toEqual([huge]);
    const emptied: AppSession = { tabs: [tab('a', 'a', ''), tab('huge', '', '')], activeTabId: 'huge', closedTabs: [] };
    expect(writer.write(emptied)).toEqual({ stored: true, notKept: [], closedNotKept: 0 });
    expect(storage.getItem(appSessionKey)).toBe(wholeForm(emptied));
  });

  it('writes nothing when not even one tab fits, leaving what was stored before', () => {
    const storage = new QuotaStorage(3000);
    const writer = new SessionWriter(storage, 3000);
    writer.write({ tabs: [tab('a', 'before', '')], activeTabId: 'a', closedTabs: [] });
    const before = storage.getItem(appSessionKey);
    const huge = tab('a', text(4000), '');
    const written = writer.write({ tabs: [huge], activeTabId: 'a', closedTabs: [] });
    expect(written).toMatchObject({ stored: false, notKept: [huge] });
    expect(storage.getItem(appSessionKey)).toBe(before);
  });

  it('gives back a refusal that is not the quota, with nothing dropped', () => {
    const failure = new DOMException('The operation is insecure.', 'SecurityError');
    const storage: SessionStorageArea = {
      length: 0,
      key: () => null,
      getItem: () => null,
      setItem: () => {
        throw failure;
      },
    };
    const written = new SessionWriter(storage).write({ tabs: [tab('a', 'a')], activeTabId: 'a', closedTabs: [] });
    expect(written).toEqual({ stored: false, failure, notKept: [] });
  });

  it('reuses the JSON of every text that did not change, and stores each change', () => {
    const storage = new QuotaStorage(10_000_000);
    const writer = new SessionWriter(storage, 10_000_000);
    const other = tab('other', text(100_000, 'o'));
    let session: AppSession = { tabs: [tab('a', text(100_000), text(100_000, 'b')), other], activeTabId: 'a', closedTabs: [closed('c', text(50_000, 'c'))] };
    writer.write(session);
    const stringify = JSON.stringify;
    const escaped: number[] = [];
    JSON.stringify = ((value: unknown, ...rest: []) => {
      if (typeof value === 'string') escaped.push(value.length);
      return stringify(value, ...rest);
    }) as typeof JSON.stringify;
    const written: [AppSession, string | null][] = [];
    try {
      for (const typed of ['1', '12', '123']) {
        session = { ...session, tabs: [{ ...session.tabs[0], content: text(100_000) + typed }, other] };
        writer.write(session);
        written.push([session, storage.getItem(appSessionKey)]);
      }
    } finally {
      JSON.stringify = stringify;
    }
    for (const [each, stored] of written) expect(stored).toBe(wholeForm(each));
    expect(escaped.filter((length) => length >= 256)).toEqual([100_001, 100_002, 100_003]);
  });
});
