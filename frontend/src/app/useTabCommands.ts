import { useCallback, useMemo } from 'react';
import { findTab, hasFilePath, randomTabId } from '../tabs/notebookTabs';
import { askToClose } from './hostQuestions';
import type { PageCommands } from './pageContext';
import type { PageOwner } from './pageOwner';

export type TabCommands = Pick<PageCommands, 'newTab' | 'closeTab' | 'reopenClosedTab' | 'duplicateTab' | 'showFilePath'>;

/** The tab operations; new tab ids are made here, so that the reducer stays pure. */
export function useTabCommands({ dispatch, latest }: PageOwner, inHost: boolean): TabCommands {
  const newTab = useCallback(() => dispatch({ type: 'newTab', id: randomTabId() }), [dispatch]);

  const closeTab = useCallback(
    async (tabId: string) => {
      const tab = findTab(latest().session, tabId);
      if (!tab) return;
      if (tab.content !== tab.baseline && !(await askToClose(inHost, tab.title))) return;
      // The tab as it is after the answer goes to the closed list, if it is still open.
      dispatch({ type: 'closeTab', tabId, id: randomTabId() });
    },
    [dispatch, inHost, latest],
  );

  const reopenClosedTab = useCallback(() => dispatch({ type: 'reopenClosedTab', id: randomTabId() }), [dispatch]);

  const duplicateTab = useCallback(
    (tabId: string) => dispatch({ type: 'duplicateTab', tabId, id: randomTabId() }),
    [dispatch],
  );

  const showFilePath = useCallback(
    (tabId: string) => {
      const tab = findTab(latest().session, tabId);
      if (tab && hasFilePath(tab)) dispatch({ type: 'filePathNotice', path: tab.filePath });
    },
    [dispatch, latest],
  );

  return useMemo(
    () => ({ newTab, closeTab, reopenClosedTab, duplicateTab, showFilePath }),
    [newTab, closeTab, reopenClosedTab, duplicateTab, showFilePath],
  );
}
