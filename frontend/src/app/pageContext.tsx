// The page's state, its dispatch and its commands, handed down through React
// context so that a component reads what it shows and dispatches what it does.

import { createContext, useContext, type ReactNode } from 'react';
import type { AppSettings } from '../settings/appSettings';
import type { PageAction, PageState } from './pageState';

/**
 * What the page does that is more than one action: operations that wait on a
 * dialog or the host act on the state as it is after the wait, and tab ids
 * are made here so that the reducer stays pure.
 */
export interface PageCommands {
  /** Whether the page runs inside the desktop host: file commands and native menus. */
  inHost: boolean;
  /** The state with every action so far, for a handler that runs between renders. */
  latest(): PageState;
  newTab(): void;
  /** Closes a tab, after asking when it has unsaved changes. */
  closeTab(tabId: string): Promise<void>;
  reopenClosedTab(): void;
  duplicateTab(tabId: string): void;
  /** Saves a tab, through the save dialog when `forceDialog` is set. */
  saveTab(tabId: string, forceDialog: boolean): Promise<void>;
  showFilePath(tabId: string): void;
  openFile(): Promise<void>;
  openRecentFile(path: string): Promise<void>;
  saveSettings(settings: AppSettings): void;
  /** The check the user asks for; none in browser mode. */
  checkForUpdates: (() => void) | undefined;
  /** Gives the keyboard to the editor's text. */
  focusEditor(): void;
}

const PageStateContext = createContext<PageState | null>(null);
const PageDispatchContext = createContext<((action: PageAction) => void) | null>(null);
const PageCommandsContext = createContext<PageCommands | null>(null);

function present<T>(value: T | null, name: string): T {
  if (value === null) throw new Error(`${name} is used outside the page's provider`);
  return value;
}

export function usePage(): PageState {
  return present(useContext(PageStateContext), 'usePage');
}

export function usePageDispatch(): (action: PageAction) => void {
  return present(useContext(PageDispatchContext), 'usePageDispatch');
}

export function usePageCommands(): PageCommands {
  return present(useContext(PageCommandsContext), 'usePageCommands');
}

export function PageProvider(props: {
  state: PageState;
  dispatch: (action: PageAction) => void;
  commands: PageCommands;
  children: ReactNode;
}) {
  return (
    <PageStateContext.Provider value={props.state}>
      <PageDispatchContext.Provider value={props.dispatch}>
        <PageCommandsContext.Provider value={props.commands}>{props.children}</PageCommandsContext.Provider>
      </PageDispatchContext.Provider>
    </PageStateContext.Provider>
  );
}
