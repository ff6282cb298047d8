import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { failureText } from '../shared/failureText';
import { tellWarning } from '../shared/tellWarning';
import { onlyCursorsMoved, type AppSession } from '../tabs/notebookTabs';
import { sessionNotStoredTitle } from './sessionTexts';
import { afterSessionWrite, type SessionStoreState } from './sessionStoreState';
import { SessionWriter } from './sessionWriter';
import type { UnreadableSession } from './storedForm';
import {
  keepUnreadableSessionFile,
  sessionNotKeptAsideText,
  sessionNotRestoredText,
  sessionNotRestoredTitle,
} from './unreadableSession';

/** The changes of what the page knows of its session writes. */
export type SessionStoreAction =
  | { type: 'sessionStoreChanged'; store: SessionStoreState }
  /** The damaged stored session was told; `kept`: a copy of it is kept somewhere, so writing may resume. */
  | { type: 'unreadableSessionTold'; kept: boolean };

/** The part of the page's state the session's writes read. */
export interface SessionPart {
  session: AppSession;
  sessionStore: SessionStoreState;
  unreadableSession: UnreadableSession | null;
}

/** What the store needs of the page's state owner: its dispatch, and the state with every action so far. */
export interface SessionOwner {
  dispatch: (action: SessionStoreAction) => void;
  latest: () => SessionPart;
}

export interface SessionStore {
  /** Writes the whole session as it stands, or as much as the storage takes; `quiet` tells nothing. */
  writeSession(quiet?: boolean): void;
  /** Keeps a damaged stored session as a file and tells the user, once, where its copy is. */
  keepUnreadableSession(unreadable: UnreadableSession): Promise<void>;
}

interface KeptCopy {
  path: string | null;
  failure: unknown;
}

const noFileCopy: KeptCopy = { path: null, failure: new Error('the page storage is full') };

async function fileCopy(unreadable: UnreadableSession): Promise<KeptCopy> {
  try {
    return { path: await keepUnreadableSessionFile(unreadable, new Date()), failure: null };
  } catch (refused) {
    return { path: null, failure: refused };
  }
}

/** The session's writer and what it tells; what it knows of its writes lives in the page's state. */
export function useSessionStore({ dispatch, latest }: SessionOwner, inHost: boolean): SessionStore {
  const [sessionWriter] = useState(() => new SessionWriter());

  const writeSession = useCallback(
    (quiet = false) => {
      const { sessionStore, session } = latest();
      if (sessionStore.held) return;
      const outcome = afterSessionWrite(sessionStore, sessionWriter.write(session), quiet);
      dispatch({ type: 'sessionStoreChanged', store: outcome.store });
      if (outcome.tell !== null) tellWarning(inHost, outcome.tell, sessionNotStoredTitle);
    },
    [dispatch, inHost, latest, sessionWriter],
  );

  // Writing the session resumes once a copy is kept somewhere.
  const keepUnreadableSession = useCallback(
    async (unreadable: UnreadableSession) => {
      // Browser mode tells at once, before the start-up write.
      const { path, failure } = inHost ? await fileCopy(unreadable) : noFileCopy;
      const kept = path !== null || unreadable.keptInStorage;
      const text = kept ? sessionNotRestoredText(path) : sessionNotKeptAsideText(failureText(failure));
      tellWarning(inHost, text, sessionNotRestoredTitle);
      const resumes = kept && latest().sessionStore.held;
      dispatch({ type: 'unreadableSessionTold', kept });
      if (resumes) writeSession();
    },
    [dispatch, inHost, latest, writeSession],
  );

  return useMemo(() => ({ writeSession, keepUnreadableSession }), [writeSession, keepUnreadableSession]);
}

/**
 * How long cursors that move and nothing else wait to be written: a whole session
 * written at each key that moves them would slow the moves in a long notebook,
 * and only a page lost within this time puts them back a little short.
 */
export const cursorWriteDelayMs = 300;

/**
 * The session's writes from start-up on: a damaged stored session is kept and
 * told, the session is written, and written again at each change of the tabs,
 * the active tab or the closed list (texts included), once cursors have stopped
 * moving, and quietly as the page goes.
 */
export function useSessionWrites(store: SessionStore, session: AppSession, latest: () => SessionPart): void {
  const startedRef = useRef(false);
  const seenRef = useRef(session);
  const { writeSession, keepUnreadableSession } = store;

  useEffect(() => {
    const unreadable = latest().unreadableSession;
    if (unreadable) void keepUnreadableSession(unreadable);
    writeSession();
    startedRef.current = true;
    const onPageHide = () => writeSession(true);
    window.addEventListener('pagehide', onPageHide);
    return () => window.removeEventListener('pagehide', onPageHide);
    // Start-up runs once per page load.
  }, []);

  useEffect(() => {
    const before = seenRef.current;
    seenRef.current = session;
    if (!startedRef.current) return;
    if (!onlyCursorsMoved(before, session)) {
      writeSession();
      return;
    }
    // Any other change before then writes them with it.
    const timer = setTimeout(() => writeSession(), cursorWriteDelayMs);
    return () => clearTimeout(timer);
  }, [session, writeSession]);
}
