import { useCallback, useEffect, useRef, useState } from 'react';
import { isZenvel } from '@zenvel/core';
import { NotebookEditor, type NotebookEditorHandle } from '../editor/NotebookEditor';
import {
  openNotebookFile,
  pathBaseName,
  proposedSavePath,
  readNotebookFile,
  saveNotebookFile,
  showFileError,
  showNotPlainTextWarning,
  withEditorLineBreaks,
  type OpenedNotebook,
} from '../files/notebookFiles';
import { addRecentFile, loadRecentFiles, removeRecentFile } from '../files/recentFiles';
import { failureText } from '../shared/failureText';
import type { NotebookEvaluation, NotebookResultFormat } from '../notebook/evaluation';
import { clampFractionDigits, loadSettings, saveSettings, type AppSettings, type ColorScheme } from '../settings/appSettings';
import { followColorScheme } from '../settings/colorScheme';
import { SettingsDialog } from '../settings/SettingsDialog';
import { loadSession, saveSession } from '../tabs/appSession';
import { FilePathNotice, filePathNoticeMs } from '../tabs/FilePathNotice';
import {
  UntitledCounter,
  addTab,
  currentSession,
  currentTabText,
  duplicateTab as duplicateTabIn,
  findTab,
  followEditorText,
  freshTab,
  hasFilePath,
  moveTab as moveTabIn,
  newTab as newTabIn,
  randomTabId,
  removeTab,
  reopenClosedTab as reopenClosedTabIn,
  replaceTab,
  selectTab as selectTabIn,
  storeEditorText,
  type AppSession,
} from '../tabs/notebookTabs';
import { TabBar } from '../tabs/TabBar';
import { globalKeyAction, type GlobalKeyActions } from './globalKeys';
import { NotebookGlobalError } from './NotebookGlobalError';
import { AboutDialog } from './AboutDialog';
import { HelpDialog } from './HelpDialog';
import { installAppMenu, noAppMenu, type AppMenuHandlers } from './appMenu';
import { checkForUpdates, checkForUpdatesAtStartup, hostUpdateCheck } from '../update/checkForUpdates';
import { sessionNotStoredText, sessionNotStoredTitle, unsavedChangesQuestion } from './texts';

export function App() {
  const inHost = isZenvel();

  // --- State -----------------------------------------------------------------
  const [untitled] = useState(() => new UntitledCounter());
  const [initialSettings] = useState(loadSettings);
  const [session, setSession] = useState<AppSession>(() =>
    loadSession(() => ({ id: randomTabId(), title: untitled.nextUntitledTitle() })),
  );
  const [errorTexts, setErrorTexts] = useState<Record<string, string | null>>({});
  const [resultFormat, setResultFormat] = useState<NotebookResultFormat>(initialSettings.resultFormat);
  const [smartCopyAsDefault, setSmartCopyAsDefault] = useState(initialSettings.smartCopyAsDefault);
  const [colorScheme, setColorScheme] = useState<ColorScheme>(initialSettings.colorScheme);
  const [checkUpdatesOnStartup, setCheckUpdatesOnStartup] = useState(initialSettings.checkUpdatesOnStartup);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [helpOpen, setHelpOpen] = useState(false);
  const [aboutOpen, setAboutOpen] = useState(false);
  const [filePathNotice, setFilePathNotice] = useState<string | null>(null);
  const [recentFiles, setRecentFiles] = useState<string[]>(loadRecentFiles);

  // --- Latest-value references ------------------------------------------------
  // Callbacks and operations that wait for a host dialog act on the state as it
  // is when they run. Every change goes through `commit` or `setRecent`, which
  // set the reference with the state, so it is never behind a render.
  const sessionRef = useRef(session);
  const recentFilesRef = useRef(recentFiles);
  const editorRef = useRef<NotebookEditorHandle>(null);
  const lastLoadedTabIdRef = useRef<string | null>(null);
  const sessionStoreFailingRef = useRef(false);
  const startedRef = useRef(false);

  const commit = useCallback((next: AppSession) => {
    if (next === sessionRef.current) return;
    sessionRef.current = next;
    setSession(next);
  }, []);

  /** The editor's text, or none while there is no editor. */
  const editorText = useCallback((): string | null => editorRef.current?.getDocument() ?? null, []);

  const setRecent = useCallback((next: string[]) => {
    recentFilesRef.current = next;
    setRecentFiles(next);
  }, []);

  // --- Session store ----------------------------------------------------------
  /** Writes the whole session; the first refusal in a row is told to the user (unless `quiet`). */
  const writeSession = useCallback(
    (quiet = false) => {
      const written = saveSession(currentSession(sessionRef.current, editorText()));
      if (written.stored) {
        sessionStoreFailingRef.current = false;
        return;
      }
      if (sessionStoreFailingRef.current || quiet) return;
      sessionStoreFailingRef.current = true;
      const text = sessionNotStoredText(failureText(written.failure));
      if (inHost) {
        void import('@zenvel/dialog')
          .then(({ message }) => message(text, { title: sessionNotStoredTitle, kind: 'warning' }))
          .catch((failure) => console.error('session not stored:', failure));
      } else {
        window.alert(text);
      }
    },
    [editorText, inHost],
  );

  // --- Editor callbacks -------------------------------------------------------
  const onEvaluation = useCallback((_evaluation: NotebookEvaluation | null, error: string | null) => {
    const tabId = sessionRef.current.activeTabId;
    setErrorTexts((texts) => ((texts[tabId] ?? null) === error ? texts : { ...texts, [tabId]: error }));
  }, []);

  const onDocumentChange = useCallback((text: string) => commit(followEditorText(sessionRef.current, text)), [commit]);

  // --- Tab operations ---------------------------------------------------------
  const makeUntitledTab = useCallback(() => freshTab(randomTabId(), untitled.nextUntitledTitle()), [untitled]);

  const selectTab = useCallback(
    (tabId: string) => commit(selectTabIn(sessionRef.current, tabId, editorText())),
    [commit, editorText],
  );

  const newTab = useCallback(() => {
    const { id, title } = makeUntitledTab();
    commit(newTabIn(sessionRef.current, id, title, editorText()));
  }, [commit, editorText, makeUntitledTab]);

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
      const asked = sessionRef.current;
      const tab = findTab(asked, tabId);
      if (!tab) return;
      if (currentTabText(asked, tab, editorText()) !== tab.baseline && !(await askToClose(tab.title))) return;
      const now = sessionRef.current;
      const closing = findTab(now, tabId);
      if (!closing) return;
      commit(removeTab(now, tabId, currentTabText(now, closing, editorText()), makeUntitledTab));
      setErrorTexts((texts) => {
        if (!(tabId in texts)) return texts;
        const { [tabId]: _forgotten, ...rest } = texts;
        return rest;
      });
    },
    [askToClose, commit, editorText, makeUntitledTab],
  );

  const reopenClosedTab = useCallback(
    () => commit(reopenClosedTabIn(sessionRef.current, randomTabId(), editorText())),
    [commit, editorText],
  );

  const duplicateTab = useCallback(
    (tabId: string) => commit(duplicateTabIn(sessionRef.current, tabId, randomTabId(), editorText())),
    [commit, editorText],
  );

  const moveTab = useCallback(
    (from: number, to: number) => commit({ ...sessionRef.current, tabs: moveTabIn(sessionRef.current.tabs, from, to) }),
    [commit],
  );

  const showFilePath = useCallback((tabId: string) => {
    const tab = findTab(sessionRef.current, tabId);
    if (tab && hasFilePath(tab)) setFilePathNotice(tab.filePath);
  }, []);

  // --- File operations --------------------------------------------------------
  const reportFileError = useCallback(async (failure: unknown, title: string) => {
    try {
      await showFileError(failure, title);
    } catch (shown) {
      console.error(`${title}:`, failureText(failure), shown);
    }
  }, []);

  const storeActiveText = useCallback(
    () => commit(storeEditorText(sessionRef.current, sessionRef.current.activeTabId, editorText())),
    [commit, editorText],
  );

  // A file's "\r\n" and "\r" line breaks are taken as the editor gives them back, so it opens clean.
  // A file that is not plain UTF-8 text is told once and marked, so that a save over it asks first.
  const openInNewTab = useCallback(
    (opened: OpenedNotebook) => {
      const { path, text, notPlainText } = opened;
      const content = withEditorLineBreaks(text);
      const tab = {
        id: randomTabId(),
        title: pathBaseName(path),
        content,
        baseline: content,
        filePath: path,
        ...(notPlainText ? { confirmOverwrite: true as const } : {}),
      };
      commit(addTab(sessionRef.current, tab, editorText()));
      setRecent(addRecentFile(recentFilesRef.current, path));
      void showNotPlainTextWarning(opened).catch((failure) => console.error('not plain text:', failureText(failure)));
    },
    [commit, editorText, setRecent],
  );

  const openFile = useCallback(async () => {
    storeActiveText();
    let opened: OpenedNotebook | null;
    try {
      opened = await openNotebookFile();
    } catch (failure) {
      await reportFileError(failure, 'Open failed');
      return;
    }
    if (opened) openInNewTab(opened);
  }, [openInNewTab, reportFileError, storeActiveText]);

  const openRecentFile = useCallback(
    async (path: string) => {
      storeActiveText();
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
    [openInNewTab, reportFileError, setRecent, storeActiveText],
  );

  const saveTab = useCallback(
    async (tabId: string, forceDialog: boolean) => {
      if (tabId === sessionRef.current.activeTabId) storeActiveText();
      const before = sessionRef.current;
      const tab = findTab(before, tabId);
      if (!tab) return;
      const text = currentTabText(before, tab, editorText());
      let written: string | null;
      try {
        written = await saveNotebookFile({
          path: hasFilePath(tab) ? tab.filePath : undefined,
          text,
          forceDialog,
          defaultPath: proposedSavePath(tab),
          confirmOverwrite: tab.confirmOverwrite === true,
        });
      } catch (failure) {
        await reportFileError(failure, 'Save failed');
        return;
      }
      if (written === null) return;
      const after = sessionRef.current;
      const saved = findTab(after, tabId);
      if (saved) {
        // The active tab's content stays the editor's text, which may have moved on during the write.
        const content = tabId === after.activeTabId ? (editorText() ?? text) : text;
        // The file now holds the tab's text, so a later save has nothing more to ask.
        const { confirmOverwrite: _asked, ...bound } = saved;
        commit(replaceTab(after, { ...bound, content, baseline: text, filePath: written, title: pathBaseName(written) }));
      }
      setRecent(addRecentFile(recentFilesRef.current, written));
    },
    [commit, editorText, reportFileError, setRecent, storeActiveText],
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
    setResultFormat(saved.resultFormat);
    setSmartCopyAsDefault(saved.smartCopyAsDefault);
    setColorScheme(saved.colorScheme);
    setCheckUpdatesOnStartup(saved.checkUpdatesOnStartup);
  }, []);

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
    saveActiveTab: (forceDialog) => void saveTab(sessionRef.current.activeTabId, forceDialog),
  };
  const appMenuHandlers = useCallback(() => appMenuHandlersRef.current!, []);
  const installedAppMenuRef = useRef(noAppMenu());

  // --- Global keys ------------------------------------------------------------
  const keyActionsRef = useRef<GlobalKeyActions | null>(null);
  keyActionsRef.current = {
    newTab,
    closeActiveTab: () => void closeTab(sessionRef.current.activeTabId),
    reopenClosedTab,
    openHelp: () => setHelpOpen(true),
    openFile: inHost ? () => void openFile() : undefined,
    saveActiveTab: inHost ? (forceDialog) => void saveTab(sessionRef.current.activeTabId, forceDialog) : undefined,
  };

  // --- Start-up, in this order ------------------------------------------------
  useEffect(() => {
    lastLoadedTabIdRef.current = sessionRef.current.activeTabId;
    const onKeyDown = (event: KeyboardEvent) => {
      const actions = keyActionsRef.current;
      const act = actions && globalKeyAction(event, actions);
      if (!act) return;
      event.preventDefault();
      act();
    };
    window.addEventListener('keydown', onKeyDown, true);
    if (inHost) void installAppMenu(appMenuHandlers, recentFilesRef.current, installedAppMenuRef.current);
    return () => window.removeEventListener('keydown', onKeyDown, true);
    // Start-up runs once per page load.
  }, []);

  // Start-up goes on with the colour scheme, then the rest below.
  useEffect(() => followColorScheme(colorScheme), [colorScheme]);

  useEffect(() => {
    // With the setting as it was loaded; the session is written just before an update installs.
    void checkForUpdatesAtStartup(initialSettings.checkUpdatesOnStartup, () => writeSession());
    writeSession();
    startedRef.current = true;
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

  // Every change of the tabs, the active tab or the closed list is written at once.
  useEffect(() => {
    if (startedRef.current) writeSession();
  }, [session, writeSession]);

  // Loading the tab that became active into the editor.
  useEffect(() => {
    const activeId = session.activeTabId;
    if (activeId === lastLoadedTabIdRef.current) return;
    lastLoadedTabIdRef.current = activeId;
    const tab = findTab(sessionRef.current, activeId);
    if (tab && editorRef.current) editorRef.current.setDocument(tab.content);
  }, [session.activeTabId]);

  // The file-path notice goes 6 seconds after it last showed a different path.
  useEffect(() => {
    if (filePathNotice === null) return;
    const timer = window.setTimeout(() => setFilePathNotice(null), filePathNoticeMs);
    return () => window.clearTimeout(timer);
  }, [filePathNotice]);

  // --- Page -------------------------------------------------------------------
  const activeTab = findTab(session, session.activeTabId);
  const errorText = errorTexts[session.activeTabId] ?? null;

  return (
    <div className="appShell">
      <SettingsDialog
        open={settingsOpen}
        appliedFormat={resultFormat}
        appliedSmartCopyAsDefault={smartCopyAsDefault}
        appliedColorScheme={colorScheme}
        appliedCheckUpdatesOnStartup={checkUpdatesOnStartup}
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
            onSelect={selectTab}
            onClose={closeTab}
            onReorder={moveTab}
            onNewTab={newTab}
            onDuplicateTab={duplicateTab}
            onSaveTab={(tabId) => void saveTab(tabId, false)}
            onSaveAsTab={(tabId) => void saveTab(tabId, true)}
            onShowFilePath={showFilePath}
            onReopenClosedTab={reopenClosedTab}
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
            initialDocument={activeTab?.content ?? ''}
            resultFormat={resultFormat}
            smartCopyAsDefault={smartCopyAsDefault}
            nativeContextMenus={inHost}
            onEvaluation={onEvaluation}
            onDocumentChange={onDocumentChange}
          />
        </section>
      </main>
    </div>
  );
}
