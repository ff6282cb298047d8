import { EditorState, Text } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import { errorMarkRanges, errorMarksField, setErrorMarksEffect, wholeWordOccurrences } from '../../src/editor/errorMarks';
import type { NotebookEvaluation } from '../../src/notebook/evaluation';
import { line } from './lineResultFixture';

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
