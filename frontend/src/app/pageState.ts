// The page's state with one owner: the tabs, the active tab, the closed list,
// the applied settings, each tab's error text, the recent files, the open
// dialogs, the file-path notice and what the page knows of its session writes,
// changed only by `pageReducer`.
// Every tab's `content` is its current text, the active tab's included (the
// editor reports each change), so what is stored is a function of this state.

import type { DocumentSelection } from '../editor/documentSelection';
import type { FileSeen } from '../files/fileFingerprint';
import { pathBaseName, withEditorLineBreaks } from '../files/notebookFiles';
import type { AppSettings } from '../settings/appSettings';
import { initialSessionStore, sameSessionStore, type SessionStoreState } from '../session/sessionStoreState';
import type { UnreadableSession } from '../session/storedForm';
import type { SessionStoreAction } from '../session/useSessionStore';
import {
  addTab,
  duplicateTab,
  fileFields,
  followEditorSelection,
  followEditorText,
  freshTab,
  moveTab,
  newTab,
  removeTab,
  reopenClosedTab,
  savedTab,
  selectTab,
  untitledTitle,
  type AppSession,
  type NotebookTab,
} from '../tabs/notebookTabs';

export interface PageState {
  session: AppSession;
  /** How many untitled tabs this page load has made; never stored. */
  untitledCount: number;
  settings: AppSettings;
  /** The latest evaluation failure of each tab, none after a success; never stored. */
  errorTexts: Readonly<Record<string, string | null>>;
  /** The recently used files, newest first, as the page last stored them. */
  recentFiles: readonly string[];
  /** Which dialogs are open; the menu bar can open one over another. */
  dialogs: Readonly<Record<PageDialog, boolean>>;
  /** The path the file-path notice shows, or none. */
  filePathNotice: string | null;
  /** A stored session that could not be read whole, until it has been kept as a file and told. */
  unreadableSession: UnreadableSession | null;
  sessionStore: SessionStoreState;
}

export type PageDialog = 'settings' | 'help' | 'about';

/** Every change of the page's state. New tab ids come in the action, so the reducer stays pure. */
export type PageAction =
  | { type: 'selectTab'; tabId: string }
  | { type: 'newTab'; id: string }
  /** `id` names the fresh tab made when the last one closes. */
  | { type: 'closeTab'; tabId: string; id: string }
  | { type: 'reopenClosedTab'; id: string }
  | { type: 'duplicateTab'; tabId: string; id: string }
  | { type: 'moveTab'; from: number; to: number }
  /** `firstLine`: the text's first line, when the sender has it without reading the text. */
  | { type: 'documentChanged'; tabId: string; text: string; firstLine?: string }
  | { type: 'selectionMoved'; tabId: string; selection: DocumentSelection }
  | { type: 'evaluated'; tabId: string; error: string | null }
  /** `confirmOverwrite`: the file did not read as plain UTF-8 text, so a save over it asks first. */
  /** `seen`: the file as read (its fingerprint and line ends), kept with the tab for its saves. */
  | { type: 'fileOpened'; id: string; path: string; text: string; confirmOverwrite?: boolean; seen?: FileSeen }
  | { type: 'saveFinished'; tabId: string; text: string; path: string; seen?: FileSeen }
  | { type: 'settingsSaved'; settings: AppSettings }
  /** `list`: the recent files as stored after a file was opened, saved or found gone. */
  | { type: 'recentFilesChanged'; list: readonly string[] }
  | { type: 'openDialog'; dialog: PageDialog }
  | { type: 'closeDialog'; dialog: PageDialog }
  /** `path`: the file path to show, or none when the notice goes. */
  | { type: 'filePathNotice'; path: string | null }
  | SessionStoreAction;

/**
 * The state at start-up; `load` is asked for the session, may ask for one
 * fresh untitled tab and may hand over a stored session it could not read whole.
 */
export function initialPageState(
  settings: AppSettings,
  load: (fresh: () => { id: string; title: string }, onUnreadable: (unreadable: UnreadableSession) => void) => AppSession,
  newId: () => string,
  recentFiles: readonly string[] = [],
): PageState {
  let untitledCount = 0;
  let unreadableSession: UnreadableSession | null = null;
  const session = load(
    () => {
      untitledCount += 1;
      return { id: newId(), title: untitledTitle(untitledCount) };
    },
    (unreadable) => (unreadableSession = unreadable),
  );
  return {
    session,
    untitledCount,
    settings,
    errorTexts: {},
    recentFiles,
    dialogs: { settings: false, help: false, about: false },
    filePathNotice: null,
    unreadableSession,
    sessionStore: initialSessionStore(unreadableSession),
  };
}

function withSession(state: PageState, session: AppSession, untitledCount = state.untitledCount): PageState {
  if (session === state.session && untitledCount === state.untitledCount) return state;
  return { ...state, session, untitledCount };
}

function withoutErrorText(texts: PageState['errorTexts'], tabId: string): PageState['errorTexts'] {
  if (!(tabId in texts)) return texts;
  const { [tabId]: _forgotten, ...rest } = texts;
  return rest;
}

function withDialog(state: PageState, dialog: PageDialog, open: boolean): PageState {
  if (state.dialogs[dialog] === open) return state;
  return { ...state, dialogs: { ...state.dialogs, [dialog]: open } };
}

function withUnreadableTold(state: PageState, kept: boolean): PageState {
  const held = state.sessionStore.held && !kept;
  if (state.unreadableSession === null && held === state.sessionStore.held) return state;
  return { ...state, unreadableSession: null, sessionStore: { ...state.sessionStore, held } };
}

/**
 * An action that no case knows is a fault of the page: in development it throws
 * where it was dispatched; the built page keeps its state, as losing the user's
 * tabs to a stray action would be worse than ignoring it.
 */
function unknownAction(state: PageState, action: { type?: unknown }): PageState {
  if (import.meta.env.DEV) throw new Error(`Unknown page action: ${String(action.type)}`);
  return state;
}

/** The actions beside the session: the page's lists, dialogs, notices and session writes. */
function pageAroundReducer(state: PageState, action: PageAction): PageState {
  switch (action.type) {
    case 'settingsSaved':
      return { ...state, settings: action.settings };
    case 'recentFilesChanged':
      return action.list === state.recentFiles ? state : { ...state, recentFiles: action.list };
    case 'openDialog':
      return withDialog(state, action.dialog, true);
    case 'closeDialog':
      return withDialog(state, action.dialog, false);
    case 'filePathNotice':
      return action.path === state.filePathNotice ? state : { ...state, filePathNotice: action.path };
    case 'sessionStoreChanged':
      return sameSessionStore(action.store, state.sessionStore) ? state : { ...state, sessionStore: action.store };
    case 'unreadableSessionTold':
      return withUnreadableTold(state, action.kept);
    default:
      return unknownAction(state, action);
  }
}

export function pageReducer(state: PageState, action: PageAction): PageState {
  const { session } = state;
  switch (action.type) {
    case 'selectTab':
      return withSession(state, selectTab(session, action.tabId));
    case 'newTab': {
      const count = state.untitledCount + 1;
      return withSession(state, newTab(session, action.id, untitledTitle(count)), count);
    }
    case 'closeTab': {
      let count = state.untitledCount;
      const closed = removeTab(session, action.tabId, () => {
        count += 1;
        return freshTab(action.id, untitledTitle(count));
      });
      if (closed === session) return state;
      return { ...withSession(state, closed, count), errorTexts: withoutErrorText(state.errorTexts, action.tabId) };
    }
    case 'reopenClosedTab':
      return withSession(state, reopenClosedTab(session, action.id));
    case 'duplicateTab':
      return withSession(state, duplicateTab(session, action.tabId, action.id));
    case 'moveTab': {
      const tabs = moveTab(session.tabs, action.from, action.to);
      const moved = tabs.some((tab, index) => tab !== session.tabs[index]);
      return moved ? withSession(state, { ...session, tabs }) : state;
    }
    case 'documentChanged':
      return withSession(state, followEditorText(session, action.tabId, action.text, action.firstLine));
    case 'selectionMoved':
      return withSession(state, followEditorSelection(session, action.tabId, action.selection));
    case 'evaluated': {
      const { tabId, error } = action;
      if (!session.tabs.some((tab) => tab.id === tabId)) return state;
      if ((state.errorTexts[tabId] ?? null) === error) return state;
      return { ...state, errorTexts: { ...state.errorTexts, [tabId]: error } };
    }
    case 'fileOpened': {
      // A file's "\r\n" and "\r" line breaks are taken as the editor gives them back, so it opens clean.
      const content = withEditorLineBreaks(action.text);
      const tab: NotebookTab = {
        id: action.id,
        title: pathBaseName(action.path),
        content,
        baseline: content,
        filePath: action.path,
        ...fileFields(action.seen),
      };
      if (action.confirmOverwrite) tab.confirmOverwrite = true;
      return withSession(state, addTab(session, tab));
    }
    case 'saveFinished':
      return withSession(state, savedTab(session, action.tabId, action.text, action.path, pathBaseName(action.path), action.seen));
    default:
      return pageAroundReducer(state, action);
  }
}
