// The records of the `evaluate_notebook` command as the page sees them.

export const roundingModes = ['halfEven', 'halfUp', 'halfDown', 'down', 'up', 'floor', 'ceiling'] as const;
export const thousandSeparators = ['none', 'comma', 'space'] as const;
export const decimalSeparators = ['period', 'comma'] as const;

export type RoundingMode = (typeof roundingModes)[number];
export type ThousandSeparator = (typeof thousandSeparators)[number];
export type DecimalSeparator = (typeof decimalSeparators)[number];

export interface NotebookResultFormat {
  maximumFractionDigits: number;
  roundingMode: RoundingMode;
  thousandSeparator: ThousandSeparator;
  decimalSeparator: DecimalSeparator;
}

export const defaultResultFormat: NotebookResultFormat = Object.freeze({
  maximumFractionDigits: 2,
  roundingMode: 'halfEven',
  thousandSeparator: 'none',
  decimalSeparator: 'period',
});

export const lineKindTypes = ['empty', 'comment', 'expression', 'assignment', 'error'] as const;

/** A line's kind as the page reads it: its type (the host also names an assignment's variable). */
export interface LineKind {
  type: (typeof lineKindTypes)[number];
}

/** What the page reads of a line's result; the host's full reply carries more keys. */
export interface LineResult {
  lineNumber: number;
  kind: LineKind;
  resultText: string | null;
  message: string | null;
  availableVariables: string[];
}

export interface NotebookEvaluation {
  lines: LineResult[];
}

/** The format as JSON text with its members in record order, whatever the object's own order. */
export function resultFormatText(format: NotebookResultFormat): string {
  return JSON.stringify({
    maximumFractionDigits: format.maximumFractionDigits,
    roundingMode: format.roundingMode,
    thousandSeparator: format.thousandSeparator,
    decimalSeparator: format.decimalSeparator,
  });
}
