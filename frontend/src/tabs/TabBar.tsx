import { useEffect, useLayoutEffect, useRef, useState, type DragEvent, type MouseEvent as ReactMouseEvent } from 'react';
import { showNewTabMenu, showTabMenu } from './nativeTabMenus';
import { hasFilePath, isTabDirty, type NotebookTab } from './notebookTabs';
import { tooltipWithKeys } from '../shared/keyTable';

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

const middleButton = 1;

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

/**
 * The tab strip's scroll offset that shows the whole of a tab spanning
 * `tabStart` to `tabEnd` (in the strip's content coordinates), moved as little
 * as it can be; a tab wider than the strip shows its start.
 */
export function offsetShowingTab(offset: number, stripWidth: number, tabStart: number, tabEnd: number): number {
  const start = Math.floor(tabStart);
  const end = Math.ceil(tabEnd);
  if (start < offset || end - start > stripWidth) return start;
  if (end > offset + stripWidth) return end - stripWidth;
  return offset;
}

// Scrolls the strip so that its active tab is wholly in view.
function showActiveTab(strip: HTMLElement): void {
  const active = strip.querySelector<HTMLElement>('[role="tab"][aria-selected="true"]');
  if (!active) return;
  const stripBox = strip.getBoundingClientRect();
  const tabBox = active.getBoundingClientRect();
  const start = tabBox.left - stripBox.left + strip.scrollLeft;
  const wanted = offsetShowingTab(strip.scrollLeft, strip.clientWidth, start, start + tabBox.width);
  if (wanted !== strip.scrollLeft) strip.scrollLeft = wanted;
}

export function TabBar(props: TabBarProps) {
  const { tabs, activeTabId, fileIoEnabled = false, nativeContextMenus = false } = props;
  const [tabMenu, setTabMenu] = useState<(MenuPlace & { tabId: string }) | null>(null);
  const [newTabMenuOpen, setNewTabMenuOpen] = useState(false);
  const [newTabMenuPlace, setNewTabMenuPlace] = useState<MenuPlace>({ x: 0, y: 0 });
  const tabMenuRef = useRef<HTMLDivElement>(null);
  const newTabMenuRef = useRef<HTMLDivElement>(null);
  const newTabButtonRef = useRef<HTMLButtonElement>(null);

  const stripRef = useRef<HTMLDivElement>(null);

  // A new tab, a tab chosen by key or restored at start-up may lie beyond the
  // strip's edge; so may the active tab when a title or a dirty mark changes a
  // width. Typing that changes neither measures nothing.
  const widths = tabs.map((tab) => `${isTabDirty(tab) ? '•' : ''}${tab.title}`).join('\n');
  useLayoutEffect(() => {
    if (stripRef.current) showActiveTab(stripRef.current);
  }, [activeTabId, widths]);

  useEffect(() => {
    const strip = stripRef.current;
    if (!strip || typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver(() => showActiveTab(strip));
    observer.observe(strip);
    return () => observer.disconnect();
  }, []);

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
    <div
      className="tabBar"
      role="tablist"
      aria-label="Notebook tabs"
      onDragOver={allowMove}
      onMouseDown={(event) => {
        // Keeps the middle button from starting the browser's scrolling mode.
        if (event.button === middleButton) event.preventDefault();
      }}
      onMouseUp={(event) => {
        // On X the middle button's release pastes the primary selection into the focused editor.
        if (event.button === middleButton) event.preventDefault();
      }}
      onContextMenu={(event) => event.preventDefault()}
    >
      <div className="tabBarScroll" ref={stripRef}>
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
              onAuxClick={(event) => {
                if (event.button !== middleButton) return;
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
        title={tooltipWithKeys('Settings', 'openSettings')}
        onClick={() => props.onOpenSettings()}
        onContextMenu={(event) => event.preventDefault()}
      >
        Settings
      </button>
      <button
        type="button"
        className="tabBarMenuBtn"
        title={tooltipWithKeys('Keyboard shortcuts', 'openHelp')}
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
