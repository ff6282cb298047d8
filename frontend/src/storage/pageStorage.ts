// The page's local storage, read and written one way for every record the page
// keeps: a read that fails is nothing stored, a write gives back whether it was
// stored, and each caller decides what to tell the user.

/** What a write gave: stored, or refused by the storage (over its quota, for example). */
export type StorageWrite = { stored: true } | { stored: false; failure: unknown };

/** A stored text read as JSON: nothing there (or empty), JSON, or a text that is not JSON. */
export type StoredJson =
  | { found: false }
  | { found: true; text: string; parsed: true; value: unknown }
  | { found: true; text: string; parsed: false };

/** The text under key; none when nothing (or an empty text) is stored or the storage refuses the read. */
export function readStored(key: string): string | null {
  try {
    return window.localStorage.getItem(key) || null;
  } catch {
    return null;
  }
}

/** Stores text under key; a refused write leaves what was stored before as it was. */
export function writeStored(key: string, text: string): StorageWrite {
  try {
    window.localStorage.setItem(key, text);
    return { stored: true };
  } catch (failure) {
    return { stored: false, failure };
  }
}

/** Removes what is stored under key; a storage that refuses is left as it is. */
export function removeStored(key: string): void {
  try {
    window.localStorage.removeItem(key);
  } catch {
    // Nothing else to do: the record stays where it was.
  }
}

export function readStoredJson(key: string): StoredJson {
  const text = readStored(key);
  if (text === null) return { found: false };
  try {
    return { found: true, text, parsed: true, value: JSON.parse(text) as unknown };
  } catch {
    return { found: true, text, parsed: false };
  }
}

/** A JSON object: not null, not an array. */
export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}
