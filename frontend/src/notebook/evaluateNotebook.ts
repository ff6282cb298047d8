import { invoke } from '@zenvel/core';
import type { NotebookEvaluation, NotebookResultFormat } from './evaluation';

export interface EvaluateNotebookArgs {
  document: string;
  activeLineIndex: number;
  resultFormat: NotebookResultFormat;
}

export function evaluateNotebook(args: EvaluateNotebookArgs): Promise<NotebookEvaluation> {
  return invoke<NotebookEvaluation>('evaluate_notebook', {
    document: args.document,
    activeLineIndex: args.activeLineIndex,
    resultFormat: args.resultFormat,
  });
}

/** The text shown for a failed call: an error's message, anything else as text. */
export function failureText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}
