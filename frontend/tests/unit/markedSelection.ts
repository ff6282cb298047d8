import { EditorSelection } from '@codemirror/state';

/** Reads a text with its selection written into it: [ and ] around a range, | for a cursor. */
export function parseMarkedSelection(marked: string): { doc: string; selection: EditorSelection } {
  const ranges = [];
  let doc = '';
  let anchor = -1;
  for (const char of marked) {
    if (char === '|') ranges.push(EditorSelection.cursor(doc.length));
    else if (char === '[') anchor = doc.length;
    else if (char === ']') ranges.push(EditorSelection.range(anchor, doc.length));
    else doc += char;
  }
  return { doc, selection: EditorSelection.create(ranges.length ? ranges : [EditorSelection.cursor(0)]) };
}
