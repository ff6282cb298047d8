import { useEffect, useRef } from 'react';
import { flushSync } from 'react-dom';
import { globalKeyAction, type GlobalKeyActions } from './globalKeys';
import type { PageCommands } from './pageContext';
import type { PageOwner } from './pageOwner';

function keyActions(commands: PageCommands, { dispatch, latest }: PageOwner): GlobalKeyActions {
  const { inHost } = commands;
  return {
    newTab: commands.newTab,
    closeActiveTab: () => void commands.closeTab(latest().session.activeTabId),
    reopenClosedTab: commands.reopenClosedTab,
    openHelp: () => dispatch({ type: 'openDialog', dialog: 'help' }),
    openFile: inHost ? () => void commands.openFile() : undefined,
    saveActiveTab: inHost ? (forceDialog) => void commands.saveTab(latest().session.activeTabId, forceDialog) : undefined,
  };
}

/** The page's own keys, listened for from start-up on, before the editor sees a key. */
export function useGlobalKeys(commands: PageCommands, owner: PageOwner): void {
  // Refreshed on every render, so that a key always calls the current commands.
  const actionsRef = useRef<GlobalKeyActions | null>(null);
  actionsRef.current = keyActions(commands, owner);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const actions = actionsRef.current;
      const act = actions && globalKeyAction(event, actions);
      if (!act) return;
      event.preventDefault();
      // The editor shows the new tab before the next key arrives, so that key goes into it.
      flushSync(act);
    };
    window.addEventListener('keydown', onKeyDown, true);
    return () => window.removeEventListener('keydown', onKeyDown, true);
  }, []);
}
