// A page's provider for a component under test: a state built as the page
// builds it, commands that are spies unless given, and a dispatch the test hears.

import type { ReactNode } from 'react';
import { vi } from 'vitest';
import { PageProvider, type PageCommands } from '../../src/app/pageContext';
import { initialPageState, type PageAction, type PageDialog, type PageState } from '../../src/app/pageState';
import { defaultSettings } from '../../src/settings/appSettings';
import { freshSession } from '../../src/tabs/notebookTabs';

export function pageState(change: (state: PageState) => PageState = (state) => state): PageState {
  const state = initialPageState(
    defaultSettings(),
    (fresh) => {
      const { id, title } = fresh();
      return freshSession(id, title);
    },
    () => 'tab',
  );
  return change(state);
}

export function withDialogOpen(state: PageState, dialog: PageDialog, open: boolean): PageState {
  return { ...state, dialogs: { ...state.dialogs, [dialog]: open } };
}

export function pageCommands(given: Partial<PageCommands> = {}): PageCommands {
  return {
    inHost: false,
    latest: () => pageState(),
    newTab: vi.fn(),
    closeTab: vi.fn(async () => {}),
    reopenClosedTab: vi.fn(),
    duplicateTab: vi.fn(),
    saveTab: vi.fn(async () => {}),
    showFilePath: vi.fn(),
    openFile: vi.fn(async () => {}),
    openRecentFile: vi.fn(async () => {}),
    saveSettings: vi.fn(),
    checkForUpdates: undefined,
    focusEditor: vi.fn(),
    ...given,
  };
}

/** A dispatch that calls `onClose` when the dialog is closed through the page's state. */
export function dialogClosing(dialog: PageDialog, onClose: () => void): (action: PageAction) => void {
  return (action) => {
    if (action.type === 'closeDialog' && action.dialog === dialog) onClose();
  };
}

export function InPage(props: {
  state: PageState;
  dispatch?: (action: PageAction) => void;
  commands?: PageCommands;
  children: ReactNode;
}) {
  return (
    <PageProvider state={props.state} dispatch={props.dispatch ?? (() => {})} commands={props.commands ?? pageCommands()}>
      {props.children}
    </PageProvider>
  );
}
