import type { Extension } from '@codemirror/state';
import { EditorView, gutter, GutterMarker, type BlockInfo } from '@codemirror/view';
import { writeClipboardText } from '../shared/clipboard';
import { findLineResult, isErrorLine, lineDisplayText } from './lineResults';
import { notebookResultsField } from './notebookResults';
import { resultGutterResizePlugin, resizeHandleClass } from './resultGutterResize';

export const resultGutterClass = 'cm-notebook-result-gutter';
const errorRowClass = 'cm-notebookResultGutterRow--error';

/** One line's entry in the result column. */
export class ResultGutterMarker extends GutterMarker {
  override readonly elementClass: string;

  constructor(
    readonly text: string,
    readonly isError: boolean,
  ) {
    super();
    this.elementClass = isError ? errorRowClass : '';
  }

  override eq(other: GutterMarker): boolean {
    return other instanceof ResultGutterMarker && other.text === this.text && other.isError === this.isError;
  }

  override toDOM(): Node {
    const cell = document.createElement('span');
    cell.className = 'cm-notebookResultGutterCell';
    cell.textContent = this.text === '' ? '\u00a0' : this.text;
    if (this.text !== '') cell.title = this.text;
    return cell;
  }
}

// Sizes nothing (the stylesheet fixes the width) but gives the column its text metrics.
class SpacerMarker extends GutterMarker {
  override toDOM(): Node {
    return document.createTextNode('0.000');
  }
}
const spacer = new SpacerMarker();

/** The marker of a document line (1-based), or none. */
export function resultMarkerForLine(view: EditorView, lineNumber: number): ResultGutterMarker | null {
  const evaluation = view.state.field(notebookResultsField, false);
  if (!evaluation) return null;
  const line = findLineResult(evaluation, lineNumber);
  if (!line) return null;
  const text = lineDisplayText(line);
  const isError = isErrorLine(line);
  if (text === '' && !isError) return null;
  return new ResultGutterMarker(text, isError);
}

function copyRowText(view: EditorView, block: BlockInfo, event: Event): boolean {
  if (event.target instanceof Element && event.target.closest(`.${resizeHandleClass}`)) return false;
  const evaluation = view.state.field(notebookResultsField, false);
  if (!evaluation) return false;
  const line = findLineResult(evaluation, view.state.doc.lineAt(block.from).number);
  const text = line ? lineDisplayText(line) : '';
  if (text === '') return false;
  writeClipboardText(text);
  return true;
}

const resultColumn = gutter({
  class: resultGutterClass,
  // Every visible line keeps its own row, so a row is redrawn only when its own marker changes.
  renderEmptyElements: true,
  lineMarker: (view, block) => resultMarkerForLine(view, view.state.doc.lineAt(block.from).number),
  lineMarkerChange: (update) =>
    update.state.field(notebookResultsField, false) !== update.startState.field(notebookResultsField, false),
  initialSpacer: () => spacer,
  domEventHandlers: { dblclick: copyRowText },
});

/** The result column beside the line numbers, with the evaluation it shows and its width handling. */
export function notebookResultGutter(): Extension {
  return [notebookResultsField, resultColumn, resultGutterResizePlugin];
}
