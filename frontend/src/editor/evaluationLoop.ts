import type { EditorState } from '@codemirror/state';
import type { EditorView, ViewUpdate } from '@codemirror/view';
import type { NotebookEvaluation, NotebookResultFormat } from '../notebook/evaluation';
import type { EvaluateNotebookArgs } from '../notebook/evaluateNotebook';
import { failureText } from '../shared/failureText';
import { documentText } from './documentText';
import { setErrorMarksEffect } from './errorMarks';
import { setNotebookResultsEffect } from './resultColumn';

export const evaluationDelayMs = 300;

export interface EvaluationLoopOptions {
  evaluate: (args: EvaluateNotebookArgs) => Promise<NotebookEvaluation>;
  resultFormat: () => NotebookResultFormat;
  onEvaluation: (evaluation: NotebookEvaluation | null, error: string | null) => void;
  /** The editor's view as it is now; none once the editor is gone. */
  currentView: () => EditorView | null;
}

export function activeLineIndex(state: EditorState): number {
  return state.doc.lineAt(state.selection.main.head).number - 1;
}

/**
 * Sends the whole notebook for evaluation and accepts only the newest
 * request's outcome: every request, and every document replacement, raises the
 * counter, and an outcome whose number is no longer current is dropped.
 */
export class EvaluationLoop {
  #options: EvaluationLoopOptions;
  #requestCounter = 0;
  #timer: ReturnType<typeof setTimeout> | null = null;
  #lastActiveLineIndex = 0;
  #lastEvaluation: NotebookEvaluation | null = null;

  constructor(options: EvaluationLoopOptions) {
    this.#options = options;
  }

  get lastEvaluation(): NotebookEvaluation | null {
    return this.#lastEvaluation;
  }

  recordActiveLine(index: number): void {
    this.#lastActiveLineIndex = index;
  }

  evaluateNow(view: EditorView): void {
    const requestNumber = ++this.#requestCounter;
    const { state } = view;
    const args: EvaluateNotebookArgs = {
      document: documentText(state.doc),
      activeLineIndex: activeLineIndex(state),
      resultFormat: this.#options.resultFormat(),
    };
    let outcome: Promise<NotebookEvaluation>;
    try {
      outcome = this.#options.evaluate(args);
    } catch (failure) {
      outcome = Promise.reject(failure);
    }
    outcome.then(
      (evaluation) => {
        if (requestNumber !== this.#requestCounter) return;
        this.#lastEvaluation = evaluation;
        this.#options.onEvaluation(evaluation, null);
        this.#apply(view, evaluation);
      },
      (failure: unknown) => {
        if (requestNumber !== this.#requestCounter) return;
        this.#options.onEvaluation(null, failureText(failure));
        this.#apply(view, null);
      },
    );
  }

  scheduleEvaluation(view: EditorView): void {
    this.#cancelTimer();
    this.#timer = setTimeout(() => {
      this.#timer = null;
      this.evaluateNow(view);
    }, evaluationDelayMs);
  }

  /** Reacts to one view update; gives true when the document changed. */
  handleUpdate(update: ViewUpdate): boolean {
    if (update.docChanged) {
      this.#lastActiveLineIndex = activeLineIndex(update.state);
      this.scheduleEvaluation(update.view);
      return true;
    }
    if (update.selectionSet) {
      const index = activeLineIndex(update.state);
      if (index !== this.#lastActiveLineIndex) {
        this.#lastActiveLineIndex = index;
        this.scheduleEvaluation(update.view);
      }
    }
    return false;
  }

  /** Makes the outcome of every request sent so far stale, and cancels the pending one. */
  supersedeRequests(): void {
    this.#cancelTimer();
    this.#requestCounter += 1;
  }

  /**
   * `evaluation` is the last accepted evaluation of the document shown from
   * now on (none when it has none), so completion never offers another
   * document's names.
   */
  showEvaluation(evaluation: NotebookEvaluation | null): void {
    this.#lastEvaluation = evaluation;
  }

  dispose(): void {
    this.#cancelTimer();
  }

  #apply(view: EditorView, evaluation: NotebookEvaluation | null): void {
    if (this.#options.currentView() !== view) return;
    view.dispatch({
      effects: [setErrorMarksEffect.of(evaluation), setNotebookResultsEffect.of(evaluation)],
    });
  }

  #cancelTimer(): void {
    if (this.#timer !== null) {
      clearTimeout(this.#timer);
      this.#timer = null;
    }
  }
}
