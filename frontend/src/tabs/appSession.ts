// The session in the page's local storage: read defensively, written whole. A
// stored text that cannot be read whole is kept aside under its own key before
// anything can overwrite it.

import type { DocumentSelection, DocumentSelectionRange } from '../editor/documentSelection';
import { isPlainObject, readStoredJson, writeStored, type StorageWrite } from '../storage/pageStorage';
import { freshSession, type AppSession, type ClosedTab, type NotebookTab } from './notebookTabs';

export const appSessionKey = 'quillsum.appSession.v1';
/** Where the last stored session that could not be read whole is kept. */
export const unreadableSessionKey = 'quillsum.appSession.v1.unreadable';

export type { StorageWrite };

// A baseline left out of an oversized session (see `BaselineForm`) comes back as
// its content, or as an empty text that keeps the tab dirty, as it was.
function storedBaseline(value: Record<string, unknown>, content: string, baseline: string): string {
  if (value.baselineOmitted === 'sameAsContent') return content;
  return baseline;
}

const isOffset = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) >= 0;

function readRange(value: unknown): DocumentSelectionRange | null {
  if (!isPlainObject(value) || !isOffset(value.anchor) || !isOffset(value.head)) return null;
  return { anchor: value.anchor, head: value.head };
}

// A selection whole or none: one spoilt range could make another the main one.
function readSelection(value: unknown): DocumentSelection | null {
  if (!isPlainObject(value) || !Array.isArray(value.ranges) || value.ranges.length === 0) return null;
  const ranges = value.ranges.map(readRange);
  const { main } = value;
  if (ranges.some((range) => range === null) || !isOffset(main) || main >= ranges.length) return null;
  return { ranges: ranges as DocumentSelectionRange[], main };
}

// A tab's texts and what it knew of its file, open or closed; none when a text or the path is of another kind.
function readTabFields(value: Record<string, unknown>): ClosedTab | null {
  const { title, content, baseline } = value;
  if (typeof title !== 'string' || typeof content !== 'string' || typeof baseline !== 'string') return null;
  if ('filePath' in value && typeof value.filePath !== 'string') return null;
  const tab: ClosedTab = { title, content, baseline: storedBaseline(value, content, baseline) };
  if (typeof value.filePath === 'string') tab.filePath = value.filePath;
  if (value.confirmOverwrite === true) tab.confirmOverwrite = true;
  // What the tab knew of its file; a record without it (or with it spoilt) still loads, and its next save compares texts instead.
  if (typeof value.fileFingerprint === 'string') tab.fileFingerprint = value.fileFingerprint;
  if (value.lineBreak === 'crlf') tab.lineBreak = 'crlf';
  // A tab stored without its cursors, or with them spoilt, opens with the cursor at its start.
  const selection = readSelection(value.selection);
  if (selection) tab.selection = selection;
  return tab;
}

function readTab(value: unknown): NotebookTab | null {
  if (!isPlainObject(value) || typeof value.id !== 'string') return null;
  const fields = readTabFields(value);
  return fields && { id: value.id, ...fields };
}

function readClosedTab(value: unknown): ClosedTab | null {
  return isPlainObject(value) ? readTabFields(value) : null;
}

function kept<T>(values: unknown[], read: (value: unknown) => T | null): T[] {
  const result: T[] = [];
  for (const value of values) {
    const entry = read(value);
    if (entry) result.push(entry);
  }
  return result;
}

/** The session the stored value holds, and whether any of its tabs or closed tabs had to be left out. */
function readSession(value: unknown): { session: AppSession | null; whole: boolean } {
  if (!isPlainObject(value)) return { session: null, whole: false };
  const { tabs: storedTabs, activeTabId, closedTabs: storedClosed } = value;
  if (!Array.isArray(storedTabs)) return { session: null, whole: false };
  const tabs = kept(storedTabs, readTab);
  const closedTabs = Array.isArray(storedClosed) ? kept(storedClosed, readClosedTab) : [];
  const whole =
    tabs.length === storedTabs.length &&
    (Array.isArray(storedClosed) ? closedTabs.length === storedClosed.length : storedClosed === undefined);
  if (tabs.length === 0) return { session: null, whole };
  // An unusable active id loses no text: the first tab becomes active.
  const active = typeof activeTabId === 'string' && tabs.some((tab) => tab.id === activeTabId) ? activeTabId : tabs[0].id;
  return { session: { tabs, activeTabId: active, closedTabs }, whole };
}

/**
 * The stored session, or a fresh one (a new tab from `fresh`) when none can be
 * read. A stored text that is not read whole (or gives no tab) is first copied to
 * `unreadableSessionKey`; should that copy be refused, `onNotKeptAside` hears why.
 * Either way `onUnreadable` is given that text, to keep it where the storage
 * cannot (a file) and to tell the user.
 */
export function loadSession(
  fresh: () => { id: string; title: string },
  onNotKeptAside: (failure: unknown) => void = (failure) => console.error('unreadable session not kept aside:', failure),
  onUnreadable: (unreadable: UnreadableSession) => void = () => {},
): AppSession {
  const stored = readStoredJson(appSessionKey);
  if (!stored.found) {
    const { id, title } = fresh();
    return freshSession(id, title);
  }
  const { session, whole } = stored.parsed ? readSession(stored.value) : { session: null, whole: false };
  if (!whole || !session) {
    const keptAside = writeStored(unreadableSessionKey, stored.text);
    if (!keptAside.stored) onNotKeptAside(keptAside.failure);
    onUnreadable({ text: stored.text, keptInStorage: keptAside.stored });
  }
  if (session) return session;
  const { id, title } = fresh();
  return freshSession(id, title);
}

/** A stored session that could not be read whole, and whether its copy fitted the page storage. */
export interface UnreadableSession {
  text: string;
  keptInStorage: boolean;
}

/**
 * How a baseline is stored: whole, or (only when the whole session does not fit
 * the storage) left out with an empty text in its place and a mark saying that
 * it was the content, or that it is not kept. An older reader takes such a tab
 * as dirty, with its text whole.
 */
export type BaselineForm = 'kept' | 'sameAsContent' | 'notKept';

/** The JSON text of a value, and whether it holds a character beyond Latin-1 (the storage counts those twice). */
export interface JsonPiece {
  json: string;
  wide: boolean;
}

const beyondLatin1 = /[^\u0000-\u00ff]/;

export function jsonPiece(value: unknown): JsonPiece {
  const json = JSON.stringify(value);
  return { json, wide: beyondLatin1.test(json) };
}

/** A stored tab or closed tab in pieces, so that a writer can reuse the JSON of its long texts. */
export interface StoredEntryPieces {
  head: string;
  content: JsonPiece;
  baseline: JsonPiece;
  tail: string;
  /** Of head and tail. */
  wide: boolean;
}

const keptBaselineKey = ',"baseline":';
const omittedBaseline = (form: Exclude<BaselineForm, 'kept'>) => `,"baseline":"","baselineOmitted":"${form}"`;

function baselinePart(pieces: StoredEntryPieces, form: BaselineForm): string {
  return form === 'kept' ? keptBaselineKey + pieces.baseline.json : omittedBaseline(form);
}

/** The entry's JSON text with its baseline in the given form. */
export function storedEntryJson(pieces: StoredEntryPieces, form: BaselineForm): string {
  return pieces.head + pieces.content.json + baselinePart(pieces, form) + pieces.tail;
}

/** The length of `storedEntryJson` for that form, without building it. */
export function storedEntryLength(pieces: StoredEntryPieces, form: BaselineForm): number {
  const baseline = form === 'kept' ? keptBaselineKey.length + pieces.baseline.json.length : omittedBaseline(form).length;
  return pieces.head.length + pieces.content.json.length + baseline + pieces.tail.length;
}

/** Whether the storage counts the entry in that form twice (a character beyond Latin-1). */
export function storedEntryWide(pieces: StoredEntryPieces, form: BaselineForm): boolean {
  return pieces.wide || pieces.content.wide || (form === 'kept' && pieces.baseline.wide);
}

type TextJson = (text: string, field: 'content' | 'baseline') => JsonPiece;

function piecesOf(head: string, content: JsonPiece, baseline: JsonPiece, tail: string): StoredEntryPieces {
  return { head, content, baseline, tail, wide: beyondLatin1.test(head) || beyondLatin1.test(tail) };
}

// The stored form's optional fields after the texts: `filePath`, `confirmOverwrite`,
// `fileFingerprint`, `lineBreak` (only "crlf") and `selection`, each only when the tab has it.
function storedTail(tab: ClosedTab): string {
  const { filePath, confirmOverwrite, fileFingerprint, lineBreak, selection } = tab;
  const rest = {
    ...(filePath === undefined ? {} : { filePath }),
    ...(confirmOverwrite === true ? { confirmOverwrite } : {}),
    ...(fileFingerprint === undefined ? {} : { fileFingerprint }),
    ...(lineBreak === 'crlf' ? { lineBreak } : {}),
    ...(selection === undefined ? {} : { selection }),
  };
  const restJson = JSON.stringify(rest);
  return restJson === '{}' ? '}' : `,${restJson.slice(1)}`;
}

/** A tab's stored form in pieces: its id, its texts, then the optional fields it has. */
export function storedTabPieces(tab: NotebookTab, textJson: TextJson = jsonPiece): StoredEntryPieces {
  const head = `{"id":${JSON.stringify(tab.id)},"title":${JSON.stringify(tab.title)},"content":`;
  return piecesOf(head, textJson(tab.content, 'content'), textJson(tab.baseline, 'baseline'), storedTail(tab));
}

/** A closed tab's stored form in pieces: a tab's without the id. */
export function storedClosedTabPieces(tab: ClosedTab, textJson: TextJson = jsonPiece): StoredEntryPieces {
  const head = `{"title":${JSON.stringify(tab.title)},"content":`;
  return piecesOf(head, textJson(tab.content, 'content'), textJson(tab.baseline, 'baseline'), storedTail(tab));
}

/** The stored session around its entries' JSON texts. */
export function storedSessionJson(tabs: readonly string[], activeTabId: string, closedTabs: readonly string[]): string {
  // Joined with "+", which links the pieces without copying them: the storage makes the one copy it needs.
  const list = (entries: readonly string[]) => entries.reduce((joined, entry, index) => (index === 0 ? entry : joined + ',' + entry), '');
  return '{"tabs":[' + list(tabs) + '],"activeTabId":' + JSON.stringify(activeTabId) + ',"closedTabs":[' + list(closedTabs) + ']}';
}

/** The stored form, whole: tabs and closed tabs with their optional fields only when they have them. */
export function sessionText(session: AppSession): string {
  return storedSessionJson(
    session.tabs.map((tab) => storedEntryJson(storedTabPieces(tab), 'kept')),
    session.activeTabId,
    session.closedTabs.map((tab) => storedEntryJson(storedClosedTabPieces(tab), 'kept')),
  );
}

/** Writes the whole session; a refused write leaves what was stored before as it was. */
export function saveSession(session: AppSession): StorageWrite {
  return writeStored(appSessionKey, sessionText(session));
}
