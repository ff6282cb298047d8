// The page's own keys, tried before the editor sees a key (capture phase).
import { keyRows, matchesPageRow, type PageCommand } from '../shared/keyTable';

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

function commandAction(command: PageCommand, actions: GlobalKeyActions): (() => void) | undefined {
  const { saveActiveTab } = actions;
  switch (command) {
    case 'newTab':
      return actions.newTab;
    case 'closeTab':
      return actions.closeActiveTab;
    case 'reopenClosedTab':
      return actions.reopenClosedTab;
    case 'openHelp':
      return actions.openHelp;
    case 'openFile':
      return actions.openFile;
    case 'saveTab':
      return saveActiveTab && (() => saveActiveTab(false));
    case 'saveTabAs':
      return saveActiveTab && (() => saveActiveTab(true));
  }
}

/** The action of the first row that matches the key, or none; only with Ctrl or Cmd held. */
export function globalKeyAction(event: KeyFacts, actions: GlobalKeyActions): (() => void) | null {
  for (const row of keyRows('page')) {
    if (!matchesPageRow(event, row)) continue;
    // A key whose action is not offered here (browser mode) is left to the browser.
    return commandAction(row.command as PageCommand, actions) ?? null;
  }
  return null;
}
