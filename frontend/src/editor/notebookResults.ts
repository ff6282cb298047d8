import { StateEffect, StateField } from '@codemirror/state';
import type { NotebookEvaluation } from '../notebook/evaluation';

export const setNotebookResultsEffect = StateEffect.define<NotebookEvaluation | null>();

// Never mapped through edits: its lines are looked up by line number when read.
export const notebookResultsField = StateField.define<NotebookEvaluation | null>({
  create: () => null,
  update(value, transaction) {
    for (const effect of transaction.effects) {
      if (effect.is(setNotebookResultsEffect)) return effect.value;
    }
    return value;
  },
});
