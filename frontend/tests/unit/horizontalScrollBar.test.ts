import { describe, expect, it } from 'vitest';
import { horizontalWheelDistance } from '../../src/editor/horizontalScrollBar';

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
