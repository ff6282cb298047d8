import { afterEach, describe, expect, it } from 'vitest';
import {
  decodeNotebookBytes,
  notPlainTextWarning,
  openNotebookFile,
  pathBaseName,
  proposedSavePath,
  readNotebookFile,
  saveNotebookFile,
  showFileError,
  showNotPlainTextWarning,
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

/** The base64 text the host's "read_file" answers with. */
function base64Of(bytes: number[] | string): string {
  const list = typeof bytes === 'string' ? [...new TextEncoder().encode(bytes)] : bytes;
  return btoa(String.fromCharCode(...list));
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

describe('decoding a file', () => {
  const bytes = (...values: number[]) => new Uint8Array(values);
  const utf8 = (text: string) => new TextEncoder().encode(text);
  it.each([
    ['plain UTF-8', utf8('price = 12.50 €\n\tπ\r\n\f'), 'price = 12.50 €\n\tπ\r\n\f', null],
    ['empty', bytes(), '', null],
    ['a leading byte-order mark, dropped', bytes(0xef, 0xbb, 0xbf, 0x61, 0x3d, 0x31), 'a=1', null],
    ['a second byte-order mark, kept', bytes(0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf, 0x61), '\uFEFFa', null],
    ['a U+FFFD written as UTF-8, not replaced', utf8('a\uFFFDb'), 'a\uFFFDb', null],
    ['Latin-1', bytes(0x63, 0x61, 0x66, 0xe9), 'caf\uFFFD', 'replacedBytes'],
    ['a cut-off sequence at the end', bytes(0x61, 0xe2, 0x82), 'a\uFFFD', 'replacedBytes'],
    ['an overlong form', bytes(0xc0, 0xaf), '\uFFFD\uFFFD', 'replacedBytes'],
    ['UTF-16 with its mark', bytes(0xff, 0xfe, 0x61, 0x00), '\uFFFD\uFFFDa\u0000', 'replacedBytes'],
    ['a NUL byte in valid UTF-8', bytes(0x61, 0x00, 0x62), 'a\u0000b', 'notText'],
    ['mostly control characters', bytes(0x01, 0x02, 0x61, 0x03), '\u0001\u0002a\u0003', 'notText'],
    ['two control characters in ten are too many', utf8('\u001b[1mbold\u001b'), '\u001b[1mbold\u001b', 'notText'],
    ['one escape in a longer line is text', utf8('\u001b[1m bold text on a line'), '\u001b[1m bold text on a line', null],
  ])('%s', (_name, input, text, notPlainText) => {
    expect(decodeNotebookBytes(input)).toEqual({ text, notPlainText });
  });
});

describe('the file operations through the host', () => {
  it('opening asks for one notebook file and reads it; a list gives its first path', async () => {
    const calls = hostAnswering({
      'plugin:dialog|open': () => ['/home/u/a.qsum', '/home/u/b.qsum'],
      'plugin:fs|read_file': (args) => base64Of(`text of ${String(args.path)} €`),
    });
    expect(await openNotebookFile()).toEqual({ path: '/home/u/a.qsum', text: 'text of /home/u/a.qsum €', notPlainText: null });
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
      'plugin:fs|read_file': () => {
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

  it('reading decodes the exact bytes: a Latin-1 file opens with its byte replaced and marked', async () => {
    hostAnswering({ 'plugin:fs|read_file': () => base64Of([0x63, 0x61, 0x66, 0xe9, 0x0a]) });
    expect(await readNotebookFile('/home/u/latin1.qsum')).toEqual({
      path: '/home/u/latin1.qsum',
      text: 'caf\uFFFD\n',
      notPlainText: 'replacedBytes',
    });
  });

  it.each([
    ['the tab file, marked', '/home/u/b.qsum', false, true, true],
    ['the tab file, chosen again in Save As', '/home/u/b.qsum', true, true, true],
    ['another file from Save As', '/home/u/other.qsum', true, true, false],
    ['the tab file, not marked', '/home/u/b.qsum', false, false, false],
  ])('writing over %s asks first: %s', async (_name, picked, forceDialog, confirmOverwrite, asks) => {
    for (const answer of [false, true]) {
      const calls = hostAnswering({
        'plugin:dialog|save': () => picked,
        'plugin:dialog|ask': () => answer,
        'plugin:fs|write_text_file': () => null,
      });
      const request = { path: '/home/u/b.qsum', text: 'caf\uFFFD', forceDialog, confirmOverwrite };
      const written = await saveNotebookFile(request);
      const asked = calls.filter((c) => c.cmd === 'plugin:dialog|ask');
      expect(asked).toHaveLength(asks ? 1 : 0);
      const wrote = calls.some((c) => c.cmd === 'plugin:fs|write_text_file');
      expect(wrote).toBe(!asks || answer);
      expect(written).toBe(wrote ? picked : null);
      if (asks) {
        expect(asked[0].args).toMatchObject({ title: 'Overwrite file?', kind: 'warning', okLabel: 'Overwrite' });
        expect(asked[0].args.message).toContain('/home/u/b.qsum');
      }
    }
  });

  it('the warning for a file that is not plain text names it and is shown once, as a warning', async () => {
    const calls = hostAnswering({ 'plugin:dialog|message': () => null });
    await showNotPlainTextWarning({ path: '/home/u/clean.qsum', text: 'a', notPlainText: null });
    await showNotPlainTextWarning({ path: '/home/u/latin1.qsum', text: 'caf\uFFFD', notPlainText: 'replacedBytes' });
    expect(calls).toEqual([
      {
        cmd: 'plugin:dialog|message',
        args: {
          message: notPlainTextWarning('/home/u/latin1.qsum', 'replacedBytes'),
          title: 'Not a plain UTF-8 text file',
          kind: 'warning',
        },
      },
    ]);
    const text = notPlainTextWarning('/home/u/latin1.qsum', 'replacedBytes');
    expect(text).toContain('/home/u/latin1.qsum');
    expect(text).toContain('not UTF-8');
    expect(text).toContain('replaced');
    expect(text).toContain('Saving');
    expect(notPlainTextWarning('/home/u/x.bin', 'notText')).toContain('NUL bytes');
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
