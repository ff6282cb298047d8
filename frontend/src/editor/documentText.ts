import type { ChangeSet, Text } from '@codemirror/state';

// A document's text, lines joined by "\n", made once per document value: the
// change report after a keystroke and the evaluation that follows it read the
// same document, and joining a long one takes milliseconds.
const texts = new WeakMap<Text, string>();

/** The whole text of the document. */
export function documentText(doc: Text): string {
  let text = texts.get(doc);
  if (text === undefined) {
    text = doc.toString();
    texts.set(doc, text);
  }
  return text;
}

/**
 * The whole text of `after`, the document that `changes` make of `before`.
 * When the text of `before` was made, it is the pieces of that text the
 * changes keep with the inserted texts between them: slicing and joining
 * strings costs what the change holds, not what the document holds (the
 * engine copies the pieces only when the whole text is read).
 */
export function documentTextAfter(before: Text, changes: ChangeSet, after: Text): string {
  const known = texts.get(after);
  if (known !== undefined) return known;
  const old = texts.get(before);
  if (old === undefined) return documentText(after);
  let text = '';
  let kept = 0;
  changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    text += old.slice(kept, fromA) + inserted.toString();
    kept = toA;
  });
  text += old.slice(kept);
  texts.set(after, text);
  return text;
}
