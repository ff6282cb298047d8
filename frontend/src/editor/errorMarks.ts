import { StateEffect, StateField, type Extension, type Text } from '@codemirror/state';
import { Decoration, EditorView, type DecorationSet } from '@codemirror/view';
import type { NotebookEvaluation } from '../notebook/evaluation';
import { nameCharacter, wholeName } from './engineNames';

// Carried with every accepted outcome; none clears the marks.
export const setErrorMarksEffect = StateEffect.define<NotebookEvaluation | null>();

const errorMark = Decoration.mark({ class: 'cm-notebookErrorMark' });

export interface MarkRange {
  from: number;
  to: number;
}

/** Offsets of every whole-word occurrence of the word in the text, left to right, without overlap. */
export function wholeWordOccurrences(text: string, word: string): MarkRange[] {
  const found: MarkRange[] = [];
  if (word === '') return found;
  for (let at = text.indexOf(word); at >= 0; ) {
    const end = at + word.length;
    const before = at > 0 ? text[at - 1] : '';
    const after = end < text.length ? text[end] : '';
    if (!nameCharacter.test(before) && !nameCharacter.test(after)) {
      found.push({ from: at, to: end });
      at = text.indexOf(word, end);
    } else {
      at = text.indexOf(word, at + 1);
    }
  }
  return found;
}

/**
 * Document ranges to mark: in each error line whose message is a bare name (an
 * unknown name), every whole-word occurrence of that name in the line's
 * current text.
 */
export function errorMarkRanges(doc: Text, evaluation: NotebookEvaluation | null): MarkRange[] {
  const ranges: MarkRange[] = [];
  const lines = evaluation && Array.isArray(evaluation.lines) ? evaluation.lines : [];
  for (const result of lines) {
    if (result?.kind?.type !== 'error') continue;
    const message = result.message;
    if (typeof message !== 'string' || !wholeName.test(message)) continue;
    const number = result.lineNumber;
    if (!Number.isInteger(number) || number < 1 || number > doc.lines) continue;
    const line = doc.line(number);
    for (const range of wholeWordOccurrences(line.text, message)) {
      ranges.push({ from: line.from + range.from, to: line.from + range.to });
    }
  }
  return ranges;
}

function buildMarks(doc: Text, evaluation: NotebookEvaluation | null): DecorationSet {
  const ranges = errorMarkRanges(doc, evaluation);
  // A reply out of order, or with a line number repeated, lists its lines unsorted.
  ranges.sort((a, b) => a.from - b.from || a.to - b.to);
  return Decoration.set(ranges.map((range) => errorMark.range(range.from, range.to)));
}

export const errorMarksField = StateField.define<DecorationSet>({
  create: () => Decoration.none,
  update(marks, transaction) {
    for (const effect of transaction.effects) {
      if (effect.is(setErrorMarksEffect)) return buildMarks(transaction.state.doc, effect.value);
    }
    return transaction.docChanged ? marks.map(transaction.changes) : marks;
  },
  provide: (field) => EditorView.decorations.from(field),
});

export function notebookErrorMarks(): Extension {
  return errorMarksField;
}
