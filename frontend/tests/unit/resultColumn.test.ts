import { EditorState, Text } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import { errorMarkRanges, errorMarksField, setErrorMarksEffect, wholeWordOccurrences } from '../../src/editor/errorMarks';
import { findLineResult, lineDisplayText } from '../../src/editor/lineResults';
import { clampResultGutterWidth, storedResultGutterWidth } from '../../src/editor/resultGutterResize';
import type { LineKind, LineResult, NotebookEvaluation } from '../../src/notebook/evaluation';

function line(lineNumber: number, fields: Partial<LineResult> & { kind?: LineKind } = {}): LineResult {
  return {
    lineNumber,
    kind: { type: 'expression' },
    resultText: null,
    message: null,
    availableVariables: [],
    ...fields,
  };
}

describe('lineDisplayText', () => {
  it.each([
    ['a message before a result', { message: 'x', resultText: '5' }, 'x'],
    ['a result alone', { resultText: '5' }, '5'],
    ['an empty message gives way to the result', { message: '', resultText: '5' }, '5'],
    ['neither', {}, ''],
    ['an empty result', { resultText: '' }, ''],
  ])('%s', (_name, fields, expected) => {
    expect(lineDisplayText(line(1, fields))).toBe(expected);
  });
});

describe('findLineResult', () => {
  const a = line(1, { resultText: 'a' });
  const b = line(2, { resultText: 'b' });
  const c = line(3, { resultText: 'c' });
  const repeatedFirst = line(2, { resultText: 'first 2' });
  const repeatedSecond = line(2, { resultText: 'second 2' });
  it.each([
    ['in order', [a, b, c], [1, 2, 3, 4, 0], ['a', 'b', 'c', null, null]],
    ['out of order', [c, a, b], [1, 2, 3], ['a', 'b', 'c']],
    ['a repeated number gives its first entry', [a, repeatedFirst, repeatedSecond], [2, 3], ['first 2', null]],
    ['fewer lines than the document', [a], [1, 2], ['a', null]],
    ['gaps in the numbers', [a, c], [1, 2, 3], ['a', null, 'c']],
    ['no lines', [], [1], [null]],
    ['a fractional number', [a, b], [1.5], [null]],
  ])('%s', (_name, lines, numbers, expected) => {
    const evaluation: NotebookEvaluation = { lines };
    expect(numbers.map((n) => findLineResult(evaluation, n)?.resultText ?? null)).toEqual(expected);
  });

  it('does not throw for a reply without a line list', () => {
    expect(findLineResult({} as NotebookEvaluation, 1)).toBeNull();
  });
});

describe('the column width', () => {
  it.each([
    [200, 200],
    [200.5, 201],
    [124.4, 125],
    [10, 125],
    [480.4, 480],
    [900, 480],
  ])('clamps %s to %s', (width, expected) => {
    expect(clampResultGutterWidth(width)).toBe(expected);
  });

  it.each([
    ['1000', 480],
    ['50', 125],
    ['200.7', 200],
    ['300px', 300],
    ['-20', 125],
    ['abc', null],
    ['', null],
    ['px300', null],
    [null, null],
  ])('reads the stored text %j as %s', (text, expected) => {
    expect(storedResultGutterWidth(text)).toBe(expected);
  });
});

describe('error marks', () => {
  it.each([
    ['x + xy + x', 'x', [[0, 1], [9, 10]]],
    ['xx', 'x', []],
    ['_x x_ x', 'x', [[6, 7]]],
    ['price*price', 'price', [[0, 5], [6, 11]]],
    ['prices', 'price', []],
    ['€x', 'x', [[1, 2]]],
    ['', 'x', []],
  ])('marks the whole words in %j of %j', (text, word, expected) => {
    expect(wholeWordOccurrences(text, word).map((r) => [r.from, r.to])).toEqual(expected);
  });

  const doc = Text.of(['a = 1', 'x + xy + x', '10 / 0', 'y']);
  it.each([
    ['an unknown name', [line(2, { kind: { type: 'error' }, message: 'x' })], [[6, 7], [15, 16]]],
    ['a message that is not a bare name', [line(3, { kind: { type: 'error' }, message: 'Division by 0' })], []],
    ['a name on a line that is no error', [line(2, { kind: { type: 'expression' }, message: 'x' })], []],
    ['an empty message', [line(2, { kind: { type: 'error' }, message: '' })], []],
    ['a line beyond the document', [line(9, { kind: { type: 'error' }, message: 'y' })], []],
    ['line number 0', [line(0, { kind: { type: 'error' }, message: 'a' })], []],
    [
      'out of order and repeated',
      [line(4, { kind: { type: 'error' }, message: 'y' }), line(2, { kind: { type: 'error' }, message: 'x' }), line(4, { kind: { type: 'error' }, message: 'y' })],
      [[24, 25], [6, 7], [15, 16], [24, 25]],
    ],
  ])('%s', (_name, lines, expected) => {
    expect(errorMarkRanges(doc, { lines }).map((r) => [r.from, r.to])).toEqual(expected);
  });

  function marks(state: EditorState): Array<[number, number]> {
    const found: Array<[number, number]> = [];
    state.field(errorMarksField).between(0, state.doc.length, (from, to) => {
      found.push([from, to]);
    });
    return found;
  }

  it('follows edits, drops a mark whose text goes, and rebuilds from the next reply', () => {
    let state = EditorState.create({ doc: 'q = 2\nx + xy + x', extensions: errorMarksField });
    const reply: NotebookEvaluation = { lines: [line(1), line(2, { kind: { type: 'error' }, message: 'x' })] };
    state = state.update({ effects: setErrorMarksEffect.of(reply) }).state;
    expect(marks(state)).toEqual([[6, 7], [15, 16]]);

    state = state.update({ changes: { from: 0, insert: '# top\n' } }).state;
    expect(marks(state)).toEqual([[12, 13], [21, 22]]);

    state = state.update({ changes: { from: 12, to: 13 } }).state;
    expect(marks(state)).toEqual([[20, 21]]);

    state = state.update({ selection: { anchor: 3 } }).state;
    expect(marks(state)).toEqual([[20, 21]]);

    state = state.update({ effects: setErrorMarksEffect.of(null) }).state;
    expect(marks(state)).toEqual([]);
  });

  it('builds the marks against the text as it is when the reply arrives', () => {
    let state = EditorState.create({ doc: 'total', extensions: errorMarksField });
    state = state.update({ effects: setErrorMarksEffect.of({ lines: [line(1, { kind: { type: 'error' }, message: 'tot' })] }) }).state;
    expect(marks(state)).toEqual([]);
  });
});
