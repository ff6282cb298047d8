import { StateEffect, StateField } from '@codemirror/state';
import type { LineResult, NotebookEvaluation } from '../notebook/evaluation';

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

/** A line's text in the result column: its message, else its result, else nothing. */
export function lineDisplayText(line: LineResult): string {
  if (line.message) return line.message;
  if (line.resultText) return line.resultText;
  return '';
}

/** The first line result numbered `lineNumber`, or none. */
export function findLineResult(evaluation: NotebookEvaluation, lineNumber: number): LineResult | null {
  return evaluation.lines.find((line) => line.lineNumber === lineNumber) ?? null;
}
