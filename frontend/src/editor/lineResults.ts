import type { LineResult, NotebookEvaluation } from '../notebook/evaluation';

/** What the result column shows for a line: its message, else its result, else nothing. */
export function lineDisplayText(line: LineResult): string {
  if (typeof line.message === 'string' && line.message !== '') return line.message;
  if (typeof line.resultText === 'string' && line.resultText !== '') return line.resultText;
  return '';
}

export function isErrorLine(line: LineResult): boolean {
  return line.kind?.type === 'error';
}

// The first entry for each line number, built once per evaluation: the column
// asks for every visible row, and a scan per row would be quadratic.
const firstEntries = new WeakMap<NotebookEvaluation, Map<number, LineResult> | LineResult[]>();

function firstEntryIndex(evaluation: NotebookEvaluation): Map<number, LineResult> | LineResult[] {
  let index = firstEntries.get(evaluation);
  if (index !== undefined) return index;
  const lines = Array.isArray(evaluation.lines) ? evaluation.lines : [];
  // A reply in document order (the usual case) is its own index.
  let inOrder = true;
  for (let i = 0; i < lines.length; i += 1) {
    if (lines[i]?.lineNumber !== i + 1) {
      inOrder = false;
      break;
    }
  }
  if (inOrder) {
    index = lines;
  } else {
    const byNumber = new Map<number, LineResult>();
    for (const line of lines) {
      if (line && !byNumber.has(line.lineNumber)) byNumber.set(line.lineNumber, line);
    }
    index = byNumber;
  }
  firstEntries.set(evaluation, index);
  return index;
}

/** The first entry of the evaluation's lines whose line number is n, or none. */
export function findLineResult(evaluation: NotebookEvaluation, n: number): LineResult | null {
  const index = firstEntryIndex(evaluation);
  if (Array.isArray(index)) return Number.isInteger(n) && n >= 1 && n <= index.length ? index[n - 1] : null;
  return index.get(n) ?? null;
}
