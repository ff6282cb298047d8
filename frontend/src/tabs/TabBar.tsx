import { useEffect, useRef, useState, type DragEvent, type MouseEvent as ReactMouseEvent } from 'react';
import { showNewTabMenu, showTabMenu } from './nativeTabMenus';
import { hasFilePath, isTabDirty, type NotebookTab } from './notebookTabs';

export interface TabBarProps {
  tabs: NotebookTab[];
  activeTabId: string;
  onSelect: (tabId: string) => void;
  onClose: (tabId: string) => void;
  onDuplicateTab: (tabId: string) => void;
  onSaveTab: (tabId: string) => void;
  onSaveAsTab: (tabId: string) => void;
  onShowFilePath: (tabId: string) => void;
  onReorder: (from: number, to: number) => void;
  onNewTab: () => void;
  onReopenClosedTab: () => void;
  onOpenSettings: () => void;
  onOpenHelp: () => void;
  canReopenClosed: boolean;
  fileIoEnabled?: boolean;
  nativeContextMenus?: boolean;
}

interface MenuPlace {
  x: number;
  y: number;
}

/** The tab index a drop carries, or none when its text is no index of a tab. */
export function droppedTabIndex(text: string, tabCount: number): number | null {
  if (!/^\d+$/.test(text)) return null;
  const index = Number(text);
  return index < tabCount ? index : null;
}

export function TabBar(props: TabBarProps) {
  const { tabs, activeTabId, fileIoEnabled = false, nativeContextMenus = false } = props;
  const [tabMenu, setTabMenu] = useState<(MenuPlace & { tabId: string }) | null>(null);
  const [newTabMenuOpen, setNewTabMenuOpen] = useState(false);
  const [newTabMenuPlace, setNewTabMenuPlace] = useState<MenuPlace>({ x: 0, y: 0 });
  const tabMenuRef = useRef<HTMLDivElement>(null);
  const newTabMenuRef = useRef<HTMLDivElement>(null);
  const newTabButtonRef = useRef<HTMLButtonElement>(null);

  const menuTab = tabMenu ? tabs.find((tab) => tab.id === tabMenu.tabId) : undefined;
  const anyMenuOpen = menuTab !== undefined || newTabMenuOpen;

  useEffect(() => {
    if (!anyMenuOpen || nativeContextMenus) return;
    const closeBoth = () => {
      setTabMenu(null);
      setNewTabMenuOpen(false);
    };
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target as Node | null;
      const inside = [tabMenuRef, newTabMenuRef, newTabButtonRef].some((ref) => target && ref.current?.contains(target));
      if (!inside) closeBoth();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') closeBoth();
    };
    document.addEventListener('pointerdown', onPointerDown, true);
    document.addEventListener('keydown', onKeyDown);
    return () => {
      document.removeEventListener('pointerdown', onPointerDown, true);
      document.removeEventListener('keydown', onKeyDown);
    };
  }, [anyMenuOpen, nativeContextMenus]);

  const openTabMenu = (event: ReactMouseEvent, tab: NotebookTab) => {
    event.preventDefault();
    setNewTabMenuOpen(false);
    if (nativeContextMenus) {
      void showTabMenu(tab.id, {
        fileIo: fileIoEnabled,
        filePath: tab.filePath,
        onSave: props.onSaveTab,
        onSaveAs: props.onSaveAsTab,
        onDuplicate: props.onDuplicateTab,
        onShowFilePath: props.onShowFilePath,
      });
      return;
    }
    setTabMenu({ tabId: tab.id, x: event.clientX, y: event.clientY });
  };

  const openNewTabMenu = (event: ReactMouseEvent) => {
    event.preventDefault();
    if (nativeContextMenus) {
      void showNewTabMenu({
        canReopen: props.canReopenClosed,
        onNewTab: props.onNewTab,
        onReopen: props.onReopenClosedTab,
      });
      return;
    }
    if (newTabMenuOpen) {
      setNewTabMenuOpen(false);
      return;
    }
    setTabMenu(null);
    const box = newTabButtonRef.current?.getBoundingClientRect();
    setNewTabMenuPlace({ x: box?.left ?? 0, y: (box?.bottom ?? 0) + 4 });
    setNewTabMenuOpen(true);
  };

  const onDrop = (event: DragEvent, index: number) => {
    event.preventDefault();
    const from = droppedTabIndex(event.dataTransfer.getData('text/plain'), tabs.length);
    if (from === null || from === index) return;
    props.onReorder(from, index);
  };

  const allowMove = (event: DragEvent) => {
    event.preventDefault();
    event.dataTransfer.dropEffect = 'move';
  };

  const choose = (action: () => void, close: () => void) => () => {
    close();
    action();
  };
  const closeTabMenu = () => setTabMenu(null);
  const closeNewTabMenu = () => setNewTabMenuOpen(false);

  return (
    <div className="tabBar" role="tablist" aria-label="Notebook tabs" onDragOver={allowMove}>
      <div className="tabBarScroll">
        {tabs.map((tab, index) => {
          const active = tab.id === activeTabId;
          const dirty = isTabDirty(tab);
          return (
            <div
              key={tab.id}
              role="tab"
              aria-selected={active}
              tabIndex={active ? 0 : -1}
              draggable
              className={`tabBarTab${active ? ' tabBarTab--active' : ''}${dirty ? ' tabBarTab--dirty' : ''}`}
              onClick={() => props.onSelect(tab.id)}
              onMouseDown={(event) => {
                // Keeps the middle button from starting the browser's scrolling mode.
                if (event.button === 1) event.preventDefault();
              }}
              onAuxClick={(event) => {
                if (event.button !== 1) return;
                event.preventDefault();
                props.onClose(tab.id);
              }}
              onContextMenu={(event) => openTabMenu(event, tab)}
              onDragStart={(event) => {
                event.dataTransfer.setData('text/plain', String(index));
                event.dataTransfer.effectAllowed = 'move';
              }}
              onDragOver={allowMove}
              onDrop={(event) => onDrop(event, index)}
            >
              <span className="tabBarTabLabel" title={tab.title}>
                {dirty && (
                  <span className="tabBarDirtyDot" aria-hidden="true">
                    •
                  </span>
                )}
                <span className="tabBarTabTitle">{tab.title}</span>
              </span>
              <button
                type="button"
                className="tabBarTabClose"
                aria-label={`Close ${tab.title}`}
                onClick={(event) => {
                  event.stopPropagation();
                  props.onClose(tab.id);
                }}
              >
                ×
              </button>
            </div>
          );
        })}
      </div>
      {!nativeContextMenus && tabMenu && menuTab && (
        <div ref={tabMenuRef} className="tabBarContextMenu" role="menu" style={{ left: tabMenu.x, top: tabMenu.y }}>
          {fileIoEnabled && (
            <>
              <MenuButton label="Save" onChoose={choose(() => props.onSaveTab(menuTab.id), closeTabMenu)} />
              <MenuButton label="Save As…" onChoose={choose(() => props.onSaveAsTab(menuTab.id), closeTabMenu)} />
            </>
          )}
          {hasFilePath(menuTab) && (
            <>
              <div className="tabBarContextMenuSep" />
              <MenuButton label="Show file path" onChoose={choose(() => props.onShowFilePath(menuTab.id), closeTabMenu)} />
            </>
          )}
          <MenuButton label="Duplicate tab" onChoose={choose(() => props.onDuplicateTab(menuTab.id), closeTabMenu)} />
        </div>
      )}
      {!nativeContextMenus && newTabMenuOpen && (
        <div
          ref={newTabMenuRef}
          className="tabBarContextMenu"
          role="menu"
          style={{ left: newTabMenuPlace.x, top: newTabMenuPlace.y }}
        >
          <MenuButton label="New tab" onChoose={choose(props.onNewTab, closeNewTabMenu)} />
          <MenuButton
            label="Reopen closed"
            disabled={!props.canReopenClosed}
            onChoose={choose(() => {
              if (props.canReopenClosed) props.onReopenClosedTab();
            }, closeNewTabMenu)}
          />
        </div>
      )}
      <button
        ref={newTabButtonRef}
        type="button"
        className="tabBarNewBtn"
        aria-label="Tab menu"
        title="New tab menu"
        aria-haspopup="menu"
        aria-expanded={newTabMenuOpen}
        onClick={() => props.onNewTab()}
        onContextMenu={openNewTabMenu}
      >
        +
      </button>
      <button
        type="button"
        className="tabBarMenuBtn"
        title="Settings (Ctrl+, or ⌘,)"
        onClick={() => props.onOpenSettings()}
        onContextMenu={(event) => event.preventDefault()}
      >
        Settings
      </button>
      <button
        type="button"
        className="tabBarMenuBtn"
        title="Keyboard shortcuts (Ctrl+Shift+H or ⌘⇧H)"
        onClick={() => props.onOpenHelp()}
        onContextMenu={(event) => event.preventDefault()}
      >
        Shortcuts
      </button>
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
