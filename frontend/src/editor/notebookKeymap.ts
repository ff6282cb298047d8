import { Prec, type Extension } from '@codemirror/state';
import { keymap, type Command, type KeyBinding } from '@codemirror/view';
import {
  acceptCompletion,
  closeCompletion,
  moveCompletionSelection,
  startCompletion,
} from '@codemirror/autocomplete';
import {
  addCursorAbove,
  addCursorBelow,
  copyLineDown,
  copyLineUp,
  cursorMatchingBracket,
  cursorSyntaxLeft,
  cursorSyntaxRight,
  deleteLine,
  indentLess,
  indentMore,
  insertBlankLine,
  moveLineDown,
  moveLineUp,
  redo,
  redoSelection,
  selectLine,
  selectSyntaxLeft,
  selectSyntaxRight,
  simplifySelection,
  standardKeymap,
  toggleComment,
  toggleTabFocusMode,
  undo,
  undoSelection,
} from '@codemirror/commands';
import {
  closeSearchPanel,
  findNext,
  findPrevious,
  gotoLine,
  openSearchPanel,
  search,
  selectNextOccurrence,
  selectSelectionMatches,
} from '@codemirror/search';
import { keyRows, type EditorCommand } from '../shared/keyTable';
import { duplicateLines } from './duplicateLines';

const editorCommands: Record<EditorCommand, Command> = {
  startCompletion,
  closeCompletion,
  nextCompletion: moveCompletionSelection(true),
  previousCompletion: moveCompletionSelection(false),
  nextCompletionPage: moveCompletionSelection(true, 'page'),
  previousCompletionPage: moveCompletionSelection(false, 'page'),
  acceptCompletion,
  duplicateLines,
  openSearchPanel,
  findNext,
  findPrevious,
  closeSearchPanel,
  selectSelectionMatches,
  gotoLine,
  selectNextOccurrence,
  cursorSyntaxLeft,
  selectSyntaxLeft,
  cursorSyntaxRight,
  selectSyntaxRight,
  moveLineUp,
  moveLineDown,
  copyLineUp,
  copyLineDown,
  addCursorAbove,
  addCursorBelow,
  simplifySelection,
  insertBlankLine,
  selectLine,
  indentLess,
  indentMore,
  deleteLine,
  cursorMatchingBracket,
  toggleComment,
  toggleTabFocusMode,
  undo,
  redo,
  undoSelection,
  redoSelection,
};

function keyBindings(layer: 'editor' | 'completion'): KeyBinding[] {
  return keyRows(layer).map(({ keys, mac, linux, command, scope, preventDefault }) => ({
    key: keys,
    mac,
    linux,
    run: editorCommands[command as EditorCommand],
    scope,
    preventDefault,
  }));
}

export const completionKeyBindings: readonly KeyBinding[] = keyBindings('completion');

/** The completion list's keys, tried before every other binding. */
export function notebookCompletionKeys(): Extension {
  return Prec.highest(keymap.of(completionKeyBindings));
}

/** Search state, match highlighting and the find-and-replace panel at the bottom of the editor. */
export function notebookSearch(): Extension {
  return search({ top: false, caseSensitive: false, regexp: false, wholeWord: false });
}

// None of ours shares a key with the component's standard keys; ours come first so that they would win.
export const editingKeyBindings: readonly KeyBinding[] = [...keyBindings('editor'), ...standardKeymap];

/** The editing keys in the order they are tried; the go-to-line panel opens from them. */
export function notebookEditingKeys(): Extension {
  return keymap.of(editingKeyBindings);
}
