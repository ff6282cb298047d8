import { afterEach, describe, expect, it } from 'vitest';
import {
  decodeNotebookBytes,
  fileChangedQuestion,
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
import { fingerprintOf } from '../../src/files/fileFingerprint';
import { prevailingLineBreak, withFileLineBreaks } from '../../src/files/lineBreaks';
import { addRecentFile, loadRecentFiles, recentFilesKey, removeRecentFile } from '../../src/files/recentFiles';
import { removeFakeHost } from './fakeHost';
import { failureText } from '../../src/shared/failureText';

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
    expect(await openNotebookFile()).toEqual({
      path: '/home/u/a.qsum',
      text: 'text of /home/u/a.qsum €',
      notPlainText: null,
      seen: { fingerprint: await fingerprintOf(new TextEncoder().encode('text of /home/u/a.qsum €')), lineBreak: 'lf' },
    });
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
    expect((await saveNotebookFile({ path: '/home/u/b.qsum', text: 'x', forceDialog: false }))?.path).toBe('/home/u/b.qsum');
    expect(
      (await saveNotebookFile({ path: '/home/u/b.qsum', text: 'y', forceDialog: true, defaultPath: '/home/u/b.qsum' }))?.path,
    ).toBe('/home/u/picked.qsum');
    expect((await saveNotebookFile({ text: 'z', forceDialog: false }))?.path).toBe('/home/u/picked.qsum');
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
      // Of the bytes as they are, not of the text they decode to.
      seen: { fingerprint: await fingerprintOf(new Uint8Array([0x63, 0x61, 0x66, 0xe9, 0x0a])), lineBreak: 'lf' },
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
      expect(written?.path ?? null).toBe(wrote ? picked : null);
      if (asks) {
        expect(asked[0].args).toMatchObject({ title: 'Overwrite file?', kind: 'warning', okLabel: 'Overwrite', destructive: true });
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
    let list: readonly string[] = [];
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

describe('line ends', () => {
  it.each([
    ['no line ends', 'a = 1', 'lf'],
    ['LF only', 'a\nb\n', 'lf'],
    ['CRLF only', 'a\r\nb\r\n', 'crlf'],
    ['mostly CRLF', 'a\r\nb\r\nc\nd\r\n', 'crlf'],
    ['mostly LF', 'a\nb\nc\r\n', 'lf'],
    ['as many of each', 'a\r\nb\n', 'lf'],
    ['lone CRs do not count', 'a\rb\rc\r\n', 'crlf'],
    ['a CRLF at the very start', '\r\n', 'crlf'],
  ])('of a file with %s: %s', (_name, text, lineBreak) => {
    expect(prevailingLineBreak(text)).toBe(lineBreak);
  });

  it('are written as the file had them; LF text is written exactly as it is', () => {
    expect(withFileLineBreaks('a\nb\n\nc', 'crlf')).toBe('a\r\nb\r\n\r\nc');
    expect(withFileLineBreaks('a\nb\n', 'lf')).toBe('a\nb\n');
    expect(withFileLineBreaks('', 'crlf')).toBe('');
  });
});

describe('a save over a file that changed since the tab read it', () => {
  const path = '/home/u/notes.qsum';
  const bytesOf = (text: string) => new TextEncoder().encode(text);

  /** A host over an in-memory folder of files; `ask` answers every question. */
  function fileHost(files: Map<string, Uint8Array | string>, ask: boolean) {
    return hostAnswering({
      'plugin:fs|read_file': ({ path: at }) => {
        const held = files.get(String(at));
        if (held === undefined) throw { kind: 'not_found', message: `failed to open ${String(at)}: No such file or directory` };
        if (typeof held === 'string') throw held;
        return btoa(String.fromCharCode(...held));
      },
      'plugin:fs|write_text_file': ({ path: at, contents }) => {
        files.set(String(at), bytesOf(String(contents)));
        return null;
      },
      'plugin:dialog|ask': () => ask,
      'plugin:dialog|save': () => '/home/u/elsewhere.qsum',
    });
  }
  const asked = (calls: Call[]) => calls.filter((call) => call.cmd === 'plugin:dialog|ask');
  const written = (calls: Call[]) => calls.filter((call) => call.cmd === 'plugin:fs|write_text_file');

  it('asks, naming the file, when the file holds other bytes; Cancel writes nothing, Overwrite writes', async () => {
    const files = new Map<string, Uint8Array | string>([[path, bytesOf('rent = 1200\n')]]);
    hostAnswering({ 'plugin:fs|read_file': () => btoa('rent = 1200\n') });
    const opened = await readNotebookFile(path);
    files.set(path, bytesOf('rent = 1300\n'));

    for (const answer of [false, true]) {
      const calls = fileHost(files, answer);
      const saved = await saveNotebookFile({ path, text: 'mine = 1\n', forceDialog: false, seen: opened.seen, baseline: opened.text });
      expect(asked(calls)).toHaveLength(1);
      expect(asked(calls)[0].args).toEqual({
        message: fileChangedQuestion(path),
        title: 'File changed',
        kind: 'warning',
        okLabel: 'Overwrite',
        cancelLabel: 'Cancel',
        destructive: true,
      });
      expect(new TextDecoder().decode(files.get(path) as Uint8Array)).toBe(answer ? 'mine = 1\n' : 'rent = 1300\n');
      expect(saved === null).toBe(!answer);
    }
    expect(fileChangedQuestion(path)).toContain(path);
  });

  it('writes without a question when the file is as read, or gone; asks when it cannot be read', async () => {
    const text = 'rent = 1200\n';
    const seen = { fingerprint: await fingerprintOf(bytesOf(text)), lineBreak: 'lf' as const };
    const cases: [string, Uint8Array | string | undefined, boolean][] = [
      ['as read', bytesOf(text), false],
      // Only the modification time differs for a file touched or copied back: the same bytes ask nothing.
      ['gone', undefined, false],
      ['grown past the read bound', `failed to read ${path}: the file is larger than 64 MiB`, true],
      ['one byte more', bytesOf(`${text} `), true],
    ];
    for (const [name, held, asks] of cases) {
      const files = new Map<string, Uint8Array | string>(held === undefined ? [] : [[path, held]]);
      const calls = fileHost(files, false);
      const saved = await saveNotebookFile({ path, text: 'new\n', forceDialog: false, seen, baseline: text });
      expect(asked(calls).length, name).toBe(asks ? 1 : 0);
      expect(written(calls).length, name).toBe(asks ? 0 : 1);
      if (!asks) expect(saved?.seen, name).toEqual({ fingerprint: await fingerprintOf(bytesOf('new\n')), lineBreak: 'lf' });
      if (typeof held === 'string') expect(asked(calls)[0].args.message).toContain('larger than 64 MiB');
    }
  });

  it('asks nothing when a folder or a device took the file\'s place, and the write says why it cannot', async () => {
    const seen = { fingerprint: await fingerprintOf(bytesOf('a = 1\n')), lineBreak: 'lf' as const };
    for (const [name, readFailure, writeFailure] of [
      ['a folder', `failed to read ${path}: Is a directory`, `failed to write ${path}: Is a directory`],
      ['a FIFO', `failed to read ${path}: not a regular file`, `failed to write ${path}: not a regular file`],
      ['a folder, in German', `failed to read ${path}: Ist ein Verzeichnis`, `failed to write ${path}: Ist ein Verzeichnis`],
    ]) {
      const calls = hostAnswering({
        'plugin:fs|read_file': () => {
          throw { kind: 'not_a_file', message: readFailure };
        },
        'plugin:fs|write_text_file': () => {
          throw { kind: 'not_a_file', message: writeFailure };
        },
        'plugin:dialog|ask': () => true,
      });
      const failure = await saveNotebookFile({ path, text: 'a = 2\n', forceDialog: false, seen, baseline: 'a = 1\n' }).then(
        () => null,
        (error: unknown) => error,
      );
      expect(failureText(failure), name).toBe(writeFailure);
      expect(asked(calls), name).toEqual([]);
    }
  });

  it('decides on the kind of failure the host names, never on its words', async () => {
    const seen = { fingerprint: await fingerprintOf(bytesOf('a = 1\n')), lineBreak: 'lf' as const };
    const english = `failed to open ${path}: No such file or directory`;
    const french = `failed to open ${path}: Permission non accordée`;
    // The reason the question gives, or null for a save that asks nothing.
    const cases: [string, unknown, string | null][] = [
      ['gone, in German', { kind: 'not_found', message: `failed to open ${path}: Datei oder Verzeichnis nicht gefunden` }, null],
      ['gone, in Turkish', { kind: 'not_found', message: `failed to open ${path}: Böyle bir dosya ya da dizin yok` }, null],
      ['unreadable, in words that name a missing file', { kind: 'failed', message: english }, english],
      ['unreadable, with no kind at all', english, english],
      ['not ours to read, in French', { kind: 'permission_denied', message: french }, french],
    ];
    for (const [name, readFailure, reason] of cases) {
      const calls = hostAnswering({
        'plugin:fs|read_file': () => {
          throw readFailure;
        },
        'plugin:fs|write_text_file': () => null,
        'plugin:dialog|ask': () => false,
      });
      const saved = await saveNotebookFile({ path, text: 'a = 2\n', forceDialog: false, seen, baseline: 'a = 1\n' });
      expect(asked(calls).map((call) => call.args.message), name).toEqual(reason === null ? [] : [fileChangedQuestion(path, reason)]);
      expect(written(calls).length, name).toBe(reason === null ? 1 : 0);
      expect(saved === null, name).toBe(reason !== null);
    }
  });

  it('two tabs on one file: after one saves, the other is asked before it writes over that', async () => {
    const files = new Map<string, Uint8Array | string>([[path, bytesOf('a = 1\n')]]);
    fileHost(files, false);
    const first = await readNotebookFile(path);
    const second = await readNotebookFile(path);
    const firstSave = await saveNotebookFile({ path, text: 'a = 2\n', forceDialog: false, seen: first.seen, baseline: first.text });
    expect(firstSave).not.toBeNull();
    const calls = fileHost(files, false);
    expect(await saveNotebookFile({ path, text: 'a = 3\n', forceDialog: false, seen: second.seen, baseline: second.text })).toBeNull();
    expect(asked(calls)).toHaveLength(1);
    expect(new TextDecoder().decode(files.get(path) as Uint8Array)).toBe('a = 2\n');
    // The tab that saved last knows the file as it wrote it: its next save asks nothing.
    const again = fileHost(files, false);
    await saveNotebookFile({ path, text: 'a = 4\n', forceDialog: false, seen: firstSave!.seen, baseline: 'a = 2\n' });
    expect(asked(again)).toHaveLength(0);
    expect(new TextDecoder().decode(files.get(path) as Uint8Array)).toBe('a = 4\n');
  });

  it('Save As to another file reads and asks nothing, and keeps the line ends', async () => {
    const files = new Map<string, Uint8Array | string>([[path, bytesOf('changed\r\n')]]);
    const calls = fileHost(files, false);
    const seen = { fingerprint: await fingerprintOf(bytesOf('old\r\n')), lineBreak: 'crlf' as const };
    const saved = await saveNotebookFile({ path, text: 'x\ny\n', forceDialog: true, seen, baseline: 'old\n' });
    expect(saved?.path).toBe('/home/u/elsewhere.qsum');
    expect(calls.map((call) => call.cmd)).toEqual(['plugin:dialog|save', 'plugin:fs|write_text_file']);
    expect(new TextDecoder().decode(files.get('/home/u/elsewhere.qsum') as Uint8Array)).toBe('x\r\ny\r\n');
  });

  it('a file that changed and is not plain text asks one question', async () => {
    const files = new Map<string, Uint8Array | string>([[path, bytesOf('other\n')]]);
    const calls = fileHost(files, true);
    const seen = { fingerprint: await fingerprintOf(new Uint8Array([0x63, 0xe9])), lineBreak: 'lf' as const };
    await saveNotebookFile({ path, text: 'c\uFFFD', forceDialog: false, seen, baseline: 'c\uFFFD', confirmOverwrite: true });
    expect(asked(calls).map((call) => call.args.title)).toEqual(['File changed']);
  });

  it('a CRLF file is read as LF text and written back with CRLF; the fingerprint is of the bytes written', async () => {
    const files = new Map<string, Uint8Array | string>([[path, bytesOf('a = 1\r\nb = 2\r\nc = 3\n')]]);
    const calls = fileHost(files, false);
    const opened = await readNotebookFile(path);
    expect(opened.seen.lineBreak).toBe('crlf');
    const saved = await saveNotebookFile({ path, text: 'a = 1\nb = 5\nc = 3\n', forceDialog: false, seen: opened.seen, baseline: 'a = 1\nb = 2\nc = 3\n' });
    expect(asked(calls)).toHaveLength(0);
    const bytes = files.get(path) as Uint8Array;
    expect(new TextDecoder().decode(bytes)).toBe('a = 1\r\nb = 5\r\nc = 3\r\n');
    expect(saved?.seen).toEqual({ fingerprint: await fingerprintOf(bytes), lineBreak: 'crlf' });
  });

  it.each([
    ['as it was, in CRLF', 'a = 1\r\nb = 2\r\n', 0, 'a = 9\r\nb = 2\r\n'],
    ['with a byte-order mark the baseline lacks', '\uFEFFa = 1\nb = 2\n', 0, 'a = 9\nb = 2\n'],
    ['changed', 'a = 1\nb = 3\n', 1, null],
  ])('a tab stored without a fingerprint compares its baseline with the file %s', async (_name, file, questions, after) => {
    const files = new Map<string, Uint8Array | string>([[path, bytesOf(file)]]);
    const calls = fileHost(files, false);
    await saveNotebookFile({ path, text: 'a = 9\nb = 2\n', forceDialog: false, baseline: 'a = 1\nb = 2\n' });
    expect(asked(calls)).toHaveLength(questions);
    expect(new TextDecoder().decode(files.get(path) as Uint8Array)).toBe(after ?? file);
  });
});
