// The tab menu and the new-tab menu: the host's native pop-ups inside the
// host, menus drawn in the page in browser mode.

import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent, type RefObject } from 'react';
import { usePage, usePageCommands } from '../app/pageContext';
import { showNewTabMenu, showTabMenu } from './nativeTabMenus';
import { hasFilePath, type NotebookTab } from './notebookTabs';
import type { TabActions } from './tabActions';

interface MenuPlace {
  x: number;
  y: number;
}

// An in-page menu closes at a press outside it or its button, and at Escape.
function useMenusDismissed(open: boolean, inside: ReadonlyArray<RefObject<HTMLElement | null>>, closeAll: () => void) {
  const closeRef = useRef(closeAll);
  closeRef.current = closeAll;
  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target as Node | null;
      if (!inside.some((ref) => target && ref.current?.contains(target))) closeRef.current();
    };
    // Taken before the editor, which keeps the keyboard meanwhile and would make Escape fold its selection.
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      closeRef.current();
    };
    document.addEventListener('pointerdown', onPointerDown, true);
    document.addEventListener('keydown', onKeyDown, true);
    return () => {
      document.removeEventListener('pointerdown', onPointerDown, true);
      document.removeEventListener('keydown', onKeyDown, true);
    };
  }, [open]);
}

type TabMenuState = MenuPlace & { tabId: string };

/** The tab menu and the new-tab menu: the host's native pop-ups inside the host, in-page menus in browser mode. */
export function useTabBarMenus(tabs: readonly NotebookTab[], actions: TabActions) {
  const { inHost, latest, focusEditor } = usePageCommands();
  const [tabMenu, setTabMenu] = useState<TabMenuState | null>(null);
  const [newTabMenu, setNewTabMenu] = useState<MenuPlace | null>(null);
  const refs = {
    tabMenu: useRef<HTMLDivElement>(null),
    newTabMenu: useRef<HTMLDivElement>(null),
    newTabButton: useRef<HTMLButtonElement>(null),
  };
  const menuTab = tabMenu ? tabs.find((tab) => tab.id === tabMenu.tabId) : undefined;

  const anyMenuOpen = menuTab !== undefined || newTabMenu !== null;
  // However a menu goes, the keyboard goes back to the editor, where the user was typing; a
  // choice that moves it elsewhere (a dialog, another tab) does so after this.
  useMenusDismissed(!inHost && anyMenuOpen, [refs.tabMenu, refs.newTabMenu, refs.newTabButton], () => {
    setTabMenu(null);
    setNewTabMenu(null);
    focusEditor();
  });

  const openTabMenu = (event: ReactMouseEvent, tab: NotebookTab) => {
    event.preventDefault();
    setNewTabMenu(null);
    if (inHost) {
      const { save: onSave, saveAs: onSaveAs, duplicate: onDuplicate, showFilePath: onShowFilePath } = actions;
      void showTabMenu(tab.id, { fileIo: inHost, filePath: tab.filePath, onSave, onSaveAs, onDuplicate, onShowFilePath }).then(
        focusEditor,
      );
      return;
    }
    setTabMenu({ tabId: tab.id, x: event.clientX, y: event.clientY });
  };

  const openNewTabMenu = (event: ReactMouseEvent) => {
    event.preventDefault();
    if (inHost) {
      const canReopen = latest().session.closedTabs.length > 0;
      void showNewTabMenu({ canReopen, onNewTab: actions.newTab, onReopen: actions.reopenClosed }).then(focusEditor);
      return;
    }
    if (newTabMenu !== null) {
      setNewTabMenu(null);
      return;
    }
    setTabMenu(null);
    const box = refs.newTabButton.current?.getBoundingClientRect();
    setNewTabMenu({ x: box?.left ?? 0, y: (box?.bottom ?? 0) + 4 });
  };

  const closeTabMenu = () => {
    setTabMenu(null);
    focusEditor();
  };
  const closeNewTabMenu = () => {
    setNewTabMenu(null);
    focusEditor();
  };
  return { tabMenu, menuTab, newTabMenu, refs, openTabMenu, openNewTabMenu, closeTabMenu, closeNewTabMenu };
}

const choose = (action: () => void, close: () => void) => () => {
  close();
  action();
};

interface InPageMenuProps {
  place: MenuPlace;
  menuRef: RefObject<HTMLDivElement | null>;
  actions: TabActions;
  close: () => void;
}

export function TabMenu({ place, tab, menuRef, actions, close }: InPageMenuProps & { tab: NotebookTab }) {
  const { inHost } = usePageCommands();
  return (
    <div ref={menuRef} className="tabBarContextMenu" role="menu" style={{ left: place.x, top: place.y }}>
      {inHost && (
        <>
          <MenuButton label="Save" onChoose={choose(() => actions.save(tab.id), close)} />
          <MenuButton label="Save As…" onChoose={choose(() => actions.saveAs(tab.id), close)} />
        </>
      )}
      {hasFilePath(tab) && (
        <>
          <div className="tabBarContextMenuSep" />
          <MenuButton label="Show file path" onChoose={choose(() => actions.showFilePath(tab.id), close)} />
        </>
      )}
      <MenuButton label="Duplicate tab" onChoose={choose(() => actions.duplicate(tab.id), close)} />
    </div>
  );
}

export function NewTabMenu({ place, menuRef, actions, close }: InPageMenuProps) {
  const canReopen = usePage().session.closedTabs.length > 0;
  return (
    <div ref={menuRef} className="tabBarContextMenu" role="menu" style={{ left: place.x, top: place.y }}>
      <MenuButton label="New tab" onChoose={choose(actions.newTab, close)} />
      <MenuButton
        label="Reopen closed"
        disabled={!canReopen}
        onChoose={choose(() => {
          if (canReopen) actions.reopenClosed();
        }, close)}
      />
    </div>
  );
}

function MenuButton({ label, disabled = false, onChoose }: { label: string; disabled?: boolean; onChoose: () => void }) {
  return (
    <button type="button" className="tabBarContextMenuItem" role="menuitem" disabled={disabled} onClick={onChoose}>
      {label}
    </button>
  );
}
