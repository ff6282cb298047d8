import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { LineResult } from '../../src/notebook/evaluation';
import { readNotebookEvaluation } from '../../src/notebook/readNotebookEvaluation';

// The page's reply against the full reply, both from the real command handler
// through the development driver (the dev build's, or QUILLSUM_INVOKE).
const root = resolve(__dirname, '../../..');
const driver = process.env.QUILLSUM_INVOKE ?? resolve(root, 'build/dev/src/tools/quillsum-invoke');

// The driver of a debug build, on a shared machine.
const driverTimeout = 60_000;

interface Call {
  document: string;
  activeLineIndex?: number;
}

/** Each call's full reply text and page reply text, in one run of the driver. */
function replies(calls: Call[]): { full: string; page: string }[] {
  const input = calls
    .flatMap((args) => [args, { ...args, compactReply: true }])
    .map((args) => JSON.stringify({ cmd: 'evaluate_notebook', args }))
    .join('\n');
  const run = spawnSync(driver, { input, encoding: 'utf8', maxBuffer: 1 << 30 });
  expect(run.status, run.stderr).toBe(0);
  const answers = run.stdout.split('\n').filter((line) => line !== '');
  expect(answers).toHaveLength(calls.length * 2);
  const body = (answer: string) => {
    expect(answer.startsWith('{"ok":')).toBe(true);
    return answer.slice(6, -1);
  };
  return calls.map((_, i) => ({ full: body(answers[2 * i]!), page: body(answers[2 * i + 1]!) }));
}

// What the page's code reads of a line: its number, its kind's type, its texts and its list.
const fields = (line: LineResult) => ({
  lineNumber: line.lineNumber,
  kind: line.kind.type,
  resultText: line.resultText,
  message: line.message,
  availableVariables: line.availableVariables,
});

function expectSameValues(calls: Call[]) {
  replies(calls).forEach(({ full, page }, i) => {
    const expected = JSON.parse(full) as { lines: LineResult[] };
    const read = readNotebookEvaluation(page);
    expect(read.lines.length, `call ${i}`).toBe(expected.lines.length);
    // Lines read in a shuffled order, and twice, so that no list depends on the one read before.
    const order = expected.lines.map((_, n) => n).sort((a, b) => ((a * 7919) % 101) - ((b * 7919) % 101));
    for (const n of [...order, ...order]) {
      expect(fields(read.lines[n]!), `call ${i}, line ${n}`).toStrictEqual(fields(expected.lines[n]!));
    }
  });
}

// The documents the engine's own tests evaluate: one string literal, C escapes and all.
function engineTestDocuments(): string[] {
  const documents: string[] = [];
  for (const file of ['tests/notebook/notebook_test.cpp', 'tests/notebook/running_names_test.cpp']) {
    const source = readFileSync(resolve(root, file), 'utf8');
    for (const match of source.matchAll(/evaluate_(?:document|notebook)\(\s*"((?:[^"\\]|\\.)*)"\s*,/g)) {
      const bytes: number[] = [];
      const literal = match[1]!;
      for (let at = 0; at < literal.length; at++) {
        const c = literal[at]!;
        if (c !== '\\') {
          bytes.push(...new TextEncoder().encode(c));
          continue;
        }
        const next = literal[++at]!;
        if (next === 'x') {
          const hex = /^[0-9a-fA-F]+/.exec(literal.slice(at + 1))![0];
          bytes.push(parseInt(hex, 16) & 0xff);
          at += hex.length;
        } else {
          bytes.push(({ n: 10, t: 9, r: 13, '0': 0 } as Record<string, number>)[next] ?? next.charCodeAt(0));
        }
      }
      documents.push(new TextDecoder().decode(new Uint8Array(bytes)));
    }
  }
  return documents;
}

function randomNotebook(seed: number, lineCount: number): Call {
  let state = seed;
  const random = (n: number) => ((state = (state * 1103515245 + 12345) >>> 0) >>> 8) % n;
  // Names whose byte order differs from a locale's, and from UTF-16 order.
  const names = ['a', 'B', '_x', 'Zeta', 'a1', 'aa', 'qé', 'é', 'sum', 'prev', 'x_2', 'Ω'];
  const shapes = [
    () => `${names[random(names.length)]} = ${random(100)}`,
    () => `${names[random(names.length)]} = ${names[random(names.length)]} + 1`,
    () => `${names[random(names.length)]} = 1 +`,
    () => `${random(9)}kg + ${random(9)}g`,
    () => '// note',
    () => '',
    () => 'sum',
    () => `${names[random(names.length)]} * 2 # twice`,
    () => 'undefined_name + 1',
  ];
  const lines = Array.from({ length: lineCount }, () => shapes[random(shapes.length)]!());
  return { document: lines.join('\n'), activeLineIndex: random(lineCount + 2) };
}

describe('the page reply', () => {
  it('needs the development driver', () => {
    expect(existsSync(driver), `${driver}: build the dev preset, or set QUILLSUM_INVOKE`).toBe(true);
  });

  it("gives the full reply's values, line by line, for the engine's own test notebooks", () => {
    const budget = readFileSync(resolve(root, 'tests/bridge/data/budget.qsum'), 'utf8');
    const session = readFileSync(resolve(root, 'tests/bridge/data/invoke_session.jsonl'), 'utf8')
      .split('\n')
      .filter((line) => line.trim() !== '')
      .map((line) => JSON.parse(line) as { args?: { document?: unknown } })
      .map((call) => call.args?.document)
      .filter((document): document is string => typeof document === 'string');
    const engine = engineTestDocuments();
    expect(engine).toContain('b = 1\na = 2\nB = 3\nfoo\n_x = 4\na = 5\n1\n');
    const documents = [budget, budget.trimEnd(), ...session, ...engine, '', '\n', 'a = 1'];
    expectSameValues(documents.flatMap((document) => [{ document }, { document, activeLineIndex: 0 }]));
  }, driverTimeout);

  it('gives them for random notebooks', () => {
    expectSameValues(Array.from({ length: 60 }, (_, seed) => randomNotebook(seed + 1, 1 + (seed % 7) * 13)));
  }, driverTimeout);

  it('grows as lines plus names where the full reply grows as lines times names', () => {
    const document = Array.from({ length: 1000 }, (_, i) => `v${i} = ${i}`).join('\n');
    const [{ full, page }] = replies([{ document }]);
    expect(full.length).toBeGreaterThan(3_000_000);
    expect(page.length).toBeLessThan(200_000);
    const read = readNotebookEvaluation(page!);
    expect(read.lines[999]!.availableVariables).toHaveLength(999);
    // Nor does it carry the lines' own text, which the page has already.
    const commented = Array.from({ length: 1000 }, (_, i) => `${i} # ${'a note '.repeat(30)}`).join('\n');
    const [notes] = replies([{ document: commented }]);
    expect(notes!.full.length).toBeGreaterThan(200_000);
    expect(notes!.page.length).toBeLessThan(10_000);
    // Lines with equal lists share one array, made once.
    const [small] = replies([{ document: 'a = 1\n1\n2\nb = 2\n3' }]);
    const lists = readNotebookEvaluation(small!.page).lines.map((line) => line.availableVariables);
    expect(lists[2]).toBe(lists[1]);
    expect(lists[4]).not.toBe(lists[3]);
    expect(lists[4]).toEqual(['a', 'b']);
  }, driverTimeout);
});
