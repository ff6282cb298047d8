import { describe, expect, it } from 'vitest';
import { readNotebookEvaluation } from '../../src/notebook/readNotebookEvaluation';

// A line as the host writes it, keys in their order.
function line(id: number, names: string[], extra: Partial<Record<string, unknown>> = {}) {
  return {
    id,
    lineNumber: id + 1,
    source: `x${id} = ${id}`,
    kind: { type: 'assignment', name: `x${id}` },
    resultText: String(id),
    message: null,
    availableVariables: names,
    ...extra,
  };
}

const sameAsJsonParse = (text: string) => {
  const read = readNotebookEvaluation(text);
  // Equal values with the keys in the same order.
  expect(JSON.stringify(read)).toBe(JSON.stringify(JSON.parse(text)));
  expect(read).toEqual(JSON.parse(text));
  return read;
};

describe('readNotebookEvaluation', () => {
  it('gives what JSON.parse gives for the texts the host writes', () => {
    const cases: unknown[] = [
      { lines: [] },
      { lines: [line(0, [])] },
      { lines: [line(0, []), line(1, ['x0']), line(2, ['x0', 'x1']), line(3, ['x0', 'x1'])] },
      // Texts that hold the key, brackets, quotes, escapes and non-ASCII in every string.
      {
        lines: [
          line(0, ['a]', 'b"c', 'd\\', '€', '\u0001'], { source: ',"availableVariables":["no"]}', message: 'e\\"]' }),
          line(1, ['a]', 'b"c', 'd\\', '€', '\u0001'], { kind: { type: 'comment' }, resultText: null }),
          line(2, ['a]', 'b"c', 'd\\', '€', '\u0001', '\ud83d\ude00']),
        ],
      },
    ];
    for (const reply of cases) {
      const text = JSON.stringify(reply);
      sameAsJsonParse(text);
      // As the host carries a text with a few characters past ASCII: escaped.
      sameAsJsonParse(text.replace(/[^\x00-\x7f]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`));
    }
  });

  it('shares one array between lines whose lists are equal and parses each other list apart', () => {
    const read = sameAsJsonParse(
      JSON.stringify({ lines: [line(0, ['a']), line(1, ['a']), line(2, ['a', 'b']), line(3, ['a', 'b']), line(4, ['a'])] }),
    );
    const lists = read.lines.map((l) => l.availableVariables);
    expect(lists[1]).toBe(lists[0]);
    expect(lists[3]).toBe(lists[2]);
    expect(lists[2]).not.toBe(lists[1]);
    expect(lists[4]).not.toBe(lists[0]);
    expect(lists[4]).toEqual(['a']);
  });

  it('reads any other JSON text as JSON.parse does, and fails where it fails', () => {
    const texts = [
      '{ "lines": [] }',
      JSON.stringify({ lines: [line(0, ['a'])] }, null, 1),
      JSON.stringify({ lines: [line(0, ['a'], { after: 1 })] }),
      JSON.stringify({ lines: [{ ...line(0, ['a']), availableVariables: [['nested']] }] }),
      JSON.stringify({ lines: [{ ...line(0, ['a']), availableVariables: [{ a: [1] }] }] }),
      JSON.stringify({ lines: [line(0, ['a'])], more: true }),
      JSON.stringify({ other: 1 }),
      '{"lines":[{"availableVariables":["a"],"id":0,"availableVariables":["b"]}]}',
      '{"lines":[{"id":0,"availableVariables":["a"]}] }',
      '[1, 2]',
      'null',
    ];
    for (const text of texts) sameAsJsonParse(text);
    for (const text of ['', '{"lines":[', '{"lines":[{"id":0,"availableVariables":["a"]}', '{"lines":[]}x']) {
      expect(() => readNotebookEvaluation(text)).toThrow(SyntaxError);
    }
  });

  it("reads the page's reply: each line's code gives its kind and which texts follow", () => {
    // empty 0, comment 4, expression 8 (+1 a result), assignment 12 (+1), error 16 (+2 a message); "C" is 19.
    const text = JSON.stringify({
      lineKinds: '04=9BC',
      lineTexts: ['2kg', '4', 'Missing )', '1', 'odd'],
      variableNames: ['a', 'b'],
      variableChanges: [1, 1, 1, 3, 2, 0, -2],
    });
    const read = readNotebookEvaluation(text).lines.map((line) => [
      line.lineNumber, line.kind.type, line.resultText, line.message, line.availableVariables,
    ]);
    expect(read).toEqual([
      [1, 'empty', null, null, []],
      [2, 'comment', null, null, ['b']],
      [3, 'assignment', '2kg', null, ['b']],
      [4, 'expression', '4', null, ['a']],
      [5, 'error', null, 'Missing )', ['a']],
      [6, 'error', '1', 'odd', ['a']],
    ]);
  });

  it("reads the page's texts joined in one string, empty texts in their places", () => {
    const reply = { lineKinds: '999C', lineTexts: '1\n\n2 "kg"\n\nodd', variableNames: [], variableChanges: [] };
    const read = readNotebookEvaluation(JSON.stringify(reply)).lines.map((line) => [line.resultText, line.message]);
    expect(read).toEqual([['1', null], ['', null], ['2 "kg"', null], ['', 'odd']]);
    for (const lineTexts of ['1\n2', '1\n2\n3\n4\n5\n6']) {
      expect(readNotebookEvaluation(JSON.stringify({ ...reply, lineTexts })).lines).toBeUndefined();
    }
  });

  it('reads no lines from a page reply that is not what the host writes', () => {
    const reply = { lineKinds: '99', lineTexts: ['1', '2'], variableNames: [], variableChanges: [] };
    const broken = [
      { ...reply, lineKinds: '9D' }, // a code past the last kind
      { ...reply, lineKinds: '9/' }, // below the first
      { ...reply, lineTexts: ['1'] }, // a text missing
      { ...reply, lineTexts: ['1', '2', '3'] }, // one left over
      { ...reply, lineTexts: ['1', 2] }, // not a text
      { ...reply, variableChanges: [0, 1, 5] }, // no such name
    ];
    expect(readNotebookEvaluation(JSON.stringify(reply)).lines).toHaveLength(2);
    for (const text of broken) expect(readNotebookEvaluation(JSON.stringify(text)).lines).toBeUndefined();
  });
});
