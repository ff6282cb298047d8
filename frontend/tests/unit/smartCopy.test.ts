import { describe, expect, it } from 'vitest';
import { EditorSelection, EditorState, StateEffect } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import type { LineKind, LineResult, NotebookEvaluation } from '../../src/notebook/evaluation';
import { notebookResultsField, setNotebookResultsEffect } from '../../src/editor/resultColumn';
import {
  otherKindCopyLabel,
  otherKindCopyText,
  plainCopyText,
  smartCopyFilter,
  smartCopySuffix,
  smartCopyText,
  wholeLinesOfSelection,
} from '../../src/editor/smartCopy';
import { parseMarkedSelection } from './markedSelection';

type Shown = { kind?: LineKind['type']; resultText?: string | null; message?: string | null };

function line(lineNumber: number, shown: Shown): LineResult {
  const type = shown.kind ?? 'expression';
  return {
    lineNumber,
    kind: { type } as LineKind,
    resultText: shown.resultText ?? null,
    message: shown.message ?? null,
    availableVariables: [],
  };
}

function evaluationOf(shown: Shown[]): NotebookEvaluation {
  return { lines: shown.map((entry, index) => line(index + 1, entry)) };
}

// A state of the marked text, holding the evaluation when one is given.
function stateOf(marked: string, evaluation: NotebookEvaluation | null = null): EditorState {
  const { doc, selection } = parseMarkedSelection(marked);
  const state = EditorState.create({
    doc,
    selection,
    extensions: [EditorState.allowMultipleSelections.of(true), notebookResultsField],
  });
  return evaluation ? state.update({ effects: setNotebookResultsEffect.of(evaluation) }).state : state;
}

const budget = evaluationOf([
  { kind: 'assignment', resultText: '12' },
  { kind: 'expression', resultText: '36' },
  { kind: 'comment' },
  { kind: 'empty' },
  { kind: 'error', message: 'x' },
  { kind: 'error' },
  { kind: 'error', message: 'Division by 0', resultText: '5' },
]);
const budgetText = 'price = 12\nprice * 3\n# note\n\nx + 1\n1 +\n5 / 0';

describe('plainCopyText', () => {
  it.each([
    ['the selected text', '[ab]c\ndef', 'ab'],
    ['selected ranges joined by line breaks, empty ones left out', '[a]b|c\nd[ef]', 'a\nef'],
    ['the cursor line without its break', 'abc\nd|ef\nghi', 'def'],
    ['each cursor line once, in order', 'a|b|c\nd|ef\nghi|', 'abc\ndef\nghi'],
    ['an empty line', 'abc\n|\nghi', ''],
  ])('%s', (_name, marked, expected) => {
    expect(plainCopyText(stateOf(marked))).toBe(expected);
  });
});

describe('wholeLinesOfSelection', () => {
  const records = (marked: string) => {
    const state = stateOf(marked);
    return wholeLinesOfSelection(state, state.selection.main);
  };
  it.each([
    ['one line up to its end', '[abc]\ndef', [{ lineNumber: 1, baseText: 'abc', trailingLineBreak: false }]],
    ['one line with its break', '[abc\n]def', [{ lineNumber: 1, baseText: 'abc', trailingLineBreak: true }]],
    [
      'two lines with the break after the second',
      '[abc\ndef\n]ghi',
      [
        { lineNumber: 1, baseText: 'abc', trailingLineBreak: true },
        { lineNumber: 2, baseText: 'def', trailingLineBreak: true },
      ],
    ],
    [
      'down to the end of the last line',
      'abc\n[def\nghi]',
      [
        { lineNumber: 2, baseText: 'def', trailingLineBreak: true },
        { lineNumber: 3, baseText: 'ghi', trailingLineBreak: false },
      ],
    ],
    [
      'empty lines inside',
      '[\n\nx]',
      [
        { lineNumber: 1, baseText: '', trailingLineBreak: true },
        { lineNumber: 2, baseText: '', trailingLineBreak: true },
        { lineNumber: 3, baseText: 'x', trailingLineBreak: false },
      ],
    ],
    ['an empty range', 'ab|c', null],
    ['a start inside a line', 'a[bc\ndef]', null],
    ['an end inside the first line', '[ab]c', null],
    ['an end inside a later line', '[abc\nde]f', null],
  ])('%s', (_name, marked, expected) => {
    expect(records(marked)).toEqual(expected);
  });

  it('reads a backwards range by its extent', () => {
    const state = EditorState.create({ doc: 'abc\ndef', selection: EditorSelection.range(7, 0) });
    expect(wholeLinesOfSelection(state, state.selection.main)?.map((entry) => entry.lineNumber)).toEqual([1, 2]);
  });
});

describe('smartCopySuffix', () => {
  it.each([
    ['a result', 1, ' # →12'],
    ['a comment without a result', 3, ''],
    ['an empty line', 4, ''],
    ['an error with its message', 5, ' # →x'],
    ['an error without message or result', 6, ' # →'],
    ['the message before the result', 7, ' # →Division by 0'],
    ['a line beyond the reply', 8, ''],
  ])('%s', (_name, lineNumber, expected) => {
    expect(smartCopySuffix(budget, lineNumber)).toBe(expected);
  });

  it('takes the first result of a line number that occurs twice', () => {
    const twice = { lines: [line(1, { resultText: 'first' }), line(1, { resultText: 'second' })] };
    expect(smartCopySuffix(twice, 1)).toBe(' # →first');
  });
});

describe('smartCopyText', () => {
  it.each([
    ['a cursor: the line with its result, no break', 'price = 1|2\nprice * 3', 'price = 12 # →12'],
    ['two whole lines with a break after each', '[price = 12\nprice * 3\n]# note', 'price = 12 # →12\nprice * 3 # →36\n'],
    ['whole lines up to a line end, no break after', '[price = 12\nprice * 3]\n# note', 'price = 12 # →12\nprice * 3 # →36'],
    ['comment and empty lines without suffix, errors with theirs', 'price = 12\nprice * 3\n[# note\n\nx + 1\n1 +\n]5 / 0', '# note\n\nx + 1 # →x\n1 + # →\n'],
    ['a selection that starts inside a line', 'p[rice = 12\n]price * 3', null],
    ['a selection that ends inside a line', '[price = 12\npri]ce * 3', null],
    ['two cursors', '|price = 12\n|price * 3', null],
    ['a cursor and a range', '[price] = 12\n|price * 3', null],
  ])('%s', (_name, marked, expected) => {
    const text = marked.replace(/[[\]|]/g, '');
    expect(text).toBe(budgetText.slice(0, text.length));
    expect(smartCopyText(stateOf(marked, budget))).toBe(expected);
  });

  it('gives plain lines before any evaluation was accepted', () => {
    expect(smartCopyText(stateOf('[price = 12\nprice * 3\n]'))).toBe('price = 12\nprice * 3\n');
    expect(smartCopyText(stateOf('price = 1|2'))).toBe('price = 12');
  });

  it('looks lines up by number, so results stay with their numbers after an edit', () => {
    const state = stateOf('[new line\nprice = 12\n]', budget);
    expect(smartCopyText(state)).toBe('new line # →12\nprice = 12 # →36\n');
  });
});

describe('the other kind of copy', () => {
  it.each([
    ['smart copy is the default: the plain text', true, '[price = 12\n]price * 3', 'price = 12\n'],
    ['plain copy is the default: with results', false, '[price = 12\n]price * 3', 'price = 12 # →12\n'],
    ['plain copy is the default, two cursors: the plain lines', false, 'p|rice = 12\npr|ice * 3', 'price = 12\nprice * 3'],
    ['plain copy is the default, a partial selection: the plain text', false, 'p[rice] = 12', 'rice'],
  ])('%s', (_name, smartDefault, marked, expected) => {
    expect(otherKindCopyText(stateOf(marked, budget), smartDefault)).toBe(expected);
  });

  it('is labelled by what it adds or leaves out', () => {
    expect(otherKindCopyLabel(false)).toBe('Copy with result');
    expect(otherKindCopyLabel(true)).toBe('Copy without result');
  });
});

describe('the copy, cut and drag filter', () => {
  // What the editor would put on the clipboard, passed through its output filters.
  function filtered(marked: string, setting: { on: boolean }): string {
    const base = stateOf(marked, budget);
    const state = base.update({ effects: StateEffect.appendConfig.of(smartCopyFilter(() => setting.on)) }).state;
    const filters = state.facet(EditorView.clipboardOutputFilter);
    return filters.reduce((text, filter) => filter(text, state), plainCopyText(state));
  }

  it.each([
    ['off: whole lines pass unchanged', false, '[price = 12\n]price * 3', 'price = 12\n'],
    ['on: whole lines carry their results', true, '[price = 12\n]price * 3', 'price = 12 # →12\n'],
    ['on: a cursor copies its line with its result', true, 'pri|ce = 12\nprice * 3', 'price = 12 # →12'],
    ['on: a partial selection keeps the editor text', true, 'p[rice] = 12', 'rice'],
    ['on: two cursors keep the editor text', true, 'p|rice = 12\np|rice * 3', 'price = 12\nprice * 3'],
  ])('%s', (_name, on, marked, expected) => {
    expect(filtered(marked, { on })).toBe(expected);
  });
});
