import { describe, expect, it } from 'vitest';
import { horizontalWheelDistance, offsetShowingCursor } from '../../src/editor/horizontalScrollBar';

function wheel(deltaX: number, deltaY: number, shiftKey = false): WheelEvent {
  return new WheelEvent('wheel', { deltaX, deltaY, shiftKey });
}

describe('horizontalWheelDistance', () => {
  it.each([
    ['a vertical wheel', wheel(0, 40), 100, null],
    ['a mostly vertical wheel', wheel(10, 40), 100, null],
    ['a mostly horizontal wheel', wheel(40, 10), 100, 40],
    ['a leftward wheel', wheel(-30, 5), 100, -30],
    ['a wheel with Shift held', wheel(0, 40, true), 100, 40],
    ['Shift with the vertical delta already turned sideways', wheel(40, 0, true), 100, 40],
    ['a horizontal wheel without overflow', wheel(40, 0), 0, null],
    ['Shift without overflow', wheel(0, 40, true), 0, null],
  ])('%s', (_name, event, overflow, expected) => {
    expect(horizontalWheelDistance(event, overflow)).toBe(expected);
  });
});

describe('offsetShowingCursor', () => {
  // The visible band runs from 100 to 500; the margin kept is 8 pixels.
  it.each([
    ['a cursor inside the band stays put', 40, 300, 40],
    ['a cursor past the right edge brings the band along, with the margin', 0, 2211, 1719],
    ['a cursor just inside the right margin moves it by the difference', 10, 495, 13],
    ['a cursor left of the band moves back to it', 900, 50, 842],
    ['a cursor far left stops at the start', 20, -400, 0],
    ['a cursor on the margin stays', 0, 108, 0],
  ])('%s', (_name, offset, cursorX, expected) => {
    expect(offsetShowingCursor(offset, cursorX, 100, 500)).toBe(expected);
  });
});
