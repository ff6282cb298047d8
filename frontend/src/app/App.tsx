import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { isZenvel } from '@zenvel/core';
import { NotebookEditor, type NotebookEditorHandle } from '../editor/NotebookEditor';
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
import { fileSeenOf } from '../files/fileFingerprint';
import { addRecentFile, loadRecentFiles, removeRecentFile } from '../files/recentFiles';
import { failureText } from '../shared/failureText';
import type { NotebookEvaluation } from '../notebook/evaluation';
import { clampFractionDigits, loadSettings, saveSettings, type AppSettings } from '../settings/appSettings';
import { followColorScheme } from '../settings/colorScheme';
import { SettingsDialog } from '../settings/SettingsDialog';
import { loadSession, type UnreadableSession } from '../tabs/appSession';
import { SessionWriter } from '../tabs/sessionWriter';
import {
  keepUnreadableSessionFile,
  sessionNotKeptAsideText,
  sessionNotRestoredText,
  sessionNotRestoredTitle,
} from '../tabs/unreadableSession';
import { FilePathNotice, filePathNoticeMs } from '../tabs/FilePathNotice';
import { findTab, hasFilePath, randomTabId } from '../tabs/notebookTabs';
import { TabBar } from '../tabs/TabBar';
import { globalKeyAction, type GlobalKeyActions } from './globalKeys';
import { NotebookGlobalError } from './NotebookGlobalError';
import { AboutDialog } from './AboutDialog';
import { HelpDialog } from './HelpDialog';
import { installAppMenu, noAppMenu, type AppMenuHandlers } from './appMenu';
import { checkForUpdates, checkForUpdatesAtStartup, hostUpdateCheck } from '../update/checkForUpdates';
import { initialPageState, pageReducer } from './pageState';
import { sessionNotStoredText, sessionNotStoredTitle, tabsNotKeptText, unsavedChangesQuestion } from './texts';
import { useStateOwner } from './useStateOwner';

export function App() {
  const inHost = isZenvel();

  // --- State -----------------------------------------------------------------
  // A stored session that could not be read whole, to be kept as a file and told at start-up.
  const unreadableRef = useRef<UnreadableSession | null>(null);
  // The tabs, the closed list, the settings and the error texts have one owner;
  // `latest` is that state with every action so far, for operations that wait.
  const [state, dispatch, latest] = useStateOwner(pageReducer, () =>
    initialPageState(
      loadSettings(),
      (fresh) => loadSession(fresh, undefined, (unreadable) => (unreadableRef.current = unreadable)),
      randomTabId,
    ),
  );
  const { session, settings } = state;
  const [initialSettings] = useState(settings);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [helpOpen, setHelpOpen] = useState(false);
  const [aboutOpen, setAboutOpen] = useState(false);
  const [filePathNotice, setFilePathNotice] = useState<string | null>(null);
  const [recentFiles, setRecentFiles] = useState<string[]>(loadRecentFiles);

  const recentFilesRef = useRef(recentFiles);
  const editorRef = useRef<NotebookEditorHandle>(null);
  const [initialTab] = useState(() => findTab(session, session.activeTabId));
  const shownTabIdRef = useRef(session.activeTabId);
  const sessionStoreFailingRef = useRef(false);
  const startedRef = useRef(false);

  const setRecent = useCallback((next: string[]) => {
    recentFilesRef.current = next;
    setRecentFiles(next);
  }, []);

  // --- Session store ----------------------------------------------------------
  const [sessionWriter] = useState(() => new SessionWriter());
  // The open tabs last told as not kept: a tab is told again only once it was kept in between.
  const toldNotKeptRef = useRef<ReadonlySet<string>>(new Set());

  // While a damaged stored session has no copy anywhere else, nothing is written over it.
  const sessionHeldRef = useRef(false);

  const tellAboutSession = useCallback(
    (text: string, title = sessionNotStoredTitle) => {
      if (inHost) {
        void import('@zenvel/dialog')
          .then(({ message }) => message(text, { title, kind: 'warning' }))
          .catch((failure) => console.error(`${title}:`, failure));
      } else {
        window.alert(text);
      }
    },
    [inHost],
  );

  /**
   * Writes the whole session as it stands, or as much of it as the storage
   * takes. Each open tab whose text stops being kept is told at once (unless
   * `quiet`); any other refusal is told once in a row.
   */
  const writeSession = useCallback(
    (quiet = false) => {
      if (sessionHeldRef.current) return;
      const written = sessionWriter.write(latest().session);
      const notKept = written.notKept;
      const newlyNotKept = notKept.some((tab) => !toldNotKeptRef.current.has(tab.id));
      if (!quiet || !newlyNotKept) toldNotKeptRef.current = new Set(notKept.map((tab) => tab.id));
      if (written.stored) {
        sessionStoreFailingRef.current = false;
      }
      if (quiet) return;
      if (notKept.length > 0) {
        if (newlyNotKept) tellAboutSession(tabsNotKeptText(notKept.map((tab) => tab.title), written.stored));
        return;
      }
      if (written.stored || sessionStoreFailingRef.current) return;
      sessionStoreFailingRef.current = true;
      tellAboutSession(sessionNotStoredText(failureText(written.failure)));
    },
    [latest, sessionWriter, tellAboutSession],
  );

  /**
   * Keeps a damaged stored session as a file and tells the user, once, where
   * its copy is. Writing the session resumes once a copy is kept somewhere.
   */
  const keepUnreadableSession = useCallback(
    async (unreadable: UnreadableSession) => {
      let path: string | null = null;
      let failure: unknown = new Error('the page storage is full');
      if (inHost) {
        try {
          path = await keepUnreadableSessionFile(unreadable, new Date());
        } catch (refused) {
          failure = refused;
        }
      }
      const kept = path !== null || unreadable.keptInStorage;
      tellAboutSession(kept ? sessionNotRestoredText(path) : sessionNotKeptAsideText(failureText(failure)), sessionNotRestoredTitle);
      if (kept && sessionHeldRef.current) {
        sessionHeldRef.current = false;
        writeSession();
      }
    },
    [inHost, tellAboutSession, writeSession],
  );

  // --- Editor callbacks -------------------------------------------------------
  // The editor names the tab each change and outcome belongs to.
  const onEvaluation = useCallback(
    (_evaluation: NotebookEvaluation | null, error: string | null, tabId: string) =>
      dispatch({ type: 'evaluated', tabId, error }),
    [dispatch],
  );

  const onDocumentChange = useCallback(
    (text: string, tabId: string, firstLine: string) => dispatch({ type: 'documentChanged', tabId, text, firstLine }),
    [dispatch],
  );

  // --- Tab operations ---------------------------------------------------------
  const selectTab = useCallback((tabId: string) => dispatch({ type: 'selectTab', tabId }), [dispatch]);
  const newTab = useCallback(() => dispatch({ type: 'newTab', id: randomTabId() }), [dispatch]);

  const askToClose = useCallback(
    async (title: string): Promise<boolean> => {
      const question = unsavedChangesQuestion(title);
      if (!inHost) return window.confirm(question);
      try {
        const { ask } = await import('@zenvel/dialog');
        return await ask(question, { title: 'Unsaved changes', kind: 'warning', okLabel: 'Close tab', cancelLabel: 'Cancel' });
      } catch (failure) {
        // Without an answer the tab stays open: closing it could lose its text.
        console.error('unsaved changes question:', failure);
        return false;
      }
    },
    [inHost],
  );

  const closeTab = useCallback(
    async (tabId: string) => {
      const tab = findTab(latest().session, tabId);
      if (!tab) return;
      if (tab.content !== tab.baseline && !(await askToClose(tab.title))) return;
      // The tab as it is after the answer goes to the closed list, if it is still open.
      dispatch({ type: 'closeTab', tabId, id: randomTabId() });
    },
    [askToClose, dispatch, latest],
  );

  const reopenClosedTab = useCallback(() => dispatch({ type: 'reopenClosedTab', id: randomTabId() }), [dispatch]);

  const duplicateTab = useCallback(
    (tabId: string) => dispatch({ type: 'duplicateTab', tabId, id: randomTabId() }),
    [dispatch],
  );

  const moveTab = useCallback((from: number, to: number) => dispatch({ type: 'moveTab', from, to }), [dispatch]);

  const showFilePath = useCallback(
    (tabId: string) => {
      const tab = findTab(latest().session, tabId);
      if (tab && hasFilePath(tab)) setFilePathNotice(tab.filePath);
    },
    [latest],
  );

  // --- File operations --------------------------------------------------------
  const reportFileError = useCallback(async (failure: unknown, title: string) => {
    try {
      await showFileError(failure, title);
    } catch (shown) {
      console.error(`${title}:`, failureText(failure), shown);
    }
  }, []);

  // A file that is not plain UTF-8 text is told once and marked, so that a save over it asks first.
  const openInNewTab = useCallback(
    (opened: OpenedNotebook) => {
      const { path, text, notPlainText, seen } = opened;
      dispatch({ type: 'fileOpened', id: randomTabId(), path, text, confirmOverwrite: notPlainText !== null, seen });
      // The opened notebook takes the keyboard, as a tab chosen with the mouse does.
      editorRef.current?.focus();
      setRecent(addRecentFile(recentFilesRef.current, path));
      void showNotPlainTextWarning(opened).catch((failure) => console.error('not plain text:', failureText(failure)));
    },
    [dispatch, setRecent],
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
  }, [openInNewTab, reportFileError]);

  const openRecentFile = useCallback(
    async (path: string) => {
      let opened: OpenedNotebook;
      try {
        opened = await readNotebookFile(path);
      } catch (failure) {
        setRecent(removeRecentFile(recentFilesRef.current, path));
        await reportFileError(failure, 'Open recent failed');
        return;
      }
      openInNewTab(opened);
    },
    [openInNewTab, reportFileError, setRecent],
  );

  // One save at a time: a save reads its file to see whether someone else wrote
  // it, so it must start from what the save before it wrote and bound.
  const savesRef = useRef<Promise<void>>(Promise.resolve());
  const saveTab = useCallback(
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
          written = await saveNotebookFile({
            path: hasFilePath(tab) ? tab.filePath : undefined,
            text,
            forceDialog,
            defaultPath: proposedSavePath(tab),
            confirmOverwrite: tab.confirmOverwrite === true,
            seen: fileSeenOf(tab),
            baseline: tab.baseline,
          });
        } catch (failure) {
          await reportFileError(failure, 'Save failed');
          return;
        }
        if (written === null) return;
        dispatch({ type: 'saveFinished', tabId, text, path: written.path, seen: written.seen });
        setRecent(addRecentFile(recentFilesRef.current, written.path));
      });
      savesRef.current = saving.catch((failure) => console.error('save:', failureText(failure)));
      return savesRef.current;
    },
    [dispatch, latest, reportFileError, setRecent],
  );

  // --- Settings ---------------------------------------------------------------
  const onSaveSettings = useCallback((settings: AppSettings) => {
    const saved: AppSettings = {
      ...settings,
      resultFormat: {
        ...settings.resultFormat,
        maximumFractionDigits: clampFractionDigits(settings.resultFormat.maximumFractionDigits),
      },
    };
    saveSettings(saved);
    dispatch({ type: 'settingsSaved', settings: saved });
  }, [dispatch]);

  // --- Native application menu -----------------------------------------------
  // Refreshed on every render, so that the menu always calls the current handlers.
  const appMenuHandlersRef = useRef<AppMenuHandlers | null>(null);
  appMenuHandlersRef.current = {
    openAbout: () => setAboutOpen(true),
    openSettings: () => setSettingsOpen(true),
    openHelp: () => setHelpOpen(true),
    checkForUpdates: () => void checkForUpdates({ beforeInstall: () => writeSession() }),
    openFile: () => void openFile(),
    openRecentFile: (path) => void openRecentFile(path),
    saveActiveTab: (forceDialog) => void saveTab(latest().session.activeTabId, forceDialog),
  };
  const appMenuHandlers = useCallback(() => appMenuHandlersRef.current!, []);
  const installedAppMenuRef = useRef(noAppMenu());

  // --- Global keys ------------------------------------------------------------
  const keyActionsRef = useRef<GlobalKeyActions | null>(null);
  keyActionsRef.current = {
    newTab,
    closeActiveTab: () => void closeTab(latest().session.activeTabId),
    reopenClosedTab,
    openHelp: () => setHelpOpen(true),
    openFile: inHost ? () => void openFile() : undefined,
    saveActiveTab: inHost ? (forceDialog) => void saveTab(latest().session.activeTabId, forceDialog) : undefined,
  };

  // --- Start-up, in this order ------------------------------------------------
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const actions = keyActionsRef.current;
      const act = actions && globalKeyAction(event, actions);
      if (!act) return;
      event.preventDefault();
      // The editor shows the new tab before the next key arrives, so that key goes into it.
      flushSync(act);
    };
    window.addEventListener('keydown', onKeyDown, true);
    if (inHost) void installAppMenu(appMenuHandlers, recentFilesRef.current, installedAppMenuRef.current);
    return () => window.removeEventListener('keydown', onKeyDown, true);
    // Start-up runs once per page load.
  }, []);

  // Start-up goes on with the colour scheme, then the rest below.
  useEffect(() => followColorScheme(settings.colorScheme), [settings.colorScheme]);

  useEffect(() => {
    // With the setting as it was loaded; the session is written just before an update installs.
    void checkForUpdatesAtStartup(initialSettings.checkUpdatesOnStartup, () => writeSession());
    const unreadable = unreadableRef.current;
    if (unreadable) {
      // Its only copy may be the stored text itself until the file is written.
      sessionHeldRef.current = !unreadable.keptInStorage;
      void keepUnreadableSession(unreadable);
    }
    writeSession();
    startedRef.current = true;
    // Typing is what comes first: the keys go to the text without a click into it.
    editorRef.current?.focus();
    const onPageHide = () => writeSession(true);
    window.addEventListener('pagehide', onPageHide);
    return () => window.removeEventListener('pagehide', onPageHide);
    // Start-up runs once per page load.
  }, []);

  // "Open Recent" is taken from the list when the menu is built: a new list rebuilds it.
  const menuRecentFilesRef = useRef(recentFiles);
  useEffect(() => {
    if (menuRecentFilesRef.current === recentFiles) return;
    menuRecentFilesRef.current = recentFiles;
    if (inHost) void installAppMenu(appMenuHandlers, recentFiles, installedAppMenuRef.current);
  }, [appMenuHandlers, inHost, recentFiles]);

  // The tab that became active is shown in the editor; what is kept of closed tabs goes.
  useLayoutEffect(() => {
    const editor = editorRef.current;
    if (!editor) return;
    const now = latest().session;
    const active = findTab(now, now.activeTabId);
    if (active && active.id !== shownTabIdRef.current) {
      shownTabIdRef.current = active.id;
      editor.showDocument(active.id, active.content);
    }
    editor.retainDocuments(now.tabs.map((tab) => tab.id));
  }, [latest, session]);

  // Every change of the tabs, the active tab or the closed list (texts included) is written at once.
  useEffect(() => {
    if (startedRef.current) writeSession();
  }, [session, writeSession]);

  // The file-path notice goes 6 seconds after it last showed a different path.
  useEffect(() => {
    if (filePathNotice === null) return;
    const timer = window.setTimeout(() => setFilePathNotice(null), filePathNoticeMs);
    return () => window.clearTimeout(timer);
  }, [filePathNotice]);

  // A tab chosen with the mouse takes the keyboard to its text, as typing there is what comes next.
  const thenEdit =
    <Args extends unknown[]>(act: (...args: Args) => void) =>
    (...args: Args) => {
      act(...args);
      editorRef.current?.focus();
    };

  // --- Page -------------------------------------------------------------------
  const errorText = state.errorTexts[session.activeTabId] ?? null;

  return (
    <div className="appShell">
      <SettingsDialog
        open={settingsOpen}
        appliedFormat={settings.resultFormat}
        appliedSmartCopyAsDefault={settings.smartCopyAsDefault}
        appliedColorScheme={settings.colorScheme}
        appliedCheckUpdatesOnStartup={settings.checkUpdatesOnStartup}
        onClose={() => setSettingsOpen(false)}
        onSave={onSaveSettings}
        onCheckForUpdates={hostUpdateCheck(() => writeSession())}
      />
      <HelpDialog open={helpOpen} onClose={() => setHelpOpen(false)} />
      <AboutDialog open={aboutOpen} onClose={() => setAboutOpen(false)} />
      <main className="notebookMain">
        <section className="editorPane" aria-label="Notebook">
          <TabBar
            tabs={session.tabs}
            activeTabId={session.activeTabId}
            onSelect={thenEdit(selectTab)}
            onClose={(tabId) => void closeTab(tabId).then(() => editorRef.current?.focus())}
            onReorder={moveTab}
            onNewTab={thenEdit(newTab)}
            onDuplicateTab={thenEdit(duplicateTab)}
            onSaveTab={(tabId) => void saveTab(tabId, false)}
            onSaveAsTab={(tabId) => void saveTab(tabId, true)}
            onShowFilePath={showFilePath}
            onReopenClosedTab={thenEdit(reopenClosedTab)}
            canReopenClosed={session.closedTabs.length > 0}
            onOpenSettings={() => setSettingsOpen(true)}
            onOpenHelp={() => setHelpOpen(true)}
            fileIoEnabled={inHost}
            nativeContextMenus={inHost}
          />
          {errorText !== null && <NotebookGlobalError text={errorText} />}
          {filePathNotice !== null && <FilePathNotice path={filePathNotice} />}
          <NotebookEditor
            ref={editorRef}
            initialDocument={initialTab?.content ?? ''}
            initialDocumentKey={initialTab?.id}
            resultFormat={settings.resultFormat}
            smartCopyAsDefault={settings.smartCopyAsDefault}
            nativeContextMenus={inHost}
            onEvaluation={onEvaluation}
            onDocumentChange={onDocumentChange}
          />
        </section>
      </main>
    </div>
  );
}
