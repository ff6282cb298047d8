import type { Extension } from '@codemirror/state';
import { HighlightStyle, StreamLanguage, syntaxHighlighting, type StreamParser, type StringStream } from '@codemirror/language';
import { tags } from '@lezer/highlight';
import { currencySigns as engineCurrencySigns, leadingName, nameCharacter, units } from './engineNames';

export interface NotebookHighlighterState {
  /** The next token starts the line or follows white space. */
  prevWasWs: boolean;
}

export type NotebookToken = 'nbComment' | 'nbUnit' | 'nbCurrency' | 'nbKeyword' | 'nbNumber' | 'nbVariable' | 'nbOperator';

// The engine's unit names, longer names first, so "km" is not read as "m" after a "k".
const unitNames = [...units].sort((a, b) => b.length - a.length);
const currencySigns = engineCurrencySigns.join('');
const operators = '+-*/=(),';
const whiteSpace = /\s/u;
const number = /^(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)/;

function unitAt(stream: StringStream): string | null {
  const rest = stream.string.slice(stream.pos);
  for (const unit of unitNames) {
    if (rest.startsWith(unit) && !nameCharacter.test(rest.charAt(unit.length))) return unit;
  }
  return null;
}

/** Reads one token from the stream and gives its name, or none for text without a style. */
export function readNotebookToken(stream: StringStream, state: NotebookHighlighterState): NotebookToken | null {
  if (stream.sol()) state.prevWasWs = true;
  if (stream.eatWhile(whiteSpace)) {
    state.prevWasWs = true;
    return null;
  }
  if (stream.peek() === '#' || (state.prevWasWs && stream.match('//', false))) {
    stream.skipToEnd();
    return 'nbComment';
  }
  state.prevWasWs = false;
  const unit = unitAt(stream);
  if (unit !== null) {
    stream.pos += unit.length;
    return 'nbUnit';
  }
  const next = stream.next() ?? '';
  if (currencySigns.includes(next)) return 'nbCurrency';
  if (next === '%') return 'nbKeyword';
  stream.backUp(next.length);
  if (stream.match(number)) return 'nbNumber';
  if (stream.match(leadingName)) return 'nbVariable';
  stream.next();
  return operators.includes(next) ? 'nbOperator' : null;
}

export const notebookStreamParser: StreamParser<NotebookHighlighterState> = {
  name: 'quillsum-notebook',
  startState: () => ({ prevWasWs: true }),
  copyState: (state) => ({ prevWasWs: state.prevWasWs }),
  blankLine: (state) => {
    state.prevWasWs = true;
  },
  token: readNotebookToken,
  languageData: { commentTokens: { line: '//' } },
  tokenTable: {
    nbComment: tags.lineComment,
    nbUnit: tags.labelName,
    nbCurrency: tags.atom,
    nbKeyword: tags.keyword,
    nbNumber: tags.number,
    nbVariable: tags.variableName,
    nbOperator: tags.operator,
  },
};

export const notebookLanguage = StreamLanguage.define(notebookStreamParser);

export const notebookHighlightStyle = HighlightStyle.define([
  { tag: tags.lineComment, color: 'var(--syn-comment)', fontStyle: 'italic' },
  { tag: tags.labelName, color: 'var(--syn-unit)', fontWeight: '500' },
  { tag: tags.atom, color: 'var(--syn-currency)' },
  { tag: tags.keyword, color: 'var(--syn-keyword)' },
  { tag: tags.number, color: 'var(--syn-number)' },
  { tag: tags.variableName, color: 'var(--syn-variable)' },
  { tag: tags.operator, color: 'var(--syn-operator)' },
]);

/** The notebook's colouring and its "//" comment token. */
export function notebookLanguageSupport(): Extension {
  return [notebookLanguage, syntaxHighlighting(notebookHighlightStyle)];
}
