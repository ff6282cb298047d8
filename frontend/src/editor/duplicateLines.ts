import type { ChangeSpec } from '@codemirror/state';
import type { Command } from '@codemirror/view';

/** Copies the lines of every selection range below them, in one transaction; the selection stays. */
export const duplicateLines: Command = (view) => {
  const { state } = view;
  const changes: ChangeSpec[] = [];
  for (const range of state.selection.ranges) {
    const first = state.doc.lineAt(range.from);
    const last = state.doc.lineAt(range.to);
    const text = state.sliceDoc(first.from, last.to);
    if (last.number === state.doc.lines) changes.push({ from: last.to, insert: `\n${text}` });
    else changes.push({ from: last.to + 1, insert: `${text}\n` });
  }
  // Inserted after the lines, the copy goes below them and the selection maps onto the originals.
  view.dispatch(state.update({ changes, scrollIntoView: true, userEvent: 'input.copyline' }));
  return true;
};
