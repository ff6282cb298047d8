import { StateEffect } from '@codemirror/state';
import type { NotebookEvaluation } from '../notebook/evaluation';

// Carried with every accepted outcome; none clears the marks. The field that
// turns it into decorations belongs to the error-marks feature.
export const setErrorMarksEffect = StateEffect.define<NotebookEvaluation | null>();
