import { useCallback, useEffect, useRef } from 'react';
import { installAppMenu, noAppMenu, type AppMenuHandlers } from './appMenu';
import type { PageCommands } from './pageContext';
import type { PageOwner } from './pageOwner';

function menuHandlers(commands: PageCommands, { dispatch, latest }: PageOwner): AppMenuHandlers {
  return {
    openAbout: () => dispatch({ type: 'openDialog', dialog: 'about' }),
    openSettings: () => dispatch({ type: 'openDialog', dialog: 'settings' }),
    openHelp: () => dispatch({ type: 'openDialog', dialog: 'help' }),
    checkForUpdates: () => commands.checkForUpdates?.(),
    openFile: () => void commands.openFile(),
    openRecentFile: (path) => void commands.openRecentFile(path),
    saveActiveTab: (forceDialog) => void commands.saveTab(latest().session.activeTabId, forceDialog),
  };
}

/**
 * The window's menu bar, in the host only: built at start-up and again for
 * each new recent list, as "Open Recent" is taken from the list when it is built.
 */
export function useAppMenu(commands: PageCommands, owner: PageOwner, recentFiles: readonly string[]): void {
  const { inHost } = commands;
  // Refreshed on every render, so that the menu always calls the current handlers.
  const handlersRef = useRef<AppMenuHandlers | null>(null);
  handlersRef.current = menuHandlers(commands, owner);
  const handlers = useCallback(() => handlersRef.current!, []);
  const installedRef = useRef(noAppMenu());
  const builtRef = useRef(false);

  useEffect(() => {
    if (inHost) void installAppMenu(handlers, owner.latest().recentFiles, installedRef.current);
    // Start-up runs once per page load.
  }, []);

  useEffect(() => {
    // The start-up build above took this list already.
    if (!builtRef.current) {
      builtRef.current = true;
      return;
    }
    if (inHost) void installAppMenu(handlers, recentFiles, installedRef.current);
  }, [handlers, inHost, recentFiles]);
}
