import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type DragEvent,
  type MouseEvent as ReactMouseEvent,
  type RefObject,
} from 'react';
import { usePage, usePageCommands, usePageDispatch } from '../app/pageContext';
import type { PageDialog } from '../app/pageState';
import { showNewTabMenu, showTabMenu } from './nativeTabMenus';
import { hasFilePath, isTabDirty, type NotebookTab } from './notebookTabs';
import { tooltipWithKeys } from '../shared/keyTable';

/**
 * What the tab bar does, from the page's commands: a tab chosen with the mouse
 * takes the keyboard to its text, as typing there is what comes next.
 */
interface TabActions {
  select(tabId: string): void;
  close(tabId: string): void;
  reorder(from: number, to: number): void;
  newTab(): void;
  duplicate(tabId: string): void;
  save(tabId: string): void;
  saveAs(tabId: string): void;
  showFilePath(tabId: string): void;
  reopenClosed(): void;
  openDialog(dialog: PageDialog): void;
}

function useTabActions(): TabActions {
  const dispatch = usePageDispatch();
  const commands = usePageCommands();
  const thenEdit =
    <Args extends unknown[]>(act: (...args: Args) => void) =>
    (...args: Args) => {
      act(...args);
      commands.focusEditor();
    };
  return {
    select: thenEdit((tabId: string) => dispatch({ type: 'selectTab', tabId })),
    close: (tabId) => void commands.closeTab(tabId).then(commands.focusEditor),
    reorder: (from, to) => dispatch({ type: 'moveTab', from, to }),
    newTab: thenEdit(commands.newTab),
    duplicate: thenEdit(commands.duplicateTab),
    save: (tabId) => void commands.saveTab(tabId, false),
    saveAs: (tabId) => void commands.saveTab(tabId, true),
    showFilePath: commands.showFilePath,
    reopenClosed: thenEdit(commands.reopenClosedTab),
    openDialog: (dialog) => dispatch({ type: 'openDialog', dialog }),
  };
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

// A new tab, a tab chosen by key or restored at start-up may lie beyond the
// strip's edge; so may the active tab when a title or a dirty mark changes a
// width. Typing that changes neither measures nothing.
function useActiveTabInView(strip: RefObject<HTMLDivElement | null>, tabs: readonly NotebookTab[], activeTabId: string) {
  const widths = tabs.map((tab) => `${isTabDirty(tab) ? '•' : ''}${tab.title}`).join('\n');
  useLayoutEffect(() => {
    if (strip.current) showActiveTab(strip.current);
  }, [activeTabId, widths]);

  useEffect(() => {
    const element = strip.current;
    if (!element || typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver(() => showActiveTab(element));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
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
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') closeRef.current();
    };
    document.addEventListener('pointerdown', onPointerDown, true);
    document.addEventListener('keydown', onKeyDown);
    return () => {
      document.removeEventListener('pointerdown', onPointerDown, true);
      document.removeEventListener('keydown', onKeyDown);
    };
  }, [open]);
}

type TabMenuState = MenuPlace & { tabId: string };

/** The tab menu and the new-tab menu: the host's native pop-ups inside the host, in-page menus in browser mode. */
function useTabBarMenus(tabs: readonly NotebookTab[], actions: TabActions) {
  const { inHost, latest } = usePageCommands();
  const [tabMenu, setTabMenu] = useState<TabMenuState | null>(null);
  const [newTabMenu, setNewTabMenu] = useState<MenuPlace | null>(null);
  const refs = {
    tabMenu: useRef<HTMLDivElement>(null),
    newTabMenu: useRef<HTMLDivElement>(null),
    newTabButton: useRef<HTMLButtonElement>(null),
  };
  const menuTab = tabMenu ? tabs.find((tab) => tab.id === tabMenu.tabId) : undefined;

  const anyMenuOpen = menuTab !== undefined || newTabMenu !== null;
  useMenusDismissed(!inHost && anyMenuOpen, [refs.tabMenu, refs.newTabMenu, refs.newTabButton], () => {
    setTabMenu(null);
    setNewTabMenu(null);
  });

  const openTabMenu = (event: ReactMouseEvent, tab: NotebookTab) => {
    event.preventDefault();
    setNewTabMenu(null);
    if (inHost) {
      const { save: onSave, saveAs: onSaveAs, duplicate: onDuplicate, showFilePath: onShowFilePath } = actions;
      void showTabMenu(tab.id, { fileIo: inHost, filePath: tab.filePath, onSave, onSaveAs, onDuplicate, onShowFilePath });
      return;
    }
    setTabMenu({ tabId: tab.id, x: event.clientX, y: event.clientY });
  };

  const openNewTabMenu = (event: ReactMouseEvent) => {
    event.preventDefault();
    if (inHost) {
      const canReopen = latest().session.closedTabs.length > 0;
      void showNewTabMenu({ canReopen, onNewTab: actions.newTab, onReopen: actions.reopenClosed });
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

  const closeTabMenu = () => setTabMenu(null);
  const closeNewTabMenu = () => setNewTabMenu(null);
  return { tabMenu, menuTab, newTabMenu, refs, openTabMenu, openNewTabMenu, closeTabMenu, closeNewTabMenu };
}

const choose = (action: () => void, close: () => void) => () => {
  close();
  action();
};

// Keeps the middle button from starting the browser's scrolling mode, and on X
// its release from pasting the primary selection into the focused editor.
const middleButtonKept = (event: ReactMouseEvent) => {
  if (event.button === middleButton) event.preventDefault();
};

const allowMove = (event: DragEvent) => {
  event.preventDefault();
  event.dataTransfer.dropEffect = 'move';
};

export function TabBar() {
  const { session } = usePage();
  const { tabs, activeTabId } = session;
  const actions = useTabActions();
  const menus = useTabBarMenus(tabs, actions);
  const stripRef = useRef<HTMLDivElement>(null);
  useActiveTabInView(stripRef, tabs, activeTabId);

  const onDrop = (event: DragEvent, index: number) => {
    event.preventDefault();
    const from = droppedTabIndex(event.dataTransfer.getData('text/plain'), tabs.length);
    if (from === null || from === index) return;
    actions.reorder(from, index);
  };

  return (
    <div
      className="tabBar"
      role="tablist"
      aria-label="Notebook tabs"
      onDragOver={allowMove}
      onMouseDown={middleButtonKept}
      onMouseUp={middleButtonKept}
      onContextMenu={(event) => event.preventDefault()}
    >
      <div className="tabBarScroll" ref={stripRef}>
        {tabs.map((tab, index) => (
          <Tab
            key={tab.id}
            tab={tab}
            index={index}
            active={tab.id === activeTabId}
            actions={actions}
            onContextMenu={(event) => menus.openTabMenu(event, tab)}
            onDrop={(event) => onDrop(event, index)}
          />
        ))}
      </div>
      {menus.tabMenu && menus.menuTab && (
        <TabMenu
          place={menus.tabMenu}
          tab={menus.menuTab}
          menuRef={menus.refs.tabMenu}
          actions={actions}
          close={menus.closeTabMenu}
        />
      )}
      {menus.newTabMenu && (
        <NewTabMenu place={menus.newTabMenu} menuRef={menus.refs.newTabMenu} actions={actions} close={menus.closeNewTabMenu} />
      )}
      <button
        ref={menus.refs.newTabButton}
        type="button"
        className="tabBarNewBtn"
        aria-label="Tab menu"
        title="New tab menu"
        aria-haspopup="menu"
        aria-expanded={menus.newTabMenu !== null}
        onClick={() => actions.newTab()}
        onContextMenu={menus.openNewTabMenu}
      >
        +
      </button>
      <DialogButton
        label="Settings"
        title={tooltipWithKeys('Settings', 'openSettings')}
        onClick={() => actions.openDialog('settings')}
      />
      <DialogButton
        label="Shortcuts"
        title={tooltipWithKeys('Keyboard shortcuts', 'openHelp')}
        onClick={() => actions.openDialog('help')}
      />
    </div>
  );
}

function Tab(props: {
  tab: NotebookTab;
  index: number;
  active: boolean;
  actions: TabActions;
  onContextMenu: (event: ReactMouseEvent) => void;
  onDrop: (event: DragEvent) => void;
}) {
  const { tab, index, active, actions } = props;
  const dirty = isTabDirty(tab);
  return (
    <div
      role="tab"
      aria-selected={active}
      tabIndex={active ? 0 : -1}
      draggable
      className={`tabBarTab${active ? ' tabBarTab--active' : ''}${dirty ? ' tabBarTab--dirty' : ''}`}
      onClick={() => actions.select(tab.id)}
      onAuxClick={(event) => {
        if (event.button !== middleButton) return;
        event.preventDefault();
        actions.close(tab.id);
      }}
      onContextMenu={props.onContextMenu}
      onDragStart={(event) => {
        event.dataTransfer.setData('text/plain', String(index));
        event.dataTransfer.effectAllowed = 'move';
      }}
      onDragOver={allowMove}
      onDrop={props.onDrop}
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
          actions.close(tab.id);
        }}
      >
        ×
      </button>
    </div>
  );
}

interface InPageMenuProps {
  place: MenuPlace;
  menuRef: RefObject<HTMLDivElement | null>;
  actions: TabActions;
  close: () => void;
}

function TabMenu({ place, tab, menuRef, actions, close }: InPageMenuProps & { tab: NotebookTab }) {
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

function NewTabMenu({ place, menuRef, actions, close }: InPageMenuProps) {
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

function DialogButton({ label, title, onClick }: { label: string; title: string; onClick: () => void }) {
  return (
    <button
      type="button"
      className="tabBarMenuBtn"
      title={title}
      onClick={onClick}
      onContextMenu={(event) => event.preventDefault()}
    >
      {label}
    </button>
  );
}

function MenuButton({ label, disabled = false, onChoose }: { label: string; disabled?: boolean; onChoose: () => void }) {
  return (
    <button type="button" className="tabBarContextMenuItem" role="menuitem" disabled={disabled} onClick={onChoose}>
      {label}
    </button>
  );
}
