import type { ChangeSpec } from '@codemirror/state';
import type { Command } from '@codemirror/view';

/**
 * Puts a copy of the lines of every selection range below them, all in one
 * transaction; the selection stays on the lines it covered.
 */
export const duplicateLines: Command = (view) => {
  const { state } = view;
  const { doc } = state;
  const changes: ChangeSpec[] = [];
  for (const range of state.selection.ranges) {
    const first = doc.lineAt(range.from);
    const last = doc.lineAt(range.to);
    const text = doc.sliceString(first.from, last.to);
    if (last.number === doc.lines) changes.push({ from: last.to, insert: state.lineBreak + text });
    else changes.push({ from: last.to + 1, insert: text + state.lineBreak });
  }
  // Mapped with the default side, each range stays in front of the copy inserted at its end.
  view.dispatch({ changes, scrollIntoView: true, userEvent: 'input.copyline' });
  return true;
};
