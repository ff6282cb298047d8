import { describe, expect, it } from 'vitest';
import { clampResultGutterWidth, findLineResult, lineDisplayText, storedResultGutterWidth } from '../../src/editor/resultColumn';
import type { NotebookEvaluation } from '../../src/notebook/evaluation';
import { line } from './lineResultFixture';

describe('lineDisplayText', () => {
  it.each([
    ['a message before a result', { message: 'x', resultText: '5' }, 'x'],
    ['a result alone', { resultText: '5' }, '5'],
    ['an empty message gives way to the result', { message: '', resultText: '5' }, '5'],
    ['neither', {}, ''],
    ['an empty result', { resultText: '' }, ''],
  ])('%s', (_name, fields, expected) => {
    expect(lineDisplayText(line(1, fields))).toBe(expected);
  });
});

describe('findLineResult', () => {
  const a = line(1, { resultText: 'a' });
  const b = line(2, { resultText: 'b' });
  const c = line(3, { resultText: 'c' });
  const repeatedFirst = line(2, { resultText: 'first 2' });
  const repeatedSecond = line(2, { resultText: 'second 2' });
  it.each([
    ['in order', [a, b, c], [1, 2, 3, 4, 0], ['a', 'b', 'c', null, null]],
    ['out of order', [c, a, b], [1, 2, 3], ['a', 'b', 'c']],
    ['a repeated number gives its first entry', [a, repeatedFirst, repeatedSecond], [2, 3], ['first 2', null]],
    ['fewer lines than the document', [a], [1, 2], ['a', null]],
    ['gaps in the numbers', [a, c], [1, 2, 3], ['a', null, 'c']],
    ['no lines', [], [1], [null]],
    ['a fractional number', [a, b], [1.5], [null]],
  ])('%s', (_name, lines, numbers, expected) => {
    const evaluation: NotebookEvaluation = { lines };
    expect(numbers.map((n) => findLineResult(evaluation, n)?.resultText ?? null)).toEqual(expected);
  });

  it('does not throw for a reply without a line list', () => {
    expect(findLineResult({} as NotebookEvaluation, 1)).toBeNull();
  });
});

describe('the column width', () => {
  it.each([
    [200, 200],
    [200.5, 201],
    [124.4, 125],
    [10, 125],
    [480.4, 480],
    [900, 480],
  ])('clamps %s to %s', (width, expected) => {
    expect(clampResultGutterWidth(width)).toBe(expected);
  });

  it.each([
    ['1000', 480],
    ['50', 125],
    ['200.7', 200],
    ['300px', 300],
    ['-20', 125],
    ['abc', null],
    ['', null],
    ['px300', null],
    [null, null],
  ])('reads the stored text %j as %s', (text, expected) => {
    expect(storedResultGutterWidth(text)).toBe(expected);
  });
});
