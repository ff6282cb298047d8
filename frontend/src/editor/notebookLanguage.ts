import { EditorState, Prec, RangeSetBuilder, type Extension } from '@codemirror/state';
import { getIndentUnit, HighlightStyle, StringStream, type StreamParser } from '@codemirror/language';
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from '@codemirror/view';
import { tags, type Tag } from '@lezer/highlight';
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

export const notebookHighlightStyle = HighlightStyle.define([
  { tag: tags.lineComment, color: 'var(--syn-comment)', fontStyle: 'italic' },
  { tag: tags.labelName, color: 'var(--syn-unit)', fontWeight: '500' },
  { tag: tags.atom, color: 'var(--syn-currency)' },
  { tag: tags.keyword, color: 'var(--syn-keyword)' },
  { tag: tags.number, color: 'var(--syn-number)' },
  { tag: tags.variableName, color: 'var(--syn-variable)' },
  { tag: tags.operator, color: 'var(--syn-operator)' },
]);

const tokenTags = notebookStreamParser.tokenTable as Record<NotebookToken, Tag>;
const tokenMarks = new Map<NotebookToken, Decoration>();

function tokenMark(token: NotebookToken): Decoration | null {
  let mark = tokenMarks.get(token);
  if (mark === undefined) {
    const className = notebookHighlightStyle.style([tokenTags[token]]);
    if (className === null) return null;
    mark = Decoration.mark({ class: className });
    tokenMarks.set(token, mark);
  }
  return mark;
}

/** The marks of one line's tokens, from `from`, the line's start in the document. */
function markLine(builder: RangeSetBuilder<Decoration>, text: string, from: number, tabSize: number, indentUnit: number): void {
  const state = notebookStreamParser.startState!(indentUnit);
  const stream = new StringStream(text, tabSize, indentUnit);
  while (!stream.eol()) {
    stream.start = stream.pos;
    const token = readNotebookToken(stream, state);
    const mark = token === null ? null : tokenMark(token);
    if (mark !== null) builder.add(from + stream.start, from + stream.pos, mark);
  }
}

function visibleLineMarks(view: EditorView): DecorationSet {
  const builder = new RangeSetBuilder<Decoration>();
  const { state } = view;
  const indentUnit = getIndentUnit(state);
  // Two visible ranges may share a line (around a gap in a very long one): each line is marked once.
  let marked = 0;
  for (const { from, to } of view.visibleRanges) {
    for (let at = Math.max(from, marked); at <= to; ) {
      const line = state.doc.lineAt(at);
      markLine(builder, line.text, line.from, state.tabSize, indentUnit);
      at = line.to + 1;
      marked = at;
    }
  }
  return builder.finish();
}

// Every line starts in the same state, so the lines on screen are coloured on
// their own: an edit or a scroll costs what is on screen, never a parse of the
// notebook from its start.
const visibleLineHighlighter = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;

    constructor(view: EditorView) {
      this.decorations = visibleLineMarks(view);
    }

    update(update: ViewUpdate) {
      if (update.docChanged || update.viewportChanged) this.decorations = visibleLineMarks(update.view);
    }
  },
  { decorations: (plugin) => plugin.decorations },
);

/** The notebook's colouring, line by line, and its "//" comment token. */
export function notebookLanguageSupport(): Extension {
  return [
    Prec.high(visibleLineHighlighter),
    EditorView.styleModule.of(notebookHighlightStyle.module!),
    EditorState.languageData.of(() => [notebookStreamParser.languageData!]),
  ];
}
