import { useCallback, useMemo, useRef, type RefObject } from 'react';
import type { NotebookEditorHandle } from '../editor/NotebookEditor';
import { fileSeenOf } from '../files/fileFingerprint';
import {
  openNotebookFile,
  proposedSavePath,
  readNotebookFile,
  saveNotebookFile,
  showFileError,
  showNotPlainTextWarning,
  type OpenedNotebook,
  type SavedNotebook,
} from '../files/notebookFiles';
import { addRecentFile, removeRecentFile } from '../files/recentFiles';
import { failureText } from '../shared/failureText';
import { findTab, hasFilePath, randomTabId, type NotebookTab } from '../tabs/notebookTabs';
import type { PageCommands } from './pageContext';
import type { PageOwner } from './pageOwner';

export type FileCommands = Pick<PageCommands, 'openFile' | 'openRecentFile' | 'saveTab'>;

async function reportFileError(failure: unknown, title: string): Promise<void> {
  try {
    await showFileError(failure, title);
  } catch (shown) {
    console.error(`${title}:`, failureText(failure), shown);
  }
}

/** Writes `text` of a tab to its file, or where the save dialog says; null when the user cancelled. */
function writeTab(tab: NotebookTab, text: string, forceDialog: boolean): Promise<SavedNotebook | null> {
  return saveNotebookFile({
    path: hasFilePath(tab) ? tab.filePath : undefined,
    text,
    forceDialog,
    defaultPath: proposedSavePath(tab),
    confirmOverwrite: tab.confirmOverwrite === true,
    seen: fileSeenOf(tab),
    baseline: tab.baseline,
  });
}

type RecentChange = (change: (list: readonly string[]) => readonly string[]) => void;

/** Opening, opening again from the recent list, and saving; each keeps the recent list. */
export function useFileCommands(owner: PageOwner, editorRef: RefObject<NotebookEditorHandle | null>): FileCommands {
  const { dispatch, latest } = owner;
  // The recent list is stored as it changes, and the page's state holds it.
  const recentFilesNow: RecentChange = useCallback(
    (change) => dispatch({ type: 'recentFilesChanged', list: change(latest().recentFiles) }),
    [dispatch, latest],
  );

  // A file that is not plain UTF-8 text is told once and marked, so that a save over it asks first.
  const openInNewTab = useCallback(
    (opened: OpenedNotebook) => {
      const { path, text, notPlainText, seen } = opened;
      dispatch({ type: 'fileOpened', id: randomTabId(), path, text, confirmOverwrite: notPlainText !== null, seen });
      // The opened notebook takes the keyboard, as a tab chosen with the mouse does.
      editorRef.current?.focus();
      recentFilesNow((list) => addRecentFile(list, path));
      void showNotPlainTextWarning(opened).catch((failure) => console.error('not plain text:', failureText(failure)));
    },
    [dispatch, editorRef, recentFilesNow],
  );

  const openFile = useCallback(async () => {
    let opened: OpenedNotebook | null;
    try {
      opened = await openNotebookFile();
    } catch (failure) {
      await reportFileError(failure, 'Open failed');
      return;
    }
    if (opened) openInNewTab(opened);
  }, [openInNewTab]);

  const openRecentFile = useCallback(
    async (path: string) => {
      let opened: OpenedNotebook;
      try {
        opened = await readNotebookFile(path);
      } catch (failure) {
        recentFilesNow((list) => removeRecentFile(list, path));
        await reportFileError(failure, 'Open recent failed');
        return;
      }
      openInNewTab(opened);
    },
    [openInNewTab, recentFilesNow],
  );

  const saveTab = useSaveTab(owner, recentFilesNow);
  return useMemo(() => ({ openFile, openRecentFile, saveTab }), [openFile, openRecentFile, saveTab]);
}

function useSaveTab({ dispatch, latest }: PageOwner, recentFilesNow: RecentChange): FileCommands['saveTab'] {
  // One save at a time: a save reads its file to see whether someone else wrote
  // it, so it must start from what the save before it wrote and bound.
  const savesRef = useRef<Promise<void>>(Promise.resolve());
  return useCallback(
    (tabId: string, forceDialog: boolean): Promise<void> => {
      const pressed = findTab(latest().session, tabId);
      if (!pressed) return savesRef.current;
      // The text as it is when the user asks, written even when an earlier save is still going.
      const text = pressed.content;
      const saving = savesRef.current.then(async () => {
        const tab = findTab(latest().session, tabId);
        if (!tab) return;
        let written: SavedNotebook | null;
        try {
          written = await writeTab(tab, text, forceDialog);
        } catch (failure) {
          await reportFileError(failure, 'Save failed');
          return;
        }
        if (written === null) return;
        dispatch({ type: 'saveFinished', tabId, text, path: written.path, seen: written.seen });
        recentFilesNow((list) => addRecentFile(list, written.path));
      });
      savesRef.current = saving.catch((failure) => console.error('save:', failureText(failure)));
      return savesRef.current;
    },
    [dispatch, latest, recentFilesNow],
  );

}
