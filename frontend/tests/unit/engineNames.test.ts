import { StringStream } from '@codemirror/language';
import { describe, expect, it } from 'vitest';
import {
  builtinConstants,
  builtinFunctions,
  currencySigns,
  leadingName,
  nameCharacter,
  nameStart,
  runningNames,
  units,
  wholeName,
} from '../../src/editor/engineNames';
import { candidateKind, completionCandidates, contextWords, wordStartBefore } from '../../src/editor/notebookCompletion';
import { readNotebookToken } from '../../src/editor/notebookLanguage';
import type { NotebookEvaluation } from '../../src/notebook/evaluation';

// Two lines with results and a third being typed: every running name has a value there.
const reply: NotebookEvaluation = {
  lines: [1, 2, 3].map((lineNumber) => ({
    lineNumber,
    kind: { type: 'expression' },
    resultText: lineNumber < 3 ? '1' : null,
    message: null,
    availableVariables: [],
  })) as NotebookEvaluation['lines'],
};

// The line's first tokens as [text, token] pieces.
function tokens(text: string, count: number): Array<[string, string | null]> {
  const stream = new StringStream(text, 4, 2);
  const state = { prevWasWs: true };
  const pieces: Array<[string, string | null]> = [];
  while (!stream.eol() && pieces.length < count) {
    stream.start = stream.pos;
    const token = readNotebookToken(stream, state);
    pieces.push([stream.current(), token]);
  }
  return pieces;
}
const firstToken = (text: string) => tokens(text, 1)[0];

// The completion and the colouring read the names the build writes from the
// engine's tables, and nothing else: each of them is offered and coloured.
describe('the engine names the build writes', () => {
  it('offers every built-in function and constant, each under its kind', () => {
    const offered = completionCandidates('\n\n', reply, 2, 2);
    for (const name of builtinFunctions) {
      expect(offered).toContain(name);
      expect(candidateKind(name, [], 2, reply)).toBe('function');
    }
    for (const name of builtinConstants) {
      expect(offered).toContain(name);
      expect(candidateKind(name, [], 2, reply)).toBe('constant');
    }
  });

  it('offers the running names as this line\'s names', () => {
    expect([...contextWords(2, reply)].sort()).toEqual(Object.values(runningNames).sort());
    for (const name of Object.values(runningNames)) expect(candidateKind(name, [], 2, reply)).toBe('context');
  });

  it.each(units)('colours the unit %s after a number', (unit) => {
    expect(tokens(`5${unit}`, 2)).toEqual([['5', 'nbNumber'], [unit, 'nbUnit']]);
  });

  it.each(currencySigns)('colours the currency sign %s', (sign) => {
    expect(firstToken(`${sign}5`)).toEqual([sign, 'nbCurrency']);
  });
});

// One rule for a name, from the engine's character classes, read alike by
// the completion's word start, the colouring and the error marks.
describe('the rule for a name', () => {
  const ascii = Array.from({ length: 127 }, (_, i) => String.fromCharCode(i + 1));

  it.each(ascii.map((c) => [JSON.stringify(c), c]))('%s starts and continues a name as the classes say', (_shown, c) => {
    const starts = nameStart.test(c);
    const continues = nameCharacter.test(c);
    expect(wholeName.test(c)).toBe(starts);
    expect(wholeName.test(`q${c}`)).toBe(continues);
    expect(leadingName.exec(`q${c}`)?.[0]).toBe(continues ? `q${c}` : 'q');
    expect(wordStartBefore(`q${c}`, 2)).toBe(continues ? 0 : 2);
    expect(firstToken(`${c}q`)).toEqual(starts ? [`${c}q`, 'nbVariable'] : expect.anything());
  });

  it('holds letters, digits after the first character, and the underscore', () => {
    expect(['a', 'Z', '_', 'a1', '_9_', 'sum'].filter((text) => wholeName.test(text))).toHaveLength(6);
    expect(['', '1a', 'a-b', 'é', 'a b'].filter((text) => wholeName.test(text))).toEqual([]);
  });
});
