import { EditorSelection, EditorState } from '@codemirror/state';
import { history, undo } from '@codemirror/commands';
import { EditorView } from '@codemirror/view';
import { afterEach, describe, expect, it } from 'vitest';
import { duplicateLines } from '../../src/editor/duplicateLines';

let view: EditorView | null = null;
afterEach(() => {
  view?.destroy();
  view = null;
});

function run(doc: string, selection: EditorSelection): EditorView {
  view = new EditorView({
    state: EditorState.create({ doc, selection, extensions: [history(), EditorState.allowMultipleSelections.of(true)] }),
  });
  expect(duplicateLines(view)).toBe(true);
  return view;
}

describe('duplicateLines', () => {
  it.each<[string, string, EditorSelection, string, Array<[number, number]>]>([
    ['a middle line', 'a\nb\nc', EditorSelection.single(2), 'a\nb\nb\nc', [[2, 2]]],
    ['the last line without a line break', 'a\nb', EditorSelection.single(3), 'a\nb\nb', [[3, 3]]],
    ['a selection over two lines', 'a\nb\nc', EditorSelection.single(0, 3), 'a\nb\na\nb\nc', [[0, 3]]],
    ['the last, empty line', 'a\n', EditorSelection.single(2), 'a\n\n', [[2, 2]]],
    [
      'two cursors on the same line',
      'x\ny',
      EditorSelection.create([EditorSelection.cursor(0), EditorSelection.cursor(1)]),
      'x\nx\nx\ny',
      [[0, 0], [1, 1]],
    ],
  ])('copies %s below it and keeps the selection on the original', (_name, doc, selection, expected, ranges) => {
    const { state } = run(doc, selection);
    expect(state.doc.toString()).toBe(expected);
    expect(state.selection.ranges.map((range) => [range.anchor, range.head])).toEqual(ranges);
  });

  it('is one step of the undo history', () => {
    const editor = run('x\ny', EditorSelection.create([EditorSelection.cursor(0), EditorSelection.cursor(1)]));
    undo(editor);
    expect(editor.state.doc.toString()).toBe('x\ny');
  });
});
