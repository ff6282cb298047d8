import {
  decimalSeparators,
  defaultResultFormat,
  roundingModes,
  thousandSeparators,
  type NotebookResultFormat,
} from '../notebook/evaluation';
import { isPlainObject, readStoredJson, writeStored, type StorageWrite } from '../storage/pageStorage';

export const colorSchemes = ['light', 'dark', 'auto'] as const;
export type ColorScheme = (typeof colorSchemes)[number];

export interface AppSettings {
  resultFormat: NotebookResultFormat;
  smartCopyAsDefault: boolean;
  colorScheme: ColorScheme;
  checkUpdatesOnStartup: boolean;
}

export const appSettingsKey = 'quillsum.appSettings.v1';
export const maximumFractionDigitsLimit = 28;

export function defaultSettings(): AppSettings {
  return {
    resultFormat: { ...defaultResultFormat },
    smartCopyAsDefault: false,
    colorScheme: 'auto',
    checkUpdatesOnStartup: true,
  };
}

/** Whole decimal places from 0 to 28; anything that is no finite number gives 2. */
export function clampFractionDigits(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return defaultResultFormat.maximumFractionDigits;
  return Math.min(maximumFractionDigitsLimit, Math.max(0, Math.floor(value)));
}

function oneOf<T extends string>(choices: readonly T[], value: unknown): value is T {
  return typeof value === 'string' && (choices as readonly string[]).includes(value);
}

function storedDigits(value: unknown): number | null {
  let digits: number;
  if (typeof value === 'number') digits = value;
  else if (typeof value === 'string') digits = Number(value);
  else return null;
  return Number.isFinite(digits) ? digits : null;
}

/** A stored format, accepted whole with its digits clamped, or none. */
export function readResultFormat(value: unknown): NotebookResultFormat | null {
  if (!isPlainObject(value)) return null;
  const digits = storedDigits(value.maximumFractionDigits);
  if (digits === null) return null;
  const { roundingMode, thousandSeparator, decimalSeparator } = value;
  if (!oneOf(roundingModes, roundingMode)) return null;
  if (!oneOf(thousandSeparators, thousandSeparator)) return null;
  if (!oneOf(decimalSeparators, decimalSeparator)) return null;
  return {
    maximumFractionDigits: clampFractionDigits(digits),
    roundingMode,
    thousandSeparator,
    decimalSeparator,
  };
}

export function loadSettings(): AppSettings {
  const read = readStoredJson(appSettingsKey);
  if (!read.found || !read.parsed || !isPlainObject(read.value)) return defaultSettings();
  const stored = read.value;
  return {
    resultFormat: readResultFormat(stored.resultFormat) ?? { ...defaultResultFormat },
    smartCopyAsDefault: stored.smartCopyAsDefault === true,
    colorScheme: oneOf(colorSchemes, stored.colorScheme) ? stored.colorScheme : 'auto',
    checkUpdatesOnStartup: stored.checkUpdatesOnStartup !== false,
  };
}

/** The record as stored: exactly its four keys, in order. */
export function settingsText(settings: AppSettings): string {
  const format = settings.resultFormat;
  return JSON.stringify({
    resultFormat: {
      maximumFractionDigits: clampFractionDigits(format.maximumFractionDigits),
      roundingMode: format.roundingMode,
      thousandSeparator: format.thousandSeparator,
      decimalSeparator: format.decimalSeparator,
    },
    smartCopyAsDefault: settings.smartCopyAsDefault,
    colorScheme: oneOf(colorSchemes, settings.colorScheme) ? settings.colorScheme : 'auto',
    checkUpdatesOnStartup: settings.checkUpdatesOnStartup === true,
  });
}

/** Writes the record; a refused write leaves the stored one as it was (the applied settings hold for this run). */
export function saveSettings(settings: AppSettings): StorageWrite {
  return writeStored(appSettingsKey, settingsText(settings));
}
