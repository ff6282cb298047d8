// The page's own keys, tried before the editor sees a key (capture phase).

export interface GlobalKeyActions {
  newTab: () => void;
  closeActiveTab: () => void;
  reopenClosedTab: () => void;
  openHelp: () => void;
  /** Absent in browser mode, where the browser keeps Ctrl+O. */
  openFile?: () => void;
  /** Absent in browser mode, where the browser keeps Ctrl+S and Ctrl+Shift+S. */
  saveActiveTab?: (forceDialog: boolean) => void;
}

type KeyFacts = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey'>;

/** The action of the first row that matches the key, or none; only with Ctrl or Cmd held. */
export function globalKeyAction(event: KeyFacts, actions: GlobalKeyActions): (() => void) | null {
  if (!event.ctrlKey && !event.metaKey) return null;
  const { key, shiftKey: shift } = event;
  const lower = key.toLowerCase();
  if (key === 't' && !shift) return actions.newTab;
  if (key === 'w') return actions.closeActiveTab;
  if (lower === 't' && shift) return actions.reopenClosedTab;
  if (lower === 'h' && shift) return actions.openHelp;
  const { openFile, saveActiveTab } = actions;
  if (lower === 'o' && !shift && openFile) return openFile;
  if (lower === 's' && saveActiveTab) return () => saveActiveTab(shift);
  return null;
}
