import { afterEach, describe, expect, it } from 'vitest';
import {
  appSettingsKey,
  clampFractionDigits,
  defaultSettings,
  loadSettings,
  readResultFormat,
  saveSettings,
  type AppSettings,
} from '../../src/settings/appSettings';

const validFormat = { maximumFractionDigits: 4, roundingMode: 'up', thousandSeparator: 'space', decimalSeparator: 'comma' };

function store(value: unknown): void {
  window.localStorage.setItem(appSettingsKey, typeof value === 'string' ? value : JSON.stringify(value));
}

afterEach(() => window.localStorage.clear());

describe('clampFractionDigits', () => {
  it.each([
    [3, 3],
    [3.9, 3],
    [-5, 0],
    [-0.5, 0],
    [100, 28],
    [28, 28],
    [0, 0],
    [Number.NaN, 2],
    [Number.POSITIVE_INFINITY, 2],
    [Number.NEGATIVE_INFINITY, 2],
    ['3', 2],
    [null, 2],
    [undefined, 2],
    [true, 2],
  ])('%s gives %s', (value, expected) => {
    expect(clampFractionDigits(value)).toBe(expected);
  });
});

describe('readResultFormat', () => {
  it.each([
    ['a text number', '3', 3],
    ['a fraction', 3.9, 3],
    ['a negative number', -5, 0],
    ['a number above the limit', 100, 28],
    ['an exponent text', '1e1', 10],
    ['a hexadecimal text', '0x10', 16],
    ['a text with blanks around it', ' 7 ', 7],
    ['an empty text', '', 0],
    ['a blank text', '   ', 0],
  ])('accepts digits given as %s', (_name, digits, expected) => {
    expect(readResultFormat({ ...validFormat, maximumFractionDigits: digits })).toEqual({
      ...validFormat,
      maximumFractionDigits: expected,
    });
  });

  it.each([
    ['digits that are no number', { ...validFormat, maximumFractionDigits: 'three' }],
    ['digits given as an infinite text', { ...validFormat, maximumFractionDigits: 'Infinity' }],
    ['digits missing', { roundingMode: 'up', thousandSeparator: 'none', decimalSeparator: 'period' }],
    ['digits as a truth value', { ...validFormat, maximumFractionDigits: true }],
    ['digits as null', { ...validFormat, maximumFractionDigits: null }],
    ['an unknown rounding mode', { ...validFormat, roundingMode: 'half_even' }],
    ['a rounding mode differing in case', { ...validFormat, roundingMode: 'HalfEven' }],
    ['an unknown thousands separator', { ...validFormat, thousandSeparator: 'period' }],
    ['an unknown decimal separator', { ...validFormat, decimalSeparator: 'space' }],
    ['null', null],
    ['an array', [2, 'halfEven', 'none', 'period']],
    ['a text', 'halfEven'],
  ])('rejects %s', (_name, value) => {
    expect(readResultFormat(value)).toBeNull();
  });

  it('keeps only the four fields', () => {
    expect(Object.keys(readResultFormat({ ...validFormat, extra: 1 }) ?? {})).toEqual([
      'maximumFractionDigits',
      'roundingMode',
      'thousandSeparator',
      'decimalSeparator',
    ]);
  });
});

describe('loadSettings', () => {
  it.each([
    ['nothing is stored', null],
    ['the stored text is empty', ''],
    ['the stored text is no JSON', '{"resultFormat":'],
    ['the record is null', 'null'],
    ['the record is an array', '[]'],
    ['the record is a number', '42'],
    ['the record is a text', '"dark"'],
  ])('gives the defaults when %s', (_name, text) => {
    if (text !== null) store(text);
    expect(loadSettings()).toEqual(defaultSettings());
  });

  it('reads a complete record', () => {
    store({ resultFormat: validFormat, smartCopyAsDefault: true, colorScheme: 'dark', checkUpdatesOnStartup: false });
    expect(loadSettings()).toEqual({
      resultFormat: validFormat,
      smartCopyAsDefault: true,
      colorScheme: 'dark',
      checkUpdatesOnStartup: false,
    });
  });

  it('replaces an invalid format whole and keeps the other settings as read', () => {
    store({
      resultFormat: { ...validFormat, roundingMode: 'sideways' },
      smartCopyAsDefault: true,
      colorScheme: 'light',
      checkUpdatesOnStartup: false,
    });
    expect(loadSettings()).toEqual({
      ...defaultSettings(),
      smartCopyAsDefault: true,
      colorScheme: 'light',
      checkUpdatesOnStartup: false,
    });
  });

  it.each([
    ['a colour scheme differing in case', { colorScheme: 'Dark' }, { colorScheme: 'auto' }],
    ['an unknown colour scheme', { colorScheme: 'sepia' }, { colorScheme: 'auto' }],
    ['the update check as the text "false"', { checkUpdatesOnStartup: 'false' }, { checkUpdatesOnStartup: true }],
    ['the update check as 0', { checkUpdatesOnStartup: 0 }, { checkUpdatesOnStartup: true }],
    ['smart copy as the text "true"', { smartCopyAsDefault: 'true' }, { smartCopyAsDefault: false }],
    ['smart copy as 1', { smartCopyAsDefault: 1 }, { smartCopyAsDefault: false }],
  ])('reads %s by its own rule', (_name, stored, expected) => {
    store({ resultFormat: validFormat, ...stored });
    expect(loadSettings()).toMatchObject(expected);
  });

  it('writes nothing back while reading', () => {
    store('{"colorScheme":"Dark","other":1}');
    loadSettings();
    expect(window.localStorage.getItem(appSettingsKey)).toBe('{"colorScheme":"Dark","other":1}');
  });
});

describe('saveSettings', () => {
  it('writes exactly the four keys in order and drops keys it does not know', () => {
    store({ resultFormat: { ...validFormat, extra: true }, colorScheme: 'light', legacy: 'x' });
    saveSettings(loadSettings());
    expect(window.localStorage.getItem(appSettingsKey)).toBe(
      '{"resultFormat":{"maximumFractionDigits":4,"roundingMode":"up","thousandSeparator":"space",' +
        '"decimalSeparator":"comma"},"smartCopyAsDefault":false,"colorScheme":"light","checkUpdatesOnStartup":true}',
    );
  });

  it('clamps the digits and normalises the scheme and the update check when writing', () => {
    const settings = {
      resultFormat: { ...validFormat, maximumFractionDigits: 40 },
      smartCopyAsDefault: true,
      colorScheme: 'Dark',
      checkUpdatesOnStartup: 'yes',
    } as unknown as AppSettings;
    saveSettings(settings);
    expect(JSON.parse(window.localStorage.getItem(appSettingsKey) ?? '')).toEqual({
      resultFormat: { ...validFormat, maximumFractionDigits: 28 },
      smartCopyAsDefault: true,
      colorScheme: 'auto',
      checkUpdatesOnStartup: false,
    });
  });

  it('stores a format whose two separators are both commas', () => {
    const settings = defaultSettings();
    settings.resultFormat = { ...settings.resultFormat, thousandSeparator: 'comma', decimalSeparator: 'comma' };
    saveSettings(settings);
    expect(loadSettings().resultFormat).toEqual(settings.resultFormat);
  });
});
