import { afterEach, describe, expect, it, vi } from 'vitest';
import { addRecentFile, recentFilesKey } from '../../src/files/recentFiles';
import { appSettingsKey, defaultSettings, saveSettings } from '../../src/settings/appSettings';
import { isPlainObject, readStored, readStoredJson, writeStored } from '../../src/storage/pageStorage';

const quota = new DOMException('The quota has been exceeded.', 'QuotaExceededError');

function refuseWrites() {
  vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
    throw quota;
  });
}

afterEach(() => {
  vi.restoreAllMocks();
  window.localStorage.clear();
});

describe('reading', () => {
  it.each([
    ['nothing stored', null, null, { found: false }],
    ['an empty text', '', null, { found: false }],
    ['JSON', '{"a":[1]}', '{"a":[1]}', { found: true, text: '{"a":[1]}', parsed: true, value: { a: [1] } }],
    ['JSON null', 'null', 'null', { found: true, text: 'null', parsed: true, value: null }],
    ['text cut off', '{"a":[1', '{"a":[1', { found: true, text: '{"a":[1', parsed: false }],
  ])('%s', (_name, stored, text, json) => {
    if (stored !== null) window.localStorage.setItem('k', stored);
    expect(readStored('k')).toBe(text);
    expect(readStoredJson('k')).toEqual(json);
  });

  it('a storage that refuses reading reads as nothing stored', () => {
    window.localStorage.setItem('k', '1');
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    expect(readStored('k')).toBeNull();
    expect(readStoredJson('k')).toEqual({ found: false });
  });
});

describe('writing', () => {
  it('gives back whether it was stored, and a refusal leaves the stored text as it was', () => {
    expect(writeStored('k', 'one')).toEqual({ stored: true });
    refuseWrites();
    expect(writeStored('k', 'two')).toEqual({ stored: false, failure: quota });
    vi.restoreAllMocks();
    expect(window.localStorage.getItem('k')).toBe('one');
  });

  it('every record takes the same policy: the refusal is given back or kept for the run, never thrown', () => {
    refuseWrites();
    expect(saveSettings(defaultSettings())).toEqual({ stored: false, failure: quota });
    expect(addRecentFile([], '/home/u/a.qsum')).toEqual(['/home/u/a.qsum']);
    vi.restoreAllMocks();
    expect(window.localStorage.getItem(appSettingsKey)).toBeNull();
    expect(window.localStorage.getItem(recentFilesKey)).toBeNull();
  });
});

describe('isPlainObject', () => {
  it.each([
    [{}, true],
    [{ a: 1 }, true],
    [null, false],
    [[], false],
    ['{}', false],
    [1, false],
    [undefined, false],
  ])('%j gives %s', (value, expected) => {
    expect(isPlainObject(value)).toBe(expected);
  });
});
