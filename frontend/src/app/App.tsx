import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { isZenvel } from '@zenvel/core';
import { NotebookEditor, type NotebookEditorHandle } from '../editor/NotebookEditor';
import { loadRecentFiles } from '../files/recentFiles';
import type { DocumentSelection } from '../editor/documentSelection';
import type { NotebookEvaluation } from '../notebook/evaluation';
import { loadSettings } from '../settings/appSettings';
import { followColorScheme } from '../settings/colorScheme';
import { loadSession } from '../session/sessionLoader';
import { FilePathNotice } from '../tabs/FilePathNotice';
import { findTab, randomTabId } from '../tabs/notebookTabs';
import { SettingsDialog } from '../settings/SettingsDialog';
import { TabBar } from '../tabs/TabBar';
import { hostUpdateCheck } from '../update/checkForUpdates';
import { NotebookGlobalError } from './NotebookGlobalError';
import { AboutDialog } from './AboutDialog';
import { HelpDialog } from './HelpDialog';
import { PageProvider, usePage, usePageCommands, usePageDispatch, type PageCommands } from './pageContext';
import type { PageOwner } from './pageOwner';
import { initialPageState, pageReducer } from './pageState';
import { useAppMenu } from './useAppMenu';
import { useFileCommands } from './useFileCommands';
import { useFilePathNotice } from './useFilePathNotice';
import { useGlobalKeys } from './useGlobalKeys';
import { useSessionStore, useSessionWrites } from '../session/useSessionStore';
import { useSettingsCommand } from './useSettingsCommand';
import { useShownTab } from './useShownTab';
import { useStateOwner } from './useStateOwner';
import { useTabCommands } from './useTabCommands';
import { useUpdateCheck } from './useUpdateCheck';
import { useWindowTheme } from './useWindowTheme';

function loadPageState() {
  return initialPageState(
    loadSettings(),
    (fresh, onUnreadable) => loadSession(fresh, undefined, onUnreadable),
    randomTabId,
    loadRecentFiles(),
  );
}

/** The page: its state owner, the commands on it, and the start-up steps in their order. */
export function App() {
  const [inHost] = useState(isZenvel);
  // `latest` is the state with every action so far, for operations that wait.
  const [state, dispatch, latest] = useStateOwner(pageReducer, loadPageState);
  const owner: PageOwner = useMemo(() => ({ dispatch, latest }), [dispatch, latest]);
  const editorRef = useRef<NotebookEditorHandle>(null);
  const focusEditor = useCallback(() => editorRef.current?.focus(), []);

  const store = useSessionStore(owner, inHost);
  const tabCommands = useTabCommands(owner, inHost);
  const fileCommands = useFileCommands(owner, editorRef);
  const saveSettings = useSettingsCommand(owner);
  const { writeSession } = store;
  const checkForUpdates = useMemo(() => hostUpdateCheck(() => writeSession()), [writeSession]);
  const commands: PageCommands = useMemo(
    () => ({ inHost, latest, ...tabCommands, ...fileCommands, saveSettings, checkForUpdates, focusEditor }),
    [inHost, latest, tabCommands, fileCommands, saveSettings, checkForUpdates, focusEditor],
  );

  useEffect(() => void performance.mark('quillsum-first-render'), []);
  // Start-up, in this order: the global keys, the menu bar, the colour scheme,
  // the check for updates, then the session's first write and the unload handler.
  useGlobalKeys(commands, owner);
  useAppMenu(commands, owner, state.recentFiles);
  useEffect(() => followColorScheme(state.settings.colorScheme), [state.settings.colorScheme]);
  useWindowTheme(inHost, state.settings.colorScheme);
  useUpdateCheck(state.settings.checkUpdatesOnStartup, writeSession);
  useSessionWrites(store, state.session, latest);
  useShownTab(editorRef, state.session, owner);
  useFilePathNotice(state.filePathNotice, owner);

  return (
    <PageProvider state={state} dispatch={dispatch} commands={commands}>
      <PageShell editorRef={editorRef} />
    </PageProvider>
  );
}

/** The dialogs, the tab bar, the notices and the editor, as the page's state has them. */
function PageShell({ editorRef }: { editorRef: RefObject<NotebookEditorHandle | null> }) {
  const { session, settings, errorTexts, filePathNotice } = usePage();
  const dispatch = usePageDispatch();
  const { inHost } = usePageCommands();
  const [initialTab] = useState(() => findTab(session, session.activeTabId));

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

  const onSelectionChange = useCallback(
    (selection: DocumentSelection, tabId: string) => dispatch({ type: 'selectionMoved', tabId, selection }),
    [dispatch],
  );

  const errorText = errorTexts[session.activeTabId] ?? null;

  return (
    <div className="appShell">
      <SettingsDialog />
      <HelpDialog />
      <AboutDialog />
      <main className="notebookMain">
        <section className="editorPane" aria-label="Notebook">
          <TabBar />
          {errorText !== null && <NotebookGlobalError text={errorText} />}
          {filePathNotice !== null && <FilePathNotice path={filePathNotice} />}
          <NotebookEditor
            ref={editorRef}
            initialDocument={initialTab?.content ?? ''}
            initialDocumentKey={initialTab?.id}
            initialSelection={initialTab?.selection}
            resultFormat={settings.resultFormat}
            smartCopyAsDefault={settings.smartCopyAsDefault}
            nativeContextMenus={inHost}
            onEvaluation={onEvaluation}
            onDocumentChange={onDocumentChange}
            onSelectionChange={onSelectionChange}
          />
        </section>
      </main>
    </div>
  );
}
