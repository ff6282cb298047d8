import { EditorView, ViewPlugin, type ViewUpdate } from '@codemirror/view';
import { readStored, writeStored } from '../storage/pageStorage';

export const resultGutterWidthKey = 'quillsum.notebookResultGutterWidthPx';
export const resultGutterWidthProperty = '--notebook-result-gutter-width';
export const minResultGutterWidth = 125;
export const maxResultGutterWidth = 480;
export const resizeHandleClass = 'cm-notebook-result-gutter-resize';
const gutterClass = 'cm-notebook-result-gutter';
const hostClass = 'cm-notebook-host';

/** A width rounded to whole pixels and held between the column's bounds. */
export function clampResultGutterWidth(width: number): number {
  return Math.min(maxResultGutterWidth, Math.max(minResultGutterWidth, Math.round(width)));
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
export const resultGutterResizePlugin = ViewPlugin.fromClass(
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
      const width = storedResultGutterWidth(readStored(resultGutterWidthKey));
      if (width !== null) host.style.setProperty(resultGutterWidthProperty, `${width}px`);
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
        host.style.setProperty(resultGutterWidthProperty, `${width}px`);
        this.#view.requestMeasure();
      };
      const onEnd = () => {
        end();
        const width = Number.parseInt(getComputedStyle(host).getPropertyValue(resultGutterWidthProperty).trim(), 10);
        // A refused write keeps the width for this run only.
        if (Number.isFinite(width)) writeStored(resultGutterWidthKey, String(clampResultGutterWidth(width)));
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
