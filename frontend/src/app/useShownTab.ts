import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';
import type { NotebookEditorHandle } from '../editor/NotebookEditor';
import { findTab } from '../tabs/notebookTabs';
import type { PageOwner } from './pageOwner';
import type { PageState } from './pageState';

/**
 * The editor shows the tab that became active, and keeps only what belongs to
 * open tabs; at start-up it takes the keyboard, as typing is what comes first.
 */
export function useShownTab(
  editorRef: RefObject<NotebookEditorHandle | null>,
  session: PageState['session'],
  { latest }: PageOwner,
): void {
  const shownTabIdRef = useRef(session.activeTabId);

  useLayoutEffect(() => {
    const editor = editorRef.current;
    if (!editor) return;
    const now = latest().session;
    const active = findTab(now, now.activeTabId);
    if (active && active.id !== shownTabIdRef.current) {
      shownTabIdRef.current = active.id;
      editor.showDocument(active.id, active.content, active.selection);
    }
    editor.retainDocuments(now.tabs.map((tab) => tab.id));
  }, [editorRef, latest, session]);

  useEffect(() => {
    editorRef.current?.focus();
    // Start-up runs once per page load.
  }, []);
}
