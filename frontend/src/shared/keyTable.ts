// Every key the page binds, once. The editor's keymaps, the page's global keys,
// the menu bar's accelerators, the shortcut help and the tab bar's tooltips are
// all read from this table, so a key is changed in one line.

/** Where a key is taken: before the editor (capture phase), by the menu bar only, by the editor, or by the open completion list. */
export type KeyLayer = 'page' | 'menu' | 'editor' | 'completion';

export type HelpGroup = 'Tabs & app' | 'Find & replace' | 'Editing';

export type PageCommand = 'newTab' | 'closeTab' | 'reopenClosedTab' | 'openHelp' | 'openFile' | 'saveTab' | 'saveTabAs';

export type EditorCommand =
  | 'startCompletion'
  | 'closeCompletion'
  | 'nextCompletion'
  | 'previousCompletion'
  | 'nextCompletionPage'
  | 'previousCompletionPage'
  | 'acceptCompletion'
  | 'duplicateLines'
  | 'openSearchPanel'
  | 'findNext'
  | 'findPrevious'
  | 'closeSearchPanel'
  | 'selectSelectionMatches'
  | 'gotoLine'
  | 'selectNextOccurrence'
  | 'cursorSyntaxLeft'
  | 'selectSyntaxLeft'
  | 'cursorSyntaxRight'
  | 'selectSyntaxRight'
  | 'moveLineUp'
  | 'moveLineDown'
  | 'copyLineUp'
  | 'copyLineDown'
  | 'addCursorAbove'
  | 'addCursorBelow'
  | 'simplifySelection'
  | 'insertBlankLine'
  | 'selectLine'
  | 'indentLess'
  | 'indentMore'
  | 'deleteLine'
  | 'cursorMatchingBracket'
  | 'toggleComment'
  | 'toggleTabFocusMode'
  | 'undo'
  | 'redo'
  | 'undoSelection'
  | 'redoSelection';

export type KeyCommand = PageCommand | 'openSettings' | EditorCommand;

export interface KeyRow {
  /** The key in CodeMirror's notation ("Mod-Shift-t"); absent where only a platform's own key is bound. */
  keys?: string;
  /** The key on macOS, where it differs. */
  mac?: string;
  /** The key on Linux, where it differs. */
  linux?: string;
  command: KeyCommand;
  layer: KeyLayer;
  /** The shortcut help's description; a row without one is not listed. */
  label?: string;
  group?: HelpGroup;
  /** The help's key text, where one row stands for several keys. */
  shown?: { mac?: string; other?: string };
  /** Editor rows: the scopes CodeMirror tries the key in. */
  scope?: string;
  /** Editor rows: the browser's own action is prevented even when the command does nothing. */
  preventDefault?: boolean;
  /** Page rows: only the exact lower-case key value acts ("T" from Caps Lock does not). */
  caseSensitive?: boolean;
  /** Page rows: the row acts whether Shift is held or not. */
  anyShift?: boolean;
}

// The search keys also work from inside the panel.
const inSearch = 'editor search-panel';

/** The shortcut help lists the labelled rows in this order; each layer tries its rows in this order. */
export const keyTable: readonly KeyRow[] = [
  { keys: 'Mod-t', command: 'newTab', layer: 'page', label: 'New tab', group: 'Tabs & app', caseSensitive: true },
  {
    keys: 'Mod-w',
    command: 'closeTab',
    layer: 'page',
    label: 'Close current tab',
    group: 'Tabs & app',
    caseSensitive: true,
    anyShift: true,
  },
  { keys: 'Mod-Shift-t', command: 'reopenClosedTab', layer: 'page', label: 'Reopen last closed tab', group: 'Tabs & app' },
  { keys: 'Mod-o', command: 'openFile', layer: 'page', label: 'Open .qsum file (desktop app)', group: 'Tabs & app' },
  { keys: 'Mod-s', command: 'saveTab', layer: 'page', label: 'Save notebook (desktop app)', group: 'Tabs & app' },
  { keys: 'Mod-Shift-s', command: 'saveTabAs', layer: 'page', label: 'Save notebook as… (desktop app)', group: 'Tabs & app' },
  { keys: 'Mod-,', command: 'openSettings', layer: 'menu', label: 'Settings (menu bar app)', group: 'Tabs & app' },
  { keys: 'Mod-Shift-h', command: 'openHelp', layer: 'page', label: 'This shortcuts list', group: 'Tabs & app' },

  { keys: 'Mod-f', command: 'openSearchPanel', layer: 'editor', scope: inSearch, label: 'Open find / replace panel', group: 'Find & replace' },
  { keys: 'Mod-g', command: 'findNext', layer: 'editor', scope: inSearch, preventDefault: true, label: 'Find next', group: 'Find & replace' },
  {
    keys: 'Mod-Shift-g',
    command: 'findPrevious',
    layer: 'editor',
    scope: inSearch,
    preventDefault: true,
    label: 'Find previous',
    group: 'Find & replace',
  },
  {
    keys: 'F3',
    command: 'findNext',
    layer: 'editor',
    scope: inSearch,
    preventDefault: true,
    label: 'Find next (Shift+F3: previous)',
    group: 'Find & replace',
  },
  { keys: 'Shift-F3', command: 'findPrevious', layer: 'editor', scope: inSearch, preventDefault: true },
  {
    keys: 'Escape',
    command: 'closeSearchPanel',
    layer: 'editor',
    scope: inSearch,
    label: 'Close find/replace panel or Go to line dialog (while its fields are focused)',
    group: 'Find & replace',
  },
  { keys: 'Mod-Alt-g', command: 'gotoLine', layer: 'editor', label: 'Go to line', group: 'Find & replace' },
  {
    keys: 'Mod-d',
    command: 'selectNextOccurrence',
    layer: 'editor',
    preventDefault: true,
    label: 'Add next occurrence of selection to multi-selection',
    group: 'Find & replace',
  },
  {
    keys: 'Mod-Shift-l',
    command: 'selectSelectionMatches',
    layer: 'editor',
    label: 'Select all occurrences of current selection',
    group: 'Find & replace',
  },

  { keys: 'Mod-z', command: 'undo', layer: 'editor', preventDefault: true, label: 'Undo', group: 'Editing' },
  {
    keys: 'Mod-y',
    mac: 'Mod-Shift-z',
    command: 'redo',
    layer: 'editor',
    preventDefault: true,
    label: 'Redo (also Ctrl+Shift+Z on Linux)',
    group: 'Editing',
  },
  { linux: 'Ctrl-Shift-z', command: 'redo', layer: 'editor', preventDefault: true },
  {
    keys: 'Mod-Alt-ArrowUp',
    command: 'addCursorAbove',
    layer: 'editor',
    label: 'Add cursor on line above / below',
    group: 'Editing',
    shown: { mac: '⌘⌥↑ / ⌘⌥↓', other: 'Ctrl+Alt+↑ / ↓' },
  },
  { keys: 'Mod-Alt-ArrowDown', command: 'addCursorBelow', layer: 'editor' },
  {
    keys: 'Tab',
    command: 'indentMore',
    layer: 'editor',
    label: 'Indent / outdent line',
    group: 'Editing',
    shown: { mac: 'Tab / ⇧Tab', other: 'Tab / Shift+Tab' },
  },
  { keys: 'Shift-Tab', command: 'indentLess', layer: 'editor' },
  { keys: 'Mod-/', command: 'toggleComment', layer: 'editor', label: 'Toggle // line comment', group: 'Editing' },
  { keys: 'Mod-Shift-d', command: 'duplicateLines', layer: 'editor', preventDefault: true, label: 'Duplicate line(s)', group: 'Editing' },
  { keys: 'Shift-Mod-k', command: 'deleteLine', layer: 'editor', label: 'Delete line', group: 'Editing' },
  { keys: 'Mod-]', command: 'indentMore', layer: 'editor', label: 'Indent more', group: 'Editing' },
  { keys: 'Mod-[', command: 'indentLess', layer: 'editor', label: 'Indent less', group: 'Editing' },
  {
    keys: 'Ctrl-Space',
    command: 'startCompletion',
    layer: 'completion',
    label: 'Open completions',
    group: 'Editing',
    shown: { mac: '⌃Space / ⌃⇧Space / ⌥.' },
  },
  { mac: 'Alt-`', command: 'startCompletion', layer: 'completion' },
  { mac: 'Alt-i', command: 'startCompletion', layer: 'completion' },
  { mac: 'Ctrl-Shift-Space', command: 'startCompletion', layer: 'completion' },
  { mac: 'Cmd-.', command: 'startCompletion', layer: 'completion' },
  { keys: 'Escape', command: 'closeCompletion', layer: 'completion' },
  { keys: 'ArrowDown', command: 'nextCompletion', layer: 'completion' },
  { keys: 'ArrowUp', command: 'previousCompletion', layer: 'completion' },
  { keys: 'PageDown', command: 'nextCompletionPage', layer: 'completion' },
  { keys: 'PageUp', command: 'previousCompletionPage', layer: 'completion' },
  { keys: 'Enter', command: 'acceptCompletion', layer: 'completion' },

  // Without a row in the help; after the search panel's Escape, which is tried first.
  { keys: 'Alt-ArrowLeft', mac: 'Ctrl-ArrowLeft', command: 'cursorSyntaxLeft', layer: 'editor' },
  { keys: 'Shift-Alt-ArrowLeft', mac: 'Shift-Ctrl-ArrowLeft', command: 'selectSyntaxLeft', layer: 'editor' },
  { keys: 'Alt-ArrowRight', mac: 'Ctrl-ArrowRight', command: 'cursorSyntaxRight', layer: 'editor' },
  { keys: 'Shift-Alt-ArrowRight', mac: 'Shift-Ctrl-ArrowRight', command: 'selectSyntaxRight', layer: 'editor' },
  { keys: 'Alt-ArrowUp', command: 'moveLineUp', layer: 'editor' },
  { keys: 'Alt-ArrowDown', command: 'moveLineDown', layer: 'editor' },
  { keys: 'Shift-Alt-ArrowUp', command: 'copyLineUp', layer: 'editor' },
  { keys: 'Shift-Alt-ArrowDown', command: 'copyLineDown', layer: 'editor' },
  { keys: 'Escape', command: 'simplifySelection', layer: 'editor' },
  { keys: 'Mod-Enter', command: 'insertBlankLine', layer: 'editor' },
  { keys: 'Alt-l', mac: 'Ctrl-l', command: 'selectLine', layer: 'editor' },
  { keys: 'Shift-Mod-\\', command: 'cursorMatchingBracket', layer: 'editor' },
  { keys: 'Ctrl-m', mac: 'Shift-Alt-m', command: 'toggleTabFocusMode', layer: 'editor' },
  { keys: 'Mod-u', command: 'undoSelection', layer: 'editor', preventDefault: true },
  { keys: 'Alt-u', mac: 'Mod-Shift-u', command: 'redoSelection', layer: 'editor', preventDefault: true },
];

export function keyRows(layer: KeyLayer): KeyRow[] {
  return keyTable.filter((row) => row.layer === layer);
}

/** The first row bound to a command; every command named by the menu bar or the tab bar has one. */
export function keyRowOf(command: KeyCommand): KeyRow {
  const row = keyTable.find((candidate) => candidate.command === command);
  if (!row) throw new Error(`no key for ${command}`);
  return row;
}

type Modifier = 'Mod' | 'Cmd' | 'Ctrl' | 'Alt' | 'Shift';
const modifierOrder: readonly Modifier[] = ['Mod', 'Cmd', 'Ctrl', 'Alt', 'Shift'];

interface KeyParts {
  modifiers: Set<Modifier>;
  key: string;
}

function keyParts(keys: string): KeyParts {
  const parts = keys.split('-');
  // A key of its own that is a hyphen would leave an empty last part; none is bound.
  const key = parts.pop()!;
  return { modifiers: new Set(parts as Modifier[]), key };
}

function orderedModifiers(parts: KeyParts): Modifier[] {
  return modifierOrder.filter((modifier) => parts.modifiers.has(modifier));
}

const appleSymbols: Record<Modifier, string> = { Mod: '⌘', Cmd: '⌘', Ctrl: '⌃', Alt: '⌥', Shift: '⇧' };
const otherNames: Record<Modifier, string> = { Mod: 'Ctrl', Cmd: 'Cmd', Ctrl: 'Ctrl', Alt: 'Alt', Shift: 'Shift' };
const appleKeys: Record<string, string> = { Escape: '⎋', ArrowUp: '↑', ArrowDown: '↓', ArrowLeft: '←', ArrowRight: '→' };
const otherKeys: Record<string, string> = { Escape: 'Esc', ArrowUp: '↑', ArrowDown: '↓', ArrowLeft: '←', ArrowRight: '→' };

function keyName(key: string, names: Record<string, string>): string {
  return names[key] ?? (key.length === 1 ? key.toUpperCase() : key);
}

/** The keys as the shortcut help shows them on macOS ("⌘⇧T") or elsewhere ("Ctrl+Shift+T"). */
export function shownKeys(row: KeyRow, apple: boolean): string {
  const override = apple ? row.shown?.mac : row.shown?.other;
  if (override !== undefined) return override;
  const keys = (apple ? row.mac : undefined) ?? row.keys ?? '';
  const parts = keyParts(keys);
  if (apple) {
    return orderedModifiers(parts).map((modifier) => appleSymbols[modifier]).join('') + keyName(parts.key, appleKeys);
  }
  return [...orderedModifiers(parts).map((modifier) => otherNames[modifier]), keyName(parts.key, otherKeys)].join('+');
}

/** The key in the host menu's notation ("CmdOrCtrl+Shift+H"). */
export function menuAccelerator(command: KeyCommand): string {
  const parts = keyParts(keyRowOf(command).keys ?? '');
  const names = orderedModifiers(parts).map((modifier) => (modifier === 'Mod' ? 'CmdOrCtrl' : modifier));
  return [...names, parts.key.length === 1 ? parts.key.toUpperCase() : parts.key].join('+');
}

/** A tooltip that names a command's keys for both kinds of keyboard: "Settings (Ctrl+, or ⌘,)". */
export function tooltipWithKeys(text: string, command: KeyCommand): string {
  const row = keyRowOf(command);
  return `${text} (${shownKeys(row, false)} or ${shownKeys(row, true)})`;
}

type KeyFacts = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey'>;

/** Whether a key event held with Ctrl or Cmd matches a page row; Alt is not looked at. */
export function matchesPageRow(event: KeyFacts, row: KeyRow): boolean {
  const parts = keyParts(row.keys ?? '');
  if (!parts.modifiers.has('Mod') || (!event.ctrlKey && !event.metaKey)) return false;
  if (!row.anyShift && event.shiftKey !== parts.modifiers.has('Shift')) return false;
  return row.caseSensitive ? event.key === parts.key : event.key.toLowerCase() === parts.key;
}
