import { EditorView } from '@codemirror/view';

export interface HorizontalScrollBar {
  /** Syncs the bar with the scroller at the next animation frame. */
  scheduleSync(): void;
  /** Whether the bar is shown (it takes its height from the scroller). */
  readonly shown: boolean;
  /** Shows or hides the bar ahead of the next sync, which decides again. */
  setShown(shown: boolean): void;
  dispose(): void;
}

/** Horizontal overflow of a scroller, never negative. */
export function horizontalOverflow(scroller: HTMLElement): number {
  return Math.max(0, scroller.scrollWidth - scroller.clientWidth);
}

/**
 * The distance a wheel event should move the scroller sideways, or none when
 * the event is left to scroll as usual.
 */
export function horizontalWheelDistance(event: WheelEvent, overflow: number): number | null {
  if (overflow <= 0) return null;
  if (event.shiftKey) {
    // Some engines already turn a Shift-wheel into a horizontal delta.
    return event.deltaY !== 0 ? event.deltaY : event.deltaX;
  }
  if (Math.abs(event.deltaX) > Math.abs(event.deltaY)) return event.deltaX;
  return null;
}

/**
 * Replaces the scroller's own horizontal scroll bar with a separate bar below
 * the editor: lines never wrap, so long lines are reached through it.
 */
export function attachHorizontalScrollBar(
  view: EditorView,
  bar: HTMLElement,
  spacer: HTMLElement,
): HorizontalScrollBar {
  const scroller = view.scrollDOM;
  let frame: number | null = null;

  const sync = () => {
    spacer.style.width = `${scroller.scrollWidth}px`;
    const overflow = horizontalOverflow(scroller);
    if (overflow === 0) {
      bar.style.display = 'none';
      scroller.scrollLeft = 0;
      bar.scrollLeft = 0;
      return;
    }
    if (bar.style.display === 'none') showKeepingCursor();
    const offset = Math.min(Math.max(scroller.scrollLeft, 0), overflow);
    scroller.scrollLeft = offset;
    bar.scrollLeft = offset;
  };

  // The bar takes its height from the scroller: a cursor that stood in the
  // rows it now covers (after Ctrl+End reached a long line, say) is scrolled
  // back into view.
  const showKeepingCursor = () => {
    const head = view.state.selection.main.head;
    const before = view.coordsAtPos(head);
    const wasInView = before !== null && before.bottom <= scroller.getBoundingClientRect().bottom;
    bar.style.display = '';
    const after = view.coordsAtPos(head);
    if (wasInView && after !== null && after.bottom > scroller.getBoundingClientRect().bottom) {
      view.dispatch({ effects: EditorView.scrollIntoView(head, { y: 'nearest' }) });
    }
  };

  const scheduleSync = () => {
    if (frame !== null) return;
    frame = requestAnimationFrame(() => {
      frame = null;
      sync();
    });
  };

  const onScrollerScroll = () => {
    if (bar.scrollLeft !== scroller.scrollLeft) bar.scrollLeft = scroller.scrollLeft;
  };
  const onBarScroll = () => {
    if (scroller.scrollLeft !== bar.scrollLeft) scroller.scrollLeft = bar.scrollLeft;
  };
  const onWheel = (event: WheelEvent) => {
    const distance = horizontalWheelDistance(event, horizontalOverflow(scroller));
    if (distance === null) return;
    event.preventDefault();
    scroller.scrollLeft += distance;
  };

  const resizeObserver =
    typeof ResizeObserver === 'function'
      ? new ResizeObserver(() => sync())
      : null;

  // Hidden until the first sync finds overflow, so a short notebook never flashes it.
  bar.style.display = 'none';
  resizeObserver?.observe(scroller);
  // The editor widens its content for a long line in a measuring pass of its own, which
  // need not report a geometry change: the content's own size tells the bar.
  resizeObserver?.observe(view.contentDOM);
  scroller.addEventListener('scroll', onScrollerScroll, { passive: true });
  bar.addEventListener('scroll', onBarScroll, { passive: true });
  scroller.addEventListener('wheel', onWheel, { passive: false });
  scheduleSync();

  return {
    scheduleSync,
    get shown() {
      return bar.style.display !== 'none';
    },
    setShown(shown: boolean) {
      bar.style.display = shown ? '' : 'none';
    },
    dispose() {
      if (frame !== null) cancelAnimationFrame(frame);
      frame = null;
      resizeObserver?.disconnect();
      scroller.removeEventListener('scroll', onScrollerScroll);
      bar.removeEventListener('scroll', onBarScroll);
      scroller.removeEventListener('wheel', onWheel);
    },
  };
}
