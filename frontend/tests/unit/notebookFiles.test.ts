import { afterEach, describe, expect, it } from 'vitest';
import {
  openNotebookFile,
  pathBaseName,
  proposedSavePath,
  readNotebookFile,
  saveNotebookFile,
  showFileError,
  withEditorLineBreaks,
} from '../../src/files/notebookFiles';
import { addRecentFile, loadRecentFiles, recentFilesKey, removeRecentFile } from '../../src/files/recentFiles';
import { removeFakeHost } from './fakeHost';

interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

/** A host whose commands answer from a table; a thrown answer rejects the call. */
function hostAnswering(answers: Record<string, (args: Record<string, unknown>) => unknown>): Call[] {
  const calls: Call[] = [];
  window.isZenvel = true;
  window.__ZENVEL_INTERNALS__ = {
    invoke: async (cmd, args) => {
      calls.push({ cmd, args: args as Record<string, unknown> });
      const answer = answers[cmd];
      if (!answer) throw `Command ${cmd} not found`;
      return answer(args as Record<string, unknown>);
    },
    transformCallback: () => 0,
    unregisterCallback: () => {},
    runCallback: () => {},
    metadata: { currentWindow: { label: 'main' }, currentWebview: { windowLabel: 'main', label: 'main' } },
  };
  return calls;
}

const filters = [{ name: 'Quillsum notebook', extensions: ['qsum'] }];

afterEach(() => {
  removeFakeHost();
  window.localStorage.clear();
});

describe('pathBaseName', () => {
  it.each([
    ['/home/u/budget.qsum', 'budget.qsum'],
    ['C:\\Users\\u\\rent = 1200.qsum', 'rent = 1200.qsum'],
    ['mixed\\folder/notes.qsum', 'notes.qsum'],
    ['plain.qsum', 'plain.qsum'],
    ['/home/u/folder/', ''],
    ['', ''],
  ])('%j gives %j', (path, name) => {
    expect(pathBaseName(path)).toBe(name);
  });
});

describe('the proposed save path', () => {
  it.each([
    [{ title: 'Untitled' }, 'Untitled.qsum'],
    [{ title: 'rent = 1200' }, 'rent = 1200.qsum'],
    [{ title: 'notes.qsum' }, 'notes.qsum'],
    [{ title: 'budget.qsum', filePath: '/home/u/2024/budget.qsum' }, '/home/u/2024/budget.qsum'],
    [{ title: 'x', filePath: '' }, 'x.qsum'],
  ])('for %j is %j', (tab, path) => {
    expect(proposedSavePath(tab)).toBe(path);
  });
});

describe('line breaks of an opened file', () => {
  it('become those the editor gives back, so a fresh file opens clean', () => {
    expect(withEditorLineBreaks('a\r\nb\rc\n\r\n')).toBe('a\nb\nc\n\n');
  });
});

describe('the file operations through the host', () => {
  it('opening asks for one notebook file and reads it; a list gives its first path', async () => {
    const calls = hostAnswering({
      'plugin:dialog|open': () => ['/home/u/a.qsum', '/home/u/b.qsum'],
      'plugin:fs|read_text_file': (args) => `text of ${String(args.path)}`,
    });
    expect(await openNotebookFile()).toEqual({ path: '/home/u/a.qsum', text: 'text of /home/u/a.qsum' });
    expect(calls[0]).toEqual({
      cmd: 'plugin:dialog|open',
      args: { options: { multiple: false, directory: false, filters, title: 'Open notebook' } },
    });
  });

  it.each([[null], [''], [[]]])('a cancelled open (%j) gives nothing and reads nothing', async (answer) => {
    const calls = hostAnswering({ 'plugin:dialog|open': () => answer });
    expect(await openNotebookFile()).toBeNull();
    expect(calls.map((c) => c.cmd)).toEqual(['plugin:dialog|open']);
  });

  it('a failed read rejects with the host text', async () => {
    hostAnswering({
      'plugin:fs|read_text_file': () => {
        throw 'forbidden path: /etc/passwd';
      },
    });
    await expect(readNotebookFile('/etc/passwd')).rejects.toBe('forbidden path: /etc/passwd');
  });

  it('saving a bound tab writes without a dialog; forcing or no path asks, proposing the path', async () => {
    const calls = hostAnswering({
      'plugin:dialog|save': () => '/home/u/picked.qsum',
      'plugin:fs|write_text_file': () => null,
    });
    expect(await saveNotebookFile({ path: '/home/u/b.qsum', text: 'x', forceDialog: false })).toBe('/home/u/b.qsum');
    expect(await saveNotebookFile({ path: '/home/u/b.qsum', text: 'y', forceDialog: true, defaultPath: '/home/u/b.qsum' })).toBe(
      '/home/u/picked.qsum',
    );
    expect(await saveNotebookFile({ text: 'z', forceDialog: false })).toBe('/home/u/picked.qsum');
    expect(calls).toEqual([
      { cmd: 'plugin:fs|write_text_file', args: { path: '/home/u/b.qsum', contents: 'x' } },
      { cmd: 'plugin:dialog|save', args: { options: { filters, defaultPath: '/home/u/b.qsum', title: 'Save notebook' } } },
      { cmd: 'plugin:fs|write_text_file', args: { path: '/home/u/picked.qsum', contents: 'y' } },
      { cmd: 'plugin:dialog|save', args: { options: { filters, defaultPath: 'Untitled.qsum', title: 'Save notebook' } } },
      { cmd: 'plugin:fs|write_text_file', args: { path: '/home/u/picked.qsum', contents: 'z' } },
    ]);
  });

  it('a cancelled save dialog writes nothing', async () => {
    const calls = hostAnswering({ 'plugin:dialog|save': () => null });
    expect(await saveNotebookFile({ text: 'z', forceDialog: true, defaultPath: 'a.qsum' })).toBeNull();
    expect(calls).toHaveLength(1);
  });

  it.each([
    ['an error object', new Error('disk full'), 'disk full'],
    ['a text', 'forbidden path: /x', 'forbidden path: /x'],
  ])('a failure that is %s is shown as an error message with its title', async (_name, failure, text) => {
    const calls = hostAnswering({ 'plugin:dialog|message': () => null });
    await showFileError(failure, 'Save failed');
    expect(calls).toEqual([{ cmd: 'plugin:dialog|message', args: { message: text, title: 'Save failed', kind: 'error' } }]);
  });
});

describe('the recent files', () => {
  const stored = () => window.localStorage.getItem(recentFilesKey);

  it.each([
    ['nothing stored', null, [], null],
    ['text that is not JSON', '[', [], '['],
    ['null', 'null', [], 'null'],
    ['an empty object', '{}', [], '[]'],
    ['an empty array', '[]', [], '[]'],
    ['an array of numbers', '[1,2]', [], '[]'],
    ['blank and non-text entries', '["  ", "/a", 3, "", "/b"]', ['/a', '/b'], '["  ", "/a", 3, "", "/b"]'],
    ['duplicates, kept in storage', '["/a","/b","/a"]', ['/a', '/b'], '["/a","/b","/a"]'],
    ['two spellings of one path', '["/home/u/a.qsum","/home/u/./a.qsum"]', ['/home/u/a.qsum', '/home/u/./a.qsum'], null],
  ])('read from %s', (_name, text, list, after) => {
    if (text !== null) window.localStorage.setItem(recentFilesKey, text);
    expect(loadRecentFiles()).toEqual(list);
    if (after !== null) expect(stored()).toBe(after);
  });

  it('reads at most ten entries', () => {
    const twelve = Array.from({ length: 12 }, (_, i) => `/f${i}`);
    window.localStorage.setItem(recentFilesKey, JSON.stringify(twelve));
    expect(loadRecentFiles()).toEqual(twelve.slice(0, 10));
  });

  it('adding puts the path first, once, and pushes the eleventh out', () => {
    let list: string[] = [];
    for (let i = 0; i < 10; i += 1) list = addRecentFile(list, `/f${i}`);
    expect(list[0]).toBe('/f9');
    list = addRecentFile(list, '/f5');
    expect(list.slice(0, 2)).toEqual(['/f5', '/f9']);
    expect(list).toHaveLength(10);
    list = addRecentFile(list, '/new');
    expect(list).toHaveLength(10);
    expect(list).not.toContain('/f0');
    expect(JSON.parse(stored() ?? 'null')).toEqual(list);
  });

  it('adding a blank path changes and stores nothing', () => {
    const list = ['/a'];
    expect(addRecentFile(list, '   ')).toBe(list);
    expect(addRecentFile(list, 7)).toBe(list);
    expect(stored()).toBeNull();
  });

  it('removing drops the path and stores the rest', () => {
    expect(removeRecentFile(['/a', '/b'], '/a')).toEqual(['/b']);
    expect(stored()).toBe('["/b"]');
  });
});
