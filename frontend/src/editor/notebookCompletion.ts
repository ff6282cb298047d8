import type { Extension } from '@codemirror/state';
import {
  autocompletion,
  type Completion,
  type CompletionContext,
  type CompletionResult,
  type CompletionSection,
} from '@codemirror/autocomplete';
import type { NotebookEvaluation } from '../notebook/evaluation';
import { builtinConstants, builtinFunctions, nameCharacter, nameStart, runningNames, wholeName } from './engineNames';

// The engine's built-in names, in byte order.
export const builtinNames: readonly string[] = [...builtinFunctions, ...builtinConstants].sort();
const functionNames = new Set(builtinFunctions);
const constantNames = new Set(builtinConstants);

export type CandidateKind = 'variable' | 'context' | 'function' | 'constant';

const kindDisplay: Record<CandidateKind, { section: CompletionSection; type: string }> = {
  variable: { section: { name: 'Variables', rank: 0 }, type: 'variable' },
  context: { section: { name: 'This line', rank: 1 }, type: 'notebook' },
  function: { section: { name: 'Functions', rank: 2 }, type: 'function' },
  constant: { section: { name: 'Constants', rank: 3 }, type: 'constant' },
};

const collator = new Intl.Collator();
export const compareLabels = (a: string, b: string): number => collator.compare(a, b);

function linesOf(evaluation: NotebookEvaluation): NotebookEvaluation['lines'] {
  return Array.isArray(evaluation.lines) ? evaluation.lines : [];
}

function hasValue(line: NotebookEvaluation['lines'][number] | undefined): boolean {
  const type = line?.kind?.type;
  return (type === 'expression' || type === 'assignment') && typeof line?.resultText === 'string';
}

/** The running names that have a value on the line at the index. */
export function contextWords(lineIndex: number, evaluation: NotebookEvaluation): string[] {
  const lines = linesOf(evaluation);
  const above = Math.min(lineIndex, lines.length);
  const words: string[] = [];
  for (let i = 0; i < above; i += 1) {
    if (hasValue(lines[i])) {
      words.push(runningNames.prev);
      break;
    }
  }
  for (let i = above - 1; i >= 0; i -= 1) {
    if (lines[i]?.kind?.type === 'empty') break;
    if (hasValue(lines[i])) {
      words.push(runningNames.average, runningNames.sum);
      break;
    }
  }
  return words;
}

function lineVariables(lineIndex: number, evaluation: NotebookEvaluation): string[] {
  const variables = linesOf(evaluation)[lineIndex]?.availableVariables;
  return Array.isArray(variables) ? variables : [];
}

/** How a label is shown on the line: its section and icon follow from it. */
export function candidateKind(
  label: string,
  variables: readonly string[],
  lineIndex: number,
  evaluation: NotebookEvaluation,
): CandidateKind {
  return kindOf(label, new Set(variables), new Set(contextWords(lineIndex, evaluation)));
}

function kindOf(label: string, variables: ReadonlySet<string>, context: ReadonlySet<string>): CandidateKind {
  if (variables.has(label)) return 'variable';
  if (context.has(label)) return 'context';
  if (constantNames.has(label)) return 'constant';
  if (functionNames.has(label)) return 'function';
  return 'variable';
}

// Case-sensitive: the typed characters appear in the label in their order.
function containsInOrder(label: string, typed: string): boolean {
  let at = 0;
  for (let i = 0; i < label.length && at < typed.length; i += 1) {
    if (label[i] === typed[at]) at += 1;
  }
  return at === typed.length;
}

function candidatesOnLine(typed: string, lineIndex: number, evaluation: NotebookEvaluation): string[] {
  if (typed !== '' && !wholeName.test(typed)) return [];
  if (lineIndex >= linesOf(evaluation).length) return [];
  const pool = new Set<string>();
  for (const name of lineVariables(lineIndex, evaluation)) if (typeof name === 'string') pool.add(name);
  for (const name of builtinNames) pool.add(name);
  for (const name of contextWords(lineIndex, evaluation)) pool.add(name);
  const kept = [...pool].filter((label) => label !== typed && containsInOrder(label, typed));
  return kept.sort((a, b) => {
    const aPrefix = a.startsWith(typed);
    if (aPrefix !== b.startsWith(typed)) return aPrefix ? -1 : 1;
    return compareLabels(a, b);
  });
}

function lineIndexAt(text: string, position: number): number {
  let count = 0;
  for (let at = text.indexOf('\n'); at >= 0 && at < position; at = text.indexOf('\n', at + 1)) count += 1;
  return count;
}

/** The names offered for the text between start and end of the document. */
export function completionCandidates(
  documentText: string,
  evaluation: NotebookEvaluation,
  start: number,
  end: number,
): string[] {
  const from = Math.min(Math.max(start, 0), documentText.length);
  const to = Math.min(Math.max(end, from), documentText.length);
  return candidatesOnLine(documentText.slice(from, to), lineIndexAt(documentText, from), evaluation);
}

/** The start of the identifier that ends at the cursor (after 2abc it is abc), or the cursor itself. */
export function wordStartBefore(lineText: string, offset: number): number {
  let start = offset;
  while (start > 0 && nameCharacter.test(lineText[start - 1])) start -= 1;
  while (start < offset && !nameStart.test(lineText[start])) start += 1;
  return start;
}

function resultForRange(
  context: CompletionContext,
  from: number,
  explicit: boolean,
  lastEvaluation: () => NotebookEvaluation | null,
): CompletionResult | null {
  const { state, pos: to } = context;
  const typed = state.sliceDoc(from, to);
  if (typed.length < 2 && !explicit) return null;
  const evaluation = lastEvaluation();
  if (!evaluation) return null;
  // The document's lines are split at "\n" only, so the line number counts the breaks before.
  const lineIndex = state.doc.lineAt(from).number - 1;
  const candidates = candidatesOnLine(typed, lineIndex, evaluation);
  if (candidates.length === 0) return null;
  // The line's names as sets once, not a scan of them for every candidate.
  const variables = new Set(lineVariables(lineIndex, evaluation));
  const runningNames = new Set(contextWords(lineIndex, evaluation));
  const options: Completion[] = candidates.map((label) => {
    const display = kindDisplay[kindOf(label, variables, runningNames)];
    return { label, type: display.type, section: display.section };
  });
  const labels = new Set(candidates);
  return {
    from,
    to,
    options,
    // The list stays while an identifier is typed, but not once it is one of the labels: an
    // option equal to the typed text is never offered, and Enter must then start a new line.
    ...(from < to ? { validFor: (text: string) => wholeName.test(text) && !labels.has(text) } : {}),
    update: (_current, newFrom, _newTo, newContext) => resultForRange(newContext, newFrom, false, lastEvaluation),
  };
}

/** The editor's one completion source: the names the notebook knows at the cursor's line. */
export function notebookCompletionSource(lastEvaluation: () => NotebookEvaluation | null) {
  return (context: CompletionContext): CompletionResult | null => {
    const { state, pos } = context;
    if (state.selection.ranges.length > 1) return null;
    const line = state.doc.lineAt(pos);
    const from = line.from + wordStartBefore(line.text, pos - line.from);
    if (from === pos) return context.explicit ? resultForRange(context, pos, true, lastEvaluation) : null;
    return resultForRange(context, from, context.explicit, lastEvaluation);
  };
}

export function notebookCompletion(lastEvaluation: () => NotebookEvaluation | null): Extension {
  return autocompletion({
    override: [notebookCompletionSource(lastEvaluation)],
    // Its keys are installed on their own, at the highest precedence.
    defaultKeymap: false,
    compareCompletions: (a, b) => compareLabels(a.label, b.label),
  });
}
