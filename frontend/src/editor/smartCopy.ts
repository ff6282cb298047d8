import type { EditorState, SelectionRange } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import type { NotebookEvaluation } from '../notebook/evaluation';
import { writeClipboardText } from '../shared/clipboard';
import { findLineResult, isErrorLine, lineDisplayText, notebookResultsField } from './resultColumn';

/** One line of a selection that covers whole lines. */
export interface WholeLine {
  /** 1-based. */
  lineNumber: number;
  /** The line's text without its line break. */
  baseText: string;
  /** The selection also covers the line break after the line. */
  trailingLineBreak: boolean;
}

const lineBreak = '\n';
const suffixMark = ' # →';

/** The editor's own copy text: the selected ranges, or the cursors' lines when nothing is selected. */
export function plainCopyText(state: EditorState): string {
  const ranges = state.selection.ranges;
  if (ranges.some((range) => !range.empty)) {
    return ranges.filter((range) => !range.empty).map((range) => state.sliceDoc(range.from, range.to)).join(lineBreak);
  }
  const texts: string[] = [];
  let lastLine = -1;
  for (const range of ranges) {
    const line = state.doc.lineAt(range.from);
    if (line.number > lastLine) texts.push(line.text);
    lastLine = line.number;
  }
  return texts.join(lineBreak);
}

/**
 * The lines of a range that starts at a line start and ends at a line end or
 * just after a line break; none for any other range.
 */
export function wholeLinesOfSelection(state: EditorState, range: SelectionRange): WholeLine[] | null {
  const { doc } = state;
  if (range.empty) return null;
  let line = doc.lineAt(range.from);
  if (line.from !== range.from) return null;
  const lines: WholeLine[] = [];
  for (;;) {
    if (range.to < line.to) return null;
    if (range.to === line.to) {
      lines.push({ lineNumber: line.number, baseText: line.text, trailingLineBreak: false });
      return lines;
    }
    if (line.number === doc.lines) return null;
    lines.push({ lineNumber: line.number, baseText: line.text, trailingLineBreak: true });
    if (range.to === line.to + 1) return lines;
    line = doc.line(line.number + 1);
  }
}

/** " # →" and the line's result-column text; empty for a line without result or error. */
export function smartCopySuffix(evaluation: NotebookEvaluation, lineNumber: number): string {
  const line = findLineResult(evaluation, lineNumber);
  if (!line) return '';
  const shown = lineDisplayText(line);
  if (shown === '' && !isErrorLine(line)) return '';
  return suffixMark + shown;
}

/** The copied lines with their results, or none when the selection does not qualify. */
export function smartCopyText(state: EditorState): string | null {
  const { selection } = state;
  if (selection.ranges.length > 1) return null;
  const evaluation = state.field(notebookResultsField, false) ?? null;
  const main = selection.main;
  if (main.empty) {
    const line = state.doc.lineAt(main.head);
    return line.text + (evaluation ? smartCopySuffix(evaluation, line.number) : '');
  }
  const lines = wholeLinesOfSelection(state, main);
  if (!lines) return null;
  let text = '';
  for (const line of lines) {
    text += line.baseText + (evaluation ? smartCopySuffix(evaluation, line.lineNumber) : '');
    if (line.trailingLineBreak) text += lineBreak;
  }
  return text;
}

/** What the menus' last item copies: the kind of copy that ordinary copy does not. */
export function otherKindCopyText(state: EditorState, smartCopyAsDefault: boolean): string {
  if (smartCopyAsDefault) return plainCopyText(state);
  return smartCopyText(state) ?? plainCopyText(state);
}

/** The menus' text for that item. */
export function otherKindCopyLabel(smartCopyAsDefault: boolean): string {
  return smartCopyAsDefault ? 'Copy without result' : 'Copy with result';
}

/** Copies by the other kind and gives the editor its focus back. */
export function copyOtherKind(state: EditorState, smartCopyAsDefault: boolean, focusEditor: () => void): void {
  writeClipboardText(otherKindCopyText(state, smartCopyAsDefault));
  focusEditor();
}

/**
 * Copy, cut and drag carry results while `smartCopyAsDefault` is on; a
 * selection that does not qualify keeps the editor's own text.
 */
export function smartCopyFilter(smartCopyAsDefault: () => boolean) {
  return EditorView.clipboardOutputFilter.of((text, state) => {
    if (!smartCopyAsDefault()) return text;
    return smartCopyText(state) ?? text;
  });
}
