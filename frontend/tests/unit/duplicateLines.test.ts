import { describe, expect, it } from 'vitest';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { history, undo } from '@codemirror/commands';
import { duplicateLines } from '../../src/editor/duplicateLines';
import { parseMarkedSelection } from './markedSelection';

function viewOf(marked: string): EditorView {
  const { doc, selection } = parseMarkedSelection(marked);
  return new EditorView({
    state: EditorState.create({ doc, selection, extensions: [EditorState.allowMultipleSelections.of(true), history()] }),
  });
}

function marked(view: EditorView): string {
  const { doc, selection } = view.state;
  const marks: [number, string][] = [];
  for (const range of selection.ranges) {
    if (range.empty) marks.push([range.head, '|']);
    else marks.push([range.from, '['], [range.to, ']']);
  }
  let text = doc.toString();
  for (const [at, mark] of marks.sort((a, b) => b[0] - a[0])) text = text.slice(0, at) + mark + text.slice(at);
  return text;
}

describe('duplicateLines', () => {
  it.each([
    ['a cursor line goes below itself', 'a|b\ncd', 'a|b\nab\ncd'],
    ['the last line without a final break gets a break and the copy', 'ab\nc|d', 'ab\nc|d\ncd'],
    ['the last, empty line after a final break', 'ab\n|', 'ab\n|\n'],
    ['every line a range touches', 'a[b\nc]d\nef', 'a[b\nc]d\nab\ncd\nef'],
    ['a range ending at a line start takes that line too', '[ab\n]cd', '[ab\n]cd\nab\ncd'],
    ['two cursors on one line duplicate it twice', 'a|b|\ncd', 'a|b|\nab\nab\ncd'],
    ['ranges on different lines each get their copy', 'a|b\nc|d\nef', 'a|b\nab\nc|d\ncd\nef'],
    ['an empty document', '|', '|\n'],
  ])('%s', (_name, before, after) => {
    const view = viewOf(before);
    expect(duplicateLines(view)).toBe(true);
    expect(marked(view)).toBe(after);
  });

  it('is one step of the undo history', () => {
    const view = viewOf('a|b|\ncd');
    duplicateLines(view);
    undo(view);
    expect(view.state.doc.toString()).toBe('ab\ncd');
  });
});
