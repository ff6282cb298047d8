import { invokeText } from '@zenvel/core';
import type { NotebookEvaluation, NotebookResultFormat } from './evaluation';
import { readNotebookEvaluation } from './readNotebookEvaluation';

export interface EvaluateNotebookArgs {
  document: string;
  activeLineIndex: number;
  resultFormat: NotebookResultFormat;
}

/** One evaluation; the reply text is read with the reader that knows its shape. */
export async function evaluateNotebook(args: EvaluateNotebookArgs): Promise<NotebookEvaluation> {
  const text = await invokeText('evaluate_notebook', {
    document: args.document,
    activeLineIndex: args.activeLineIndex,
    resultFormat: args.resultFormat,
    // Each line's list as a change from the line before, not whole.
    compactReply: true,
  });
  return readNotebookEvaluation(text);
}
