import type { Text } from '@codemirror/state';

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
