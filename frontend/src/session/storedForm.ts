// The session's stored form: its keys in the page storage, and each tab and
// closed tab in JSON pieces that the writer joins, so that it can reuse the
// JSON of long texts from write to write.

import type { ClosedTab, NotebookTab } from '../tabs/notebookTabs';

export const appSessionKey = 'quillsum.appSession.v1';
/** Where the last stored session that could not be read whole is kept. */
export const unreadableSessionKey = 'quillsum.appSession.v1.unreadable';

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

/** A character the storage counts twice. */
export const beyondLatin1 = /[^\u0000-\u00ff]/;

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
