// The host's native pop-up menus: each built for one showing and freed once it has ended.

import { isZenvel } from '@zenvel/core';
import type { MenuItemLike } from '@zenvel/menu';

/**
 * Pops up a menu of these items at the pointer in the page's window and
 * completes once it has closed, after the chosen item's action. A failure is
 * written to the console after `failurePrefix` and nothing else happens.
 * Outside the host it does nothing.
 */
export async function popUpNativeMenu(items: MenuItemLike[], failurePrefix: string): Promise<void> {
  if (!isZenvel()) return;
  try {
    const { Menu } = await import('@zenvel/menu');
    // Items given inline belong to the menu, so closing it frees them too.
    const menu = await Menu.new({ items });
    try {
      await menu.popup();
    } finally {
      await menu.close();
    }
  } catch (failure) {
    console.error(failurePrefix, failure);
  }
}
