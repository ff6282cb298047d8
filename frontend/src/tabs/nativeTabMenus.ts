// The tab menu and the new-tab menu as the host's native pop-up menus, built
// each time they are asked for and released once the pop-up has ended.

import type { MenuItemLike } from '@zenvel/menu';
import { popUpNativeMenu } from '../shared/nativePopupMenu';

export interface TabMenuOptions {
  fileIo: boolean;
  filePath?: string;
  onSave: (tabId: string) => void;
  onSaveAs: (tabId: string) => void;
  onDuplicate: (tabId: string) => void;
  onShowFilePath: (tabId: string) => void;
}

export interface NewTabMenuOptions {
  canReopen: boolean;
  onNewTab: () => void;
  onReopen: () => void;
}

export function tabMenuItems(tabId: string, options: TabMenuOptions): MenuItemLike[] {
  const items: MenuItemLike[] = [];
  if (options.fileIo) {
    items.push(
      { id: 'tabbar-save', text: 'Save', action: () => options.onSave(tabId) },
      { id: 'tabbar-save-as', text: 'Save As…', action: () => options.onSaveAs(tabId) },
      { item: 'Separator' },
    );
  }
  if (options.filePath) {
    items.push({ id: 'tabbar-show-file-path', text: 'Show file path', action: () => options.onShowFilePath(tabId) });
  }
  items.push({ id: 'tabbar-duplicate', text: 'Duplicate tab', action: () => options.onDuplicate(tabId) });
  return items;
}

export function newTabMenuItems(options: NewTabMenuOptions): MenuItemLike[] {
  return [
    { id: 'tabbar-new', text: 'New tab', action: () => options.onNewTab() },
    {
      id: 'tabbar-reopen',
      text: 'Reopen closed',
      enabled: options.canReopen,
      action: () => {
        if (options.canReopen) options.onReopen();
      },
    },
  ];
}

export function showTabMenu(tabId: string, options: TabMenuOptions): Promise<void> {
  return popUpNativeMenu(tabMenuItems(tabId, options), 'native tab menu:');
}

export function showNewTabMenu(options: NewTabMenuOptions): Promise<void> {
  return popUpNativeMenu(newTabMenuItems(options), 'native new-tab menu:');
}
