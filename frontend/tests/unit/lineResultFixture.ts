import type { LineKind, LineResult } from '../../src/notebook/evaluation';

/** An expression line without result or message, with the fields given instead. */
export function line(lineNumber: number, fields: Partial<LineResult> & { kind?: LineKind } = {}): LineResult {
  return {
    lineNumber,
    kind: { type: 'expression' },
    resultText: null,
    message: null,
    availableVariables: [],
    ...fields,
  };
}
