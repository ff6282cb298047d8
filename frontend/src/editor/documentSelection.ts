import { EditorSelection } from '@codemirror/state';

/** One selection range as offsets into the text: where it was started and where it ends. */
export interface DocumentSelectionRange {
  anchor: number;
  head: number;
}

/** A document's selection as plain data, to be kept beside its text: its ranges and which one is the main one. */
export interface DocumentSelection {
  ranges: DocumentSelectionRange[];
  main: number;
}

export function documentSelection(selection: EditorSelection): DocumentSelection {
  return { ranges: selection.ranges.map(({ anchor, head }) => ({ anchor, head })), main: selection.mainIndex };
}

/** The editor's selection for a text of `length` characters; offsets past its end stand at its end. */
export function editorSelection(selection: DocumentSelection, length: number): EditorSelection {
  const at = (offset: number) => Math.min(offset, length);
  const ranges = selection.ranges.map(({ anchor, head }) => EditorSelection.range(at(anchor), at(head)));
  return EditorSelection.create(ranges, selection.main);
}

export function sameDocumentSelection(a: DocumentSelection | undefined, b: DocumentSelection | undefined): boolean {
  if (a === b) return true;
  if (!a || !b || a.main !== b.main || a.ranges.length !== b.ranges.length) return false;
  return a.ranges.every((range, index) => range.anchor === b.ranges[index].anchor && range.head === b.ranges[index].head);
}
