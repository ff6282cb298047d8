import type { EditorState, StateEffect } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import type { HorizontalScrollBar } from './horizontalScrollBar';

interface KeptDocument {
  state: EditorState;
  scroll: StateEffect<unknown>;
  barShown: boolean;
}

/**
 * One editor state per document key (its text, undo history, selection, result
 * column and error marks) and its scroll position, so that each document keeps
 * its own history and a document shown again is where it was left. The keys
 * are opaque: whoever shows documents decides what they name.
 */
export class DocumentStates {
  #kept = new Map<string, KeptDocument>();
  #key: string;

  constructor(key: string) {
    this.#key = key;
  }

  /** The key of the document in the view. */
  get key(): string {
    return this.#key;
  }

  /**
   * Keeps the view's state under the key it leaves and puts into the view the
   * state kept for `key` when its text is `text`, else a fresh state of `text`
   * from `create`. The text decides: a kept state that holds another text is dropped.
   */
  show(
    view: EditorView,
    bar: HorizontalScrollBar | null,
    key: string,
    text: string,
    create: (text: string) => EditorState,
  ): void {
    this.#kept.set(this.#key, { state: view.state, scroll: view.scrollSnapshot(), barShown: bar?.shown ?? false });
    this.#key = key;
    const kept = this.#kept.get(key);
    this.#kept.delete(key);
    if (kept && kept.state.doc.eq(kept.state.toText(text))) {
      // The scroller gets back the height it had, or its bottom lines would move once the bar is synced.
      bar?.setShown(kept.barShown);
      view.setState(kept.state);
      view.dispatch({ effects: kept.scroll });
      return;
    }
    view.setState(create(text));
    // A fresh state may have been given a cursor of its own, kept from before the page started again.
    const { head } = view.state.selection.main;
    view.dispatch({ effects: head === 0 ? EditorView.scrollIntoView(0, { y: 'start', x: 'start' }) : EditorView.scrollIntoView(head, { y: 'center' }) });
  }

  /** Forgets the kept states of every key not among `keys`. */
  retain(keys: Iterable<string>): void {
    const live = new Set(keys);
    for (const key of this.#kept.keys()) {
      if (!live.has(key)) this.#kept.delete(key);
    }
  }
}
