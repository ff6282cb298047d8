// What the program benches share: the notebooks they measure, how they put one into the
// editor, and how they sum their figures up.

// The first variableCount lines assign a new name each; the rest use them. `lineCount`
// lines with `last` as the last one.
export function benchNotebook(lineCount, variableCount, last = 'check = 7') {
  const lines = [];
  for (let i = 0; lines.length < lineCount - 1; i += 1) {
    if (i < variableCount) lines.push(`v${i} = ${i} * 1.5 + 2`);
    else if (i % 10 === 0) lines.push(`# block ${i}`);
    else lines.push(`v${i % variableCount} * 2 + ${i % 97} # note`);
  }
  lines.push(last);
  return lines.join('\n');
}

// Replaces nothing: pastes the text at the cursor, as a user's paste does (run with executeScript).
export const pasteScript = `
  const data = new DataTransfer();
  data.setData('text/plain', arguments[0]);
  const content = document.querySelector('.cm-content');
  content.focus();
  content.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));`;

const sorted = (values) => [...values].sort((a, b) => a - b);
export const median = (values) => sorted(values)[Math.floor(values.length / 2)];
export const quantile = (values, q) => sorted(values)[Math.min(values.length - 1, Math.floor(q * values.length))];
