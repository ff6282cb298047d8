import { StateEffect, StateField, type Extension } from '@codemirror/state';
import { EditorView, gutter, GutterMarker, ViewPlugin, type BlockInfo, type ViewUpdate } from '@codemirror/view';
import type { LineResult, NotebookEvaluation } from '../notebook/evaluation';
import { writeClipboardText } from '../shared/clipboard';
import { readStored, writeStored } from '../storage/pageStorage';

const gutterClass = 'cm-notebook-result-gutter';
const cellClass = 'cm-notebookResultGutterCell';
const errorRowClass = 'cm-notebookResultGutterRow--error';
const resizeHandleClass = 'cm-notebook-result-gutter-resize';
// The element the editor is placed in; the column's width is a property of it.
const hostClass = 'cm-notebook-host';
const widthProperty = '--notebook-result-gutter-width';
const widthKey = 'quillsum.notebookResultGutterWidthPx';
const minWidth = 125;
const maxWidth = 480;

/** Carried with every accepted outcome; none empties the column. */
export const setNotebookResultsEffect = StateEffect.define<NotebookEvaluation | null>();

// Never mapped through edits: its lines are looked up by line number when read.
export const notebookResultsField = StateField.define<NotebookEvaluation | null>({
  create: () => null,
  update(value, transaction) {
    for (const effect of transaction.effects) {
      if (effect.is(setNotebookResultsEffect)) return effect.value;
    }
    return value;
  },
});

/** What the result column shows for a line: its message, else its result, else nothing. */
export function lineDisplayText(line: LineResult): string {
  if (typeof line.message === 'string' && line.message !== '') return line.message;
  if (typeof line.resultText === 'string' && line.resultText !== '') return line.resultText;
  return '';
}

export function isErrorLine(line: LineResult): boolean {
  return line.kind?.type === 'error';
}

// The first entry for each line number, built once per evaluation: the column
// asks for every visible row, and a scan per row would be quadratic.
const firstEntries = new WeakMap<NotebookEvaluation, Map<number, LineResult> | LineResult[]>();

function firstEntryIndex(evaluation: NotebookEvaluation): Map<number, LineResult> | LineResult[] {
  let index = firstEntries.get(evaluation);
  if (index !== undefined) return index;
  const lines = Array.isArray(evaluation.lines) ? evaluation.lines : [];
  // A reply in document order (the usual case) is its own index.
  let inOrder = true;
  for (let i = 0; i < lines.length; i += 1) {
    if (lines[i]?.lineNumber !== i + 1) {
      inOrder = false;
      break;
    }
  }
  if (inOrder) {
    index = lines;
  } else {
    const byNumber = new Map<number, LineResult>();
    for (const line of lines) {
      if (line && !byNumber.has(line.lineNumber)) byNumber.set(line.lineNumber, line);
    }
    index = byNumber;
  }
  firstEntries.set(evaluation, index);
  return index;
}

/** The first entry of the evaluation's lines whose line number is n, or none. */
export function findLineResult(evaluation: NotebookEvaluation, n: number): LineResult | null {
  const index = firstEntryIndex(evaluation);
  if (Array.isArray(index)) return Number.isInteger(n) && n >= 1 && n <= index.length ? index[n - 1] : null;
  return index.get(n) ?? null;
}

/** One line's entry in the result column. */
class ResultGutterMarker extends GutterMarker {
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
    cell.className = cellClass;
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
function resultMarkerForLine(view: EditorView, lineNumber: number): ResultGutterMarker | null {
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

const resultGutter = gutter({
  class: gutterClass,
  // Every visible line keeps its own row, so a row is redrawn only when its own marker changes.
  renderEmptyElements: true,
  lineMarker: (view, block) => resultMarkerForLine(view, view.state.doc.lineAt(block.from).number),
  lineMarkerChange: (update) =>
    update.state.field(notebookResultsField, false) !== update.startState.field(notebookResultsField, false),
  initialSpacer: () => spacer,
  domEventHandlers: { dblclick: copyRowText },
});

/** A width rounded to whole pixels and held between the column's bounds. */
export function clampResultGutterWidth(width: number): number {
  return Math.min(maxWidth, Math.max(minWidth, Math.round(width)));
}

/** The stored width text as a clamped width, or none when it holds no leading number. */
export function storedResultGutterWidth(text: string | null): number | null {
  if (text === null) return null;
  const width = Number.parseInt(text, 10);
  return Number.isFinite(width) ? clampResultGutterWidth(width) : null;
}

function notebookHost(view: EditorView): HTMLElement | null {
  const parent = view.dom.parentElement;
  return parent?.classList.contains(hostClass) ? parent : null;
}

/** Sets the column's width on the host and keeps its resize handle attached to the gutter. */
const resultGutterResizePlugin = ViewPlugin.fromClass(
  class {
    #view: EditorView;
    #handle: HTMLElement | null = null;
    #endDrag: (() => void) | null = null;

    constructor(view: EditorView) {
      this.#view = view;
      this.#applyStoredWidth();
      this.#attachResizeHandle();
    }

    update(update: ViewUpdate): void {
      // A gutter drawn anew needs its handle back; rows added below it push it off the end.
      if (update.geometryChanged || update.docChanged || update.viewportChanged) this.#attachResizeHandle();
    }

    destroy(): void {
      this.#endDrag?.();
      this.#handle?.removeEventListener('pointerdown', this.#onPointerDown);
      this.#handle = null;
    }

    #applyStoredWidth(): void {
      const host = notebookHost(this.#view);
      if (!host) return;
      const width = storedResultGutterWidth(readStored(widthKey));
      if (width !== null) host.style.setProperty(widthProperty, `${width}px`);
    }

    #attachResizeHandle(): void {
      const gutterElement = this.#view.dom.querySelector<HTMLElement>(`.${gutterClass}`);
      if (!gutterElement || !notebookHost(this.#view)) return;
      const existing = gutterElement.querySelector(`:scope > .${resizeHandleClass}`);
      if (existing) {
        if (gutterElement.lastElementChild !== existing) gutterElement.append(existing);
        return;
      }
      this.#handle?.removeEventListener('pointerdown', this.#onPointerDown);
      const handle = document.createElement('div');
      handle.className = resizeHandleClass;
      handle.setAttribute('aria-hidden', 'true');
      handle.addEventListener('pointerdown', this.#onPointerDown);
      gutterElement.append(handle);
      this.#handle = handle;
    }

    #onPointerDown = (event: PointerEvent): void => {
      if (event.button !== 0) return;
      const handle = event.currentTarget as HTMLElement;
      const gutterElement = handle.parentElement;
      const host = notebookHost(this.#view);
      if (!gutterElement || !host) return;
      event.preventDefault();
      this.#endDrag?.();
      const startX = event.clientX;
      const startWidth = gutterElement.getBoundingClientRect().width;
      const pointerId = event.pointerId;
      try {
        handle.setPointerCapture(pointerId);
      } catch {
        // A pointer that is already gone cannot be captured; the drag still follows moves.
      }
      const onMove = (move: PointerEvent) => {
        const width = clampResultGutterWidth(startWidth + (move.clientX - startX));
        host.style.setProperty(widthProperty, `${width}px`);
        this.#view.requestMeasure();
      };
      const onEnd = () => {
        end();
        const width = Number.parseInt(getComputedStyle(host).getPropertyValue(widthProperty).trim(), 10);
        // A refused write keeps the width for this run only.
        if (Number.isFinite(width)) writeStored(widthKey, String(clampResultGutterWidth(width)));
        this.#view.requestMeasure();
      };
      const end = () => {
        if (handle.hasPointerCapture?.(pointerId)) handle.releasePointerCapture(pointerId);
        handle.removeEventListener('pointermove', onMove);
        handle.removeEventListener('pointerup', onEnd);
        handle.removeEventListener('pointercancel', onEnd);
        this.#endDrag = null;
      };
      handle.addEventListener('pointermove', onMove);
      handle.addEventListener('pointerup', onEnd);
      handle.addEventListener('pointercancel', onEnd);
      this.#endDrag = end;
    };
  },
);

/** What a screen reader hears of a result row: its line, whether it failed, and its text. */
export function resultRowLabel(lineNumber: number, text: string, isError: boolean): string {
  const head = isError ? `Line ${lineNumber}, error` : `Line ${lineNumber}`;
  return text === '' ? head : `${head}: ${text}`;
}

interface ReaderRow {
  row: HTMLElement;
  label: string | null;
}

// The result rows on screen, each with the label of the line it stands beside.
function readResultRows(view: EditorView): ReaderRow[] {
  const column = view.dom.querySelector<HTMLElement>(`.${gutterClass}`);
  const evaluation = view.state.field(notebookResultsField, false);
  if (!column) return [];
  const rows: ReaderRow[] = [];
  for (const row of column.querySelectorAll<HTMLElement>(':scope > .cm-gutterElement')) {
    const cell = row.querySelector(`.${cellClass}`);
    const box = row.getBoundingClientRect();
    if (!cell || !evaluation || box.height === 0) {
      rows.push({ row, label: null });
      continue;
    }
    const block = view.lineBlockAtHeight(box.top + box.height / 2 - view.documentTop);
    const lineNumber = view.state.doc.lineAt(block.from).number;
    const line = findLineResult(evaluation, lineNumber);
    rows.push({ row, label: line ? resultRowLabel(lineNumber, lineDisplayText(line), isErrorLine(line)) : null });
  }
  return rows;
}

function writeResultRows(view: EditorView, rows: readonly ReaderRow[]): void {
  const gutters = view.dom.querySelector<HTMLElement>('.cm-gutters');
  if (!gutters) return;
  gutters.removeAttribute('aria-hidden');
  for (const other of gutters.querySelectorAll<HTMLElement>(`:scope > .cm-gutter:not(.${gutterClass})`)) {
    other.setAttribute('aria-hidden', 'true');
  }
  for (const { row, label } of rows) {
    if (label === null) {
      row.setAttribute('aria-hidden', 'true');
      row.removeAttribute('role');
      row.removeAttribute('aria-label');
    } else {
      row.removeAttribute('aria-hidden');
      row.setAttribute('role', 'note');
      row.setAttribute('aria-label', label);
    }
  }
}

// The editor hides its gutters from assistive technology, and with them the
// one thing the notebook computes: the result column is shown to it again,
// each row named after the line it belongs to; the other gutters stay hidden.
const resultColumnReaderPlugin = ViewPlugin.fromClass(
  class {
    #view: EditorView;

    constructor(view: EditorView) {
      this.#view = view;
      this.#schedule();
    }

    update(update: ViewUpdate): void {
      const resultsChanged =
        update.state.field(notebookResultsField, false) !== update.startState.field(notebookResultsField, false);
      if (resultsChanged || update.docChanged || update.viewportChanged || update.geometryChanged) this.#schedule();
    }

    #schedule(): void {
      this.#view.requestMeasure({
        key: this,
        read: readResultRows,
        write: (rows, view) => writeResultRows(view, rows),
      });
    }
  },
);

// The editor clips its gutters; the resize handle reaches past this one's edge.
// Both classes, to outweigh the editor's own rule for every gutter.
const resultColumnTheme = EditorView.baseTheme({
  [`.cm-gutter.${gutterClass}`]: { overflow: 'visible' },
});

/** The result column beside the line numbers, with the evaluation it shows and its width handling. */
export function notebookResultGutter(): Extension {
  return [notebookResultsField, resultGutter, resultGutterResizePlugin, resultColumnReaderPlugin, resultColumnTheme];
}
