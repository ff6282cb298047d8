import { isZenvel } from '@zenvel/core';
import type { Menu, MenuItemLike, SubmenuOptions } from '@zenvel/menu';
import { menuAccelerator } from '../shared/keyTable';

/** What the menu bar's items do; read at each click, so they may change without a rebuild. */
export interface AppMenuHandlers {
  openAbout(): void;
  openSettings(): void;
  openHelp(): void;
  checkForUpdates(): void;
  openFile(): void;
  openRecentFile(path: string): void;
  /** Saves the active tab, through the save dialog when `forceDialog` is set. */
  saveActiveTab(forceDialog: boolean): void;
}

/** The menu bar the page has set last, so that a rebuild can free it; rebuilds run one after another. */
export interface InstalledAppMenu {
  menu: Menu | null;
  done: Promise<void>;
}

export function noAppMenu(): InstalledAppMenu {
  return { menu: null, done: Promise.resolve() };
}

/** A recent file's name in the menu: the text after the last slash or backslash, else the whole path. */
export function recentMenuLabel(path: string): string {
  const normalized = path.replace(/\\/g, '/');
  const name = normalized.slice(normalized.lastIndexOf('/') + 1);
  return name === '' ? path : name;
}

function openRecentItems(handlers: () => AppMenuHandlers, recentFiles: readonly string[]): MenuItemLike[] {
  if (recentFiles.length === 0) return [{ id: 'file-open-recent-empty', text: 'Empty', enabled: false }];
  return recentFiles.map((path, index) => ({
    id: `file-open-recent-${index}`,
    text: `${index + 1}. ${recentMenuLabel(path)}`,
    action: () => handlers().openRecentFile(path),
  }));
}

/** The three menus of the menu bar, with the "Open Recent" items taken from the list as it is now. */
export function appMenuItems(handlers: () => AppMenuHandlers, recentFiles: readonly string[]): SubmenuOptions[] {
  return [
    {
      text: 'Quillsum',
      items: [
        { id: 'about', text: 'About Quillsum', action: () => handlers().openAbout() },
        { item: 'Separator' },
        { id: 'settings', text: 'Settings', accelerator: menuAccelerator('openSettings'), action: () => handlers().openSettings() },
        {
          id: 'keyboard-shortcuts',
          text: 'Keyboard shortcuts',
          accelerator: menuAccelerator('openHelp'),
          action: () => handlers().openHelp(),
        },
        { id: 'check-updates', text: 'Check for Updates…', action: () => handlers().checkForUpdates() },
        { item: 'Separator' },
        { item: 'Quit' },
      ],
    },
    {
      text: 'File',
      items: [
        { id: 'file-open', text: 'Open…', accelerator: menuAccelerator('openFile'), action: () => handlers().openFile() },
        { text: 'Open Recent', items: openRecentItems(handlers, recentFiles) },
        { item: 'Separator' },
        { id: 'file-save', text: 'Save', accelerator: menuAccelerator('saveTab'), action: () => handlers().saveActiveTab(false) },
        {
          id: 'file-save-as',
          text: 'Save As…',
          accelerator: menuAccelerator('saveTabAs'),
          action: () => handlers().saveActiveTab(true),
        },
      ],
    },
    {
      text: 'Edit',
      items: [
        { item: 'Undo' },
        { item: 'Redo' },
        { item: 'Separator' },
        { item: 'Cut' },
        { item: 'Copy' },
        { item: 'Paste' },
        { item: 'SelectAll' },
      ],
    },
  ];
}

async function replaceMenuBar(
  handlers: () => AppMenuHandlers,
  recentFiles: readonly string[],
  installed: InstalledAppMenu,
): Promise<void> {
  const { Menu } = await import('@zenvel/menu');
  const menu = await Menu.new({ items: appMenuItems(handlers, recentFiles) });
  try {
    await menu.setAsAppMenu();
  } catch (error) {
    await menu.close().catch(() => {});
    throw error;
  }
  const previous = installed.menu;
  installed.menu = menu;
  await previous?.close();
}

/**
 * Builds the window's menu bar and sets it as the application's menu, in the
 * host only. A failure is logged and leaves the previous menu bar in place.
 */
export function installAppMenu(
  handlers: () => AppMenuHandlers,
  recentFiles: readonly string[],
  installed: InstalledAppMenu,
): Promise<void> {
  if (!isZenvel()) return Promise.resolve();
  const list = [...recentFiles];
  installed.done = installed.done.then(() =>
    replaceMenuBar(handlers, list, installed).catch((error: unknown) => console.error('native app menu:', error)),
  );
  return installed.done;
}
