import { usePageCommands, usePageDispatch } from '../app/pageContext';
import type { PageDialog } from '../app/pageState';

/**
 * What the tab bar does, from the page's commands: a tab chosen with the mouse
 * takes the keyboard to its text, as typing there is what comes next.
 */
export interface TabActions {
  select(tabId: string): void;
  close(tabId: string): void;
  reorder(from: number, to: number): void;
  newTab(): void;
  duplicate(tabId: string): void;
  save(tabId: string): void;
  saveAs(tabId: string): void;
  showFilePath(tabId: string): void;
  reopenClosed(): void;
  openDialog(dialog: PageDialog): void;
}

export function useTabActions(): TabActions {
  const dispatch = usePageDispatch();
  const commands = usePageCommands();
  const thenEdit =
    <Args extends unknown[]>(act: (...args: Args) => void) =>
    (...args: Args) => {
      act(...args);
      commands.focusEditor();
    };
  return {
    select: thenEdit((tabId: string) => dispatch({ type: 'selectTab', tabId })),
    close: (tabId) => void commands.closeTab(tabId).then(commands.focusEditor),
    reorder: (from, to) => dispatch({ type: 'moveTab', from, to }),
    newTab: thenEdit(commands.newTab),
    duplicate: thenEdit(commands.duplicateTab),
    save: (tabId) => void commands.saveTab(tabId, false),
    saveAs: (tabId) => void commands.saveTab(tabId, true),
    showFilePath: commands.showFilePath,
    reopenClosed: thenEdit(commands.reopenClosedTab),
    openDialog: (dialog) => dispatch({ type: 'openDialog', dialog }),
  };
}
