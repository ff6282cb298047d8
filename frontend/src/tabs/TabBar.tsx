import { useEffect, useLayoutEffect, useRef, type DragEvent, type MouseEvent as ReactMouseEvent, type RefObject } from 'react';
import { usePage } from '../app/pageContext';
import { isTabDirty, type NotebookTab } from './notebookTabs';
import { useTabActions, type TabActions } from './tabActions';
import { NewTabMenu, TabMenu, useTabBarMenus } from './TabBarMenus';
import { tooltipWithKeys } from '../shared/keyTable';

const middleButton = 1;
const rightButton = 2;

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

// Keeps the middle button from starting the browser's scrolling mode, and on X
// its release from pasting the primary selection into the focused editor; and
// the right button, which opens a menu, from taking the keyboard from the editor.
const buttonDefaultsKept = (event: ReactMouseEvent) => {
  if (event.button === middleButton) event.preventDefault();
  if (event.button === rightButton && event.type === 'mousedown') event.preventDefault();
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
      onMouseDown={buttonDefaultsKept}
      onMouseUp={buttonDefaultsKept}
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
      aria-label={dirty ? `${tab.title}, unsaved` : tab.title}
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
