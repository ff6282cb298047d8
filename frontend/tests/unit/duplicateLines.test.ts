import { EditorSelection, EditorState } from '@codemirror/state';
import { history, undo } from '@codemirror/commands';
import { EditorView } from '@codemirror/view';
import { afterEach, describe, expect, it } from 'vitest';
import { duplicateLines } from '../../src/editor/duplicateLines';
import { parseMarkedSelection } from './markedSelection';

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

  // The text with its selection marked: [ and ] around a range, | for a cursor.
  function marked(state: EditorState): string {
    const marks: [number, string][] = [];
    for (const range of state.selection.ranges) {
      if (range.empty) marks.push([range.head, '|']);
      else marks.push([range.from, '['], [range.to, ']']);
    }
    let text = state.doc.toString();
    for (const [at, mark] of marks.sort((a, b) => b[0] - a[0])) text = text.slice(0, at) + mark + text.slice(at);
    return text;
  }

  it.each([
    ['every line a range touches', 'a[b\nc]d\nef', 'a[b\nc]d\nab\ncd\nef'],
    ['a range ending at a line start takes that line too', '[ab\n]cd', '[ab\n]cd\nab\ncd'],
    ['ranges on different lines each get their copy', 'a|b\nc|d\nef', 'a|b\nab\nc|d\ncd\nef'],
    ['an empty document', '|', '|\n'],
  ])('copies %s', (_name, before, after) => {
    const { doc, selection } = parseMarkedSelection(before);
    expect(marked(run(doc, selection).state)).toBe(after);
  });
});
