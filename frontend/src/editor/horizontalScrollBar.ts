import type { EditorView } from '@codemirror/view';

export interface HorizontalScrollBar {
  /** Syncs the bar with the scroller at the next animation frame. */
  scheduleSync(): void;
  /** Whether the bar is shown (it takes its height from the scroller). */
  readonly shown: boolean;
  /** Shows or hides the bar ahead of the next sync, which decides again. */
  setShown(shown: boolean): void;
  /**
   * Scrolls sideways, at the editor's next measure, so that the main cursor
   * stands in view: the editor scrolls only the way its scroller overflows.
   */
  revealCursor(): void;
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

// Room kept between a revealed cursor and the edge it was brought in from.
const cursorMargin = 8;

/**
 * The horizontal offset that shows a cursor at `cursorX` inside the visible
 * band from `viewLeft` to `viewRight` (window coordinates at `offset`), moved
 * as little as it can be; never below 0.
 */
export function offsetShowingCursor(offset: number, cursorX: number, viewLeft: number, viewRight: number): number {
  if (cursorX < viewLeft + cursorMargin) return Math.max(0, offset - (viewLeft + cursorMargin - cursorX));
  if (cursorX > viewRight - cursorMargin) return offset + (cursorX - (viewRight - cursorMargin));
  return offset;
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
    bar.style.display = '';
    const offset = Math.min(Math.max(scroller.scrollLeft, 0), overflow);
    scroller.scrollLeft = offset;
    bar.scrollLeft = offset;
  };

  // Read after the editor's own layout; the band starts right of the gutters, which stay in place.
  const revealRequest = {
    key: 'revealCursorSideways',
    read: () => {
      const cursor = view.coordsAtPos(view.state.selection.main.head);
      if (!cursor) return null;
      const box = scroller.getBoundingClientRect();
      const gutters = view.dom.querySelector('.cm-gutters');
      const viewLeft = gutters ? gutters.getBoundingClientRect().right : box.left;
      return offsetShowingCursor(scroller.scrollLeft, cursor.left, viewLeft, box.left + scroller.clientWidth);
    },
    write: (offset: number | null) => {
      if (offset === null || offset === scroller.scrollLeft) return;
      scroller.scrollLeft = offset;
      bar.scrollLeft = scroller.scrollLeft;
    },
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
    revealCursor() {
      view.requestMeasure(revealRequest);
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
