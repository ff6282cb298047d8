// The page's state with one owner: the tabs, the active tab, the closed list,
// the applied settings and each tab's error text, changed only by `pageReducer`.
// Every tab's `content` is its current text, the active tab's included (the
// editor reports each change), so what is stored is a function of this state.

import type { FileSeen } from '../files/fileFingerprint';
import { pathBaseName, withEditorLineBreaks } from '../files/notebookFiles';
import type { AppSettings } from '../settings/appSettings';
import {
  addTab,
  duplicateTab,
  fileFields,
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
}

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
  | { type: 'evaluated'; tabId: string; error: string | null }
  /** `confirmOverwrite`: the file did not read as plain UTF-8 text, so a save over it asks first. */
  /** `seen`: the file as read (its fingerprint and line ends), kept with the tab for its saves. */
  | { type: 'fileOpened'; id: string; path: string; text: string; confirmOverwrite?: boolean; seen?: FileSeen }
  | { type: 'saveFinished'; tabId: string; text: string; path: string; seen?: FileSeen }
  | { type: 'settingsSaved'; settings: AppSettings };

/** The state at start-up; `load` is asked for the session and may ask for one fresh untitled tab. */
export function initialPageState(
  settings: AppSettings,
  load: (fresh: () => { id: string; title: string }) => AppSession,
  newId: () => string,
): PageState {
  let untitledCount = 0;
  const session = load(() => {
    untitledCount += 1;
    return { id: newId(), title: untitledTitle(untitledCount) };
  });
  return { session, untitledCount, settings, errorTexts: {} };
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
    case 'settingsSaved':
      return { ...state, settings: action.settings };
  }
}
