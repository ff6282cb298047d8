import { EditorState } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';
import { describe, expect, it, vi } from 'vitest';
import { setErrorMarksEffect } from '../../src/editor/errorMarks';
import { EvaluationLoop } from '../../src/editor/evaluationLoop';
import { setNotebookResultsEffect } from '../../src/editor/resultColumn';
import { defaultResultFormat, type NotebookEvaluation } from '../../src/notebook/evaluation';
import { replyFor } from './fakeHost';

function fakeView(doc: string) {
  const dispatch = vi.fn();
  return { view: { state: EditorState.create({ doc }), dispatch } as unknown as EditorView, dispatch };
}

function effectsOf(dispatch: ReturnType<typeof vi.fn>, call: number) {
  const [transaction] = dispatch.mock.calls[call] as [{ effects: Array<{ is: (type: unknown) => boolean; value: unknown }> }];
  return transaction.effects.map((effect) => [
    effect.is(setErrorMarksEffect) ? 'marks' : effect.is(setNotebookResultsEffect) ? 'results' : 'other',
    effect.value,
  ]);
}

describe('EvaluationLoop', () => {
  it('applies an outcome in one transaction carrying both effects, and keeps the last success', async () => {
    const { view, dispatch } = fakeView('1+1');
    let current: EditorView | null = view;
    const outcomes: unknown[] = [];
    const replies: Array<() => Promise<NotebookEvaluation>> = [
      () => Promise.resolve(replyFor('1+1')),
      () => Promise.reject('bad argument'),
    ];
    const loop = new EvaluationLoop({
      evaluate: () => replies.shift()!(),
      resultFormat: () => defaultResultFormat,
      onEvaluation: (evaluation, error) => outcomes.push([evaluation, error]),
      currentView: () => current,
    });

    loop.evaluateNow(view);
    await vi.waitFor(() => expect(dispatch).toHaveBeenCalledTimes(1));
    expect(effectsOf(dispatch, 0)).toEqual([
      ['marks', replyFor('1+1')],
      ['results', replyFor('1+1')],
    ]);

    loop.evaluateNow(view);
    await vi.waitFor(() => expect(dispatch).toHaveBeenCalledTimes(2));
    expect(effectsOf(dispatch, 1)).toEqual([
      ['marks', null],
      ['results', null],
    ]);
    expect(loop.lastEvaluation).toEqual(replyFor('1+1'));
    expect(outcomes).toEqual([
      [replyFor('1+1'), null],
      [null, 'bad argument'],
    ]);

    // Once the editor is gone a current outcome is still reported, but nothing is dispatched.
    replies.push(() => Promise.resolve(replyFor('1+1', 'late')));
    loop.evaluateNow(view);
    current = null;
    await vi.waitFor(() => expect(outcomes).toHaveLength(3));
    expect(dispatch).toHaveBeenCalledTimes(2);
  });

  it('treats an evaluate that throws like a rejected one', async () => {
    const { view } = fakeView('');
    const outcomes: unknown[] = [];
    const loop = new EvaluationLoop({
      evaluate: () => {
        throw new TypeError('no host');
      },
      resultFormat: () => defaultResultFormat,
      onEvaluation: (evaluation, error) => outcomes.push([evaluation, error]),
      currentView: () => view,
    });
    loop.evaluateNow(view);
    await vi.waitFor(() => expect(outcomes).toEqual([[null, 'no host']]));
  });
});
