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

export type LineKind =
  | { type: 'empty' }
  | { type: 'comment' }
  | { type: 'expression' }
  | { type: 'error' }
  | { type: 'assignment'; name: string };

export interface LineResult {
  id: number;
  lineNumber: number;
  source: string;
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
