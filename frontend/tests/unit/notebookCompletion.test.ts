import { CompletionContext, type CompletionResult } from '@codemirror/autocomplete';
import { EditorSelection, EditorState } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import {
  candidateKind,
  completionCandidates,
  contextWords,
  notebookCompletionSource,
  wordStartBefore,
} from '../../src/editor/notebookCompletion';
import type { LineKind, LineResult, NotebookEvaluation } from '../../src/notebook/evaluation';

type Kind = LineKind['type'];

// One line per entry: its kind, whether it has a result, and the variables above it.
function evaluationOf(rows: Array<[Kind, boolean, string[]?]>): NotebookEvaluation {
  return {
    lines: rows.map(([type, withResult, variables], id): LineResult => ({
      lineNumber: id + 1,
      kind: { type } as LineKind,
      resultText: withResult ? '1' : null,
      message: type === 'error' ? 'Expected an expression' : null,
      availableVariables: variables ?? [],
    })),
  };
}

const builtins = ['abs', 'ceil', 'e', 'floor', 'pi', 'round', 'sqrt'];

describe('contextWords', () => {
  it.each<[string, Array<[Kind, boolean]>, number, string[]]>([
    ['the first line has none', [['expression', true]], 0, []],
    ['a result just above', [['expression', true], ['expression', false]], 1, ['prev', 'average', 'sum']],
    ['an empty line just above stops sum and average', [['expression', true], ['empty', false], ['expression', false]], 2, ['prev']],
    ['comment and error lines are passed over', [['assignment', true], ['comment', false], ['error', false], ['expression', false]], 3, ['prev', 'average', 'sum']],
    ['an expression without a result is passed over', [['expression', true], ['expression', false], ['expression', false]], 2, ['prev', 'average', 'sum']],
    ['nothing with a value above', [['comment', false], ['error', false], ['expression', false]], 2, []],
    ['a line beyond the reply looks at all its lines', [['expression', true]], 5, ['prev', 'average', 'sum']],
    ['an empty line above an earlier result', [['expression', true], ['empty', false], ['comment', false], ['expression', false]], 3, ['prev']],
  ])('%s', (_name, rows, index, expected) => {
    expect(contextWords(index, evaluationOf(rows))).toEqual(expected);
  });
});

describe('completionCandidates', () => {
  const evaluation = evaluationOf([
    ['assignment', true, []],
    ['assignment', true, ['price']],
    ['expression', false, ['price', 'prices']],
    ['empty', false, ['price', 'prices']],
    ['expression', false, ['price', 'prices']],
  ]);
  const doc = 'price = 1\nprices = 2\n\n\n';
  const at = (line: number) => doc.split('\n').slice(0, line).join('\n').length + (line > 0 ? 1 : 0);

  it.each<[string, string, NotebookEvaluation, number, number, string[]]>([
    ['typing price offers prices, not price', doc + 'price', evaluation, at(4), at(4) + 5, ['prices']],
    ['sq offers sqrt', doc + 'sq', evaluation, at(4), at(4) + 2, ['sqrt']],
    ['su offers sum when the line above holds a result', 'a = 1\nsu', evaluationOf([['assignment', true], ['expression', false, ['a']]]), 6, 8, ['sum']],
    ['below an empty line sum is not offered', doc + 'su', evaluation, at(4), at(4) + 2, []],
    ['prev is still offered there', doc + 'pr', evaluation, at(4), at(4) + 2, ['prev', 'price', 'prices']],
    ['letters in order, not adjacent', doc + 'pe', evaluation, at(4), at(4) + 2, ['prev', 'price', 'prices']],
    ['labels that begin with the typed text first', doc + 'r', evaluation, at(4), at(4) + 1, ['round', 'floor', 'prev', 'price', 'prices', 'sqrt']],
    ['case matters', doc + 'Pi', evaluation, at(4), at(4) + 2, []],
    ['a typed text that is no identifier', doc + '2x', evaluation, at(4), at(4) + 2, []],
    ['nothing typed offers the whole pool', doc, evaluation, at(4), at(4), ['abs', 'ceil', 'e', 'floor', 'pi', 'prev', 'price', 'prices', 'round', 'sqrt']],
    ['a line the evaluation does not have', doc + '\nsq', evaluation, at(5), at(5) + 2, []],
    ['an empty notebook', '', { lines: [] }, 0, 0, []],
    ['an end before the start is clamped to the start', 'x', evaluationOf([['expression', false]]), 0, -3, builtins],
    ['a range past the text is clamped', 'sq', evaluationOf([['expression', false]]), 0, 99, ['sqrt']],
  ])('%s', (_name, text, reply, start, end, expected) => {
    expect(completionCandidates(text, reply, start, end)).toEqual(expected);
  });

  it('offers a variable named like a built-in or running name once, first as a variable', () => {
    const reply = evaluationOf([['assignment', true, []], ['expression', false, ['e', 'pi', 'sum']]]);
    const candidates = completionCandidates('sum = 1\n', reply, 8, 8);
    expect(candidates.filter((label) => label === 'sum' || label === 'e' || label === 'pi')).toEqual(['e', 'pi', 'sum']);
    expect(candidates).toHaveLength(new Set(candidates).size);
    expect(candidateKind('sum', ['e', 'pi', 'sum'], 1, reply)).toBe('variable');
    expect(candidateKind('e', ['e', 'pi', 'sum'], 1, reply)).toBe('variable');
  });
});

describe('candidateKind', () => {
  const reply = evaluationOf([['expression', true], ['expression', false, ['total']]]);
  it.each([
    ['total', 'variable'],
    ['prev', 'context'],
    ['sum', 'context'],
    ['average', 'context'],
    ['e', 'constant'],
    ['pi', 'constant'],
    ['sqrt', 'function'],
    ['abs', 'function'],
    ['unknown', 'variable'],
  ])('%s is a %s', (label, kind) => {
    expect(candidateKind(label, ['total'], 1, reply)).toBe(kind);
  });

  it('a running name without a value there is a variable', () => {
    expect(candidateKind('sum', [], 0, reply)).toBe('variable');
  });
});

describe('wordStartBefore', () => {
  it.each([
    ['2abc', 4, 1],
    ['x12', 3, 0],
    ['12', 2, 2],
    ['a + bc', 6, 4],
    ['a + ', 4, 4],
    ['_1', 2, 0],
  ])('in %j up to %s the word starts at %s', (text, offset, expected) => {
    expect(wordStartBefore(text, offset)).toBe(expected);
  });
});

describe('notebookCompletionSource', () => {
  const reply = evaluationOf([['assignment', true, []], ['expression', false, ['price', 'prices']]]);
  const complete = (doc: string, explicit: boolean, evaluation: NotebookEvaluation | null = reply, selection?: EditorSelection) => {
    const state = EditorState.create({
      doc,
      selection: selection ?? EditorSelection.cursor(doc.length),
      extensions: EditorState.allowMultipleSelections.of(true),
    });
    return notebookCompletionSource(() => evaluation)(new CompletionContext(state, state.selection.main.head, explicit)) as CompletionResult | null;
  };
  const labels = (result: CompletionResult | null) => result?.options.map((option) => option.label) ?? null;

  it('opens no list for one typed character unless asked', () => {
    expect(complete('price = 1\np', false)).toBeNull();
    expect(labels(complete('price = 1\np', true))).toEqual(['pi', 'prev', 'price', 'prices']);
  });

  it('offers from two typed characters on, with sections and option types', () => {
    const result = complete('price = 1\npr', false);
    expect(result?.from).toBe(10);
    expect(result?.to).toBe(12);
    expect(result?.options.map((o) => [o.label, o.type, typeof o.section === 'object' ? [o.section.name, o.section.rank] : o.section])).toEqual([
      ['prev', 'notebook', ['This line', 1]],
      ['price', 'variable', ['Variables', 0]],
      ['prices', 'variable', ['Variables', 0]],
    ]);
    const validFor = result?.validFor as (text: string) => boolean;
    expect(['pric', 'pricey', 'pr', '2p', 'pr ice', 'price', 'prices'].map((text) => validFor(text))).toEqual([
      true, true, true, false, false, false, false,
    ]);
  });

  it('an explicit request with nothing typed offers the whole pool over an empty range, without a validity pattern', () => {
    const result = complete('price = 1\n', true);
    expect(result?.from).toBe(10);
    expect(result?.to).toBe(10);
    expect(result?.validFor).toBeUndefined();
    expect(result?.options.find((o) => o.label === 'sqrt')).toMatchObject({ type: 'function', section: { name: 'Functions', rank: 2 } });
    expect(result?.options.find((o) => o.label === 'pi')).toMatchObject({ type: 'constant', section: { name: 'Constants', rank: 3 } });
  });

  it('offers nothing without typing after a non-word, with two cursors, before any reply, or in an empty notebook', () => {
    expect(complete('price = 1\n1 + ', false)).toBeNull();
    expect(complete('price = 1\npr', true, reply, EditorSelection.create([EditorSelection.cursor(1), EditorSelection.cursor(12)]))).toBeNull();
    expect(complete('price = 1\npr', true, null)).toBeNull();
    expect(complete('', true, { lines: [] })).toBeNull();
  });

  it('recomputes for a new range as a request from typing', () => {
    const result = complete('price = 1\npr', false);
    const state = EditorState.create({ doc: 'price = 1\nprices', selection: EditorSelection.cursor(16) });
    const updated = result?.update?.(result, 10, 16, new CompletionContext(state, 16, false));
    expect(updated).toBeNull();
    const shorter = EditorState.create({ doc: 'price = 1\npric', selection: EditorSelection.cursor(14) });
    expect(labels(result?.update?.(result, 10, 14, new CompletionContext(shorter, 14, false)) ?? null)).toEqual(['price', 'prices']);
  });
});
