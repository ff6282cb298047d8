import { lineKindTypes, type LineKind, type LineResult, type NotebookEvaluation } from './evaluation';
import { VariableLists } from './variableLists';

// Two shapes of reply. The page asks for its own (evaluateNotebook.ts): only
// what the page reads of each line, then every name once and the changes from
// line to line; a line's list is made when it is read (variableLists.ts). The
// full reply's lists grow as lines times names, and the lines between two
// assignments carry the same list: its lines' other keys are parsed on their
// own and each distinct list once, giving the lines of a run one shared array
// (nothing on the page changes it). Any other text is read by JSON.parse
// whole, so the values are always those JSON.parse gives.

const opening = '{"lines":[';
const listKey = ',"availableVariables":[';
const quote = 34;
const backslash = 92;
const closingBracket = 93;

/** The end of the array that starts at `start` (one past its `]`), or -1. */
function arrayEnd(text: string, start: number): number {
  for (let at = start + 1; at < text.length; at++) {
    const code = text.charCodeAt(at);
    if (code === closingBracket) return at + 1;
    if (code !== quote) continue;
    let close = text.indexOf('"', at + 1);
    for (;;) {
      if (close < 0) return -1;
      let slashes = 0;
      while (text.charCodeAt(close - 1 - slashes) === backslash) slashes++;
      if (slashes % 2 === 0) break;
      close = text.indexOf('"', close + 1);
    }
    at = close;
  }
  return -1;
}

function readLines(text: string): LineResult[] | null {
  if (!text.startsWith(opening)) return null;
  let at = opening.length;
  if (text.startsWith(']}', at)) return at + 2 === text.length ? [] : null;
  // Each line's keys before its list, read below in one JSON.parse.
  const heads: string[] = [];
  const lists: string[][] = [];
  let listText = '';
  let list: string[] = [];
  for (;;) {
    if (text.charCodeAt(at) !== 123) return null;
    // The key's opening quote follows a comma, so it cannot stand inside a string.
    const key = text.indexOf(listKey, at);
    if (key < 0) return null;
    const listStart = key + listKey.length - 1;
    let listEnd: number;
    if (listText !== '' && text.startsWith(listText, listStart)) {
      listEnd = listStart + listText.length;
    } else {
      listEnd = arrayEnd(text, listStart);
      if (listEnd < 0) return null;
      listText = text.slice(listStart, listEnd);
      const parsed: unknown = JSON.parse(listText);
      if (!Array.isArray(parsed)) return null;
      list = parsed as string[];
    }
    if (text.charCodeAt(listEnd) !== 125) return null;
    heads.push(text.slice(at, key));
    lists.push(list);
    at = listEnd + 1;
    if (text.charCodeAt(at) === 44) {
      at++;
      continue;
    }
    if (!text.startsWith(']}', at) || at + 2 !== text.length) return null;
    break;
  }
  const lines: unknown = JSON.parse('[' + heads.join('},') + '}]');
  if (!Array.isArray(lines) || lines.length !== lists.length) return null;
  for (let i = 0; i < lines.length; i++) {
    const line: unknown = lines[i];
    if (line === null || typeof line !== 'object' || Array.isArray(line)) return null;
    (line as LineResult).availableVariables = lists[i]!;
  }
  return lines as LineResult[];
}

// The kinds in the order of their codes; shared by every line of that kind.
const pageKinds: readonly LineKind[] = lineKindTypes.map((type) => Object.freeze({ type }));
const zeroCode = 48;

// A line of the page's reply: its list is made when it is first read.
class PageLine implements LineResult {
  readonly lineNumber: number;
  readonly kind: LineKind;
  readonly resultText: string | null;
  readonly message: string | null;
  readonly #lists: VariableLists;

  constructor(lineNumber: number, kind: LineKind, resultText: string | null, message: string | null, lists: VariableLists) {
    this.lineNumber = lineNumber;
    this.kind = kind;
    this.resultText = resultText;
    this.message = message;
    this.#lists = lists;
  }

  get availableVariables(): string[] {
    return this.#lists.at(this.lineNumber - 1);
  }
}

const pageReplyOpening = '{"lineKinds":"';

// The page's reply: a character per line for its kind and which texts it has,
// the texts in line order (one string, a line feed between each two, which
// splits far faster than an array of as many strings parses; an array where
// the host could not join them), then the names and the changes
// (page_reply_writer.h).
function readPageReply(text: string): NotebookEvaluation | null {
  if (!text.startsWith(pageReplyOpening)) return null;
  const reply: unknown = JSON.parse(text);
  if (reply === null || typeof reply !== 'object') return null;
  const { lineKinds, lineTexts: writtenTexts, variableNames, variableChanges } = reply as Record<string, unknown>;
  const lineTexts: unknown = typeof writtenTexts === 'string' ? writtenTexts.split('\n') : writtenTexts;
  if (typeof lineKinds !== 'string' || !Array.isArray(lineTexts)) return null;
  const lists = VariableLists.read(variableNames, variableChanges);
  if (lists === null) return null;
  const lines: LineResult[] = new Array(lineKinds.length);
  let next = 0;
  // A line's next text, none when it has none, undefined when the reply lacks it.
  const take = (present: number): string | null | undefined => {
    if (present === 0) return null;
    const taken: unknown = lineTexts[next++];
    return typeof taken === 'string' ? taken : undefined;
  };
  for (let i = 0; i < lineKinds.length; i++) {
    const code = lineKinds.charCodeAt(i) - zeroCode;
    const kind = pageKinds[code >> 2];
    if (code < 0 || kind === undefined) return null;
    const resultText = take(code & 1);
    const message = take(code & 2);
    if (resultText === undefined || message === undefined) return null;
    lines[i] = new PageLine(i + 1, kind, resultText, message, lists);
  }
  if (next !== lineTexts.length) return null;
  return { lines };
}

/** The reply text of `evaluate_notebook` as the page's value. */
export function readNotebookEvaluation(text: string): NotebookEvaluation {
  const page = readPageReply(text);
  if (page !== null) return page;
  let lines: LineResult[] | null = null;
  try {
    lines = readLines(text);
  } catch {
    lines = null;
  }
  return lines === null ? (JSON.parse(text) as NotebookEvaluation) : { lines };
}
