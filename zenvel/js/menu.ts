// Native menus: menus, submenus, items and the host's predefined items, shown
// as the window's menu bar or popped up at the pointer.
//
// Ownership: a menu owns the items it is built with or given by `append`,
// `prepend` and `insert`, and `close` releases them together with it; so a
// menu built for one pop-up is freed whole by closing it afterwards.

import { Callback, invoke, metadata } from './core';
import { Resource } from './resources';

export type PredefinedItem = 'Separator' | 'Cut' | 'Copy' | 'Paste' | 'SelectAll' | 'Undo' | 'Redo' | 'Quit';

export interface MenuItemOptions {
  /** Passed to the action; the host makes one up when it is absent. */
  id?: string;
  text: string;
  enabled?: boolean;
  /** e.g. "CmdOrCtrl+Shift+S"; taken only when the page leaves the key alone. */
  accelerator?: string;
  action?: (id: string) => void;
}

export interface PredefinedMenuItemOptions {
  item: PredefinedItem;
  /** Replaces the item's standard text. */
  text?: string;
}

export interface SubmenuOptions {
  id?: string;
  text: string;
  enabled?: boolean;
  items?: MenuItemLike[];
}

export interface MenuOptions {
  id?: string;
  items?: MenuItemLike[];
}

export type MenuItemLike = MenuEntry | MenuItemOptions | SubmenuOptions | PredefinedMenuItemOptions;

export interface Position {
  /** In the page's CSS pixels, relative to the web view's top-left corner. */
  x: number;
  y: number;
}

type Kind = 'Menu' | 'Submenu' | 'MenuItem' | 'Predefined';

interface ItemSpec {
  rid?: number;
  kind?: Kind;
  options?: Record<string, unknown>;
  handler?: number;
}

// The last pointer position in the page, for pop-ups asked for without one:
// the host has no event of its own to place them by.
let lastPointer: Position | undefined;
if (typeof window !== 'undefined') {
  const remember = (event: MouseEvent) => {
    lastPointer = { x: event.clientX, y: event.clientY };
  };
  window.addEventListener('pointerdown', remember, { capture: true, passive: true });
  window.addEventListener('contextmenu', remember, { capture: true, passive: true });
}

function isEntry(value: MenuItemLike): value is MenuEntry {
  return value instanceof MenuEntry;
}

// Turns items into the host's form; callbacks made for inline items go to `owned`.
function toSpecs(items: MenuItemLike[], owned: Callback<string>[], children: MenuEntry[]): ItemSpec[] {
  return items.map((item) => {
    if (isEntry(item)) {
      children.push(item);
      return { rid: item.rid };
    }
    if ('item' in item) return { kind: 'Predefined', options: { item: item.item, text: item.text } };
    if ('items' in item) {
      const { items: nested, ...rest } = item as SubmenuOptions;
      return { kind: 'Submenu', options: { ...rest, items: toSpecs(nested ?? [], owned, children) } };
    }
    const { action, ...rest } = item as MenuItemOptions;
    const menuItem: ItemSpec = { kind: 'MenuItem', options: { ...rest } };
    if (action) {
      const callback = new Callback<string>(action);
      owned.push(callback);
      menuItem.handler = callback.id;
    }
    return menuItem;
  });
}

async function create(kind: Kind, options: Record<string, unknown>, handler?: number): Promise<[number, string]> {
  return invoke<[number, string]>('plugin:menu|new', { kind, options, handler });
}

/** Anything that can stand in a menu. */
export class MenuEntry extends Resource {
  readonly id: string;
  readonly kind: Kind;
  protected callbacks: Callback<string>[] = [];
  protected children: MenuEntry[] = [];

  protected constructor(rid: number, id: string, kind: Kind) {
    super(rid);
    this.id = id;
    this.kind = kind;
  }

  override async close(): Promise<void> {
    const children = this.children.splice(0);
    for (const callback of this.callbacks.splice(0)) callback.close();
    await super.close();
    await Promise.all(children.map((child) => child.close()));
  }
}

class ItemWithText extends MenuEntry {
  async text(): Promise<string> {
    return invoke<string>('plugin:menu|text', { rid: this.rid });
  }

  async setText(text: string): Promise<void> {
    await invoke<null>('plugin:menu|set_text', { rid: this.rid, text });
  }

  async isEnabled(): Promise<boolean> {
    return invoke<boolean>('plugin:menu|is_enabled', { rid: this.rid });
  }

  async setEnabled(enabled: boolean): Promise<void> {
    await invoke<null>('plugin:menu|set_enabled', { rid: this.rid, enabled });
  }
}

export class MenuItem extends ItemWithText {
  static async new(options: MenuItemOptions): Promise<MenuItem> {
    const { action, ...rest } = options;
    const callback = action ? new Callback<string>(action) : undefined;
    try {
      const [rid, id] = await create('MenuItem', { ...rest }, callback?.id);
      const item = new MenuItem(rid, id, 'MenuItem');
      if (callback) item.callbacks.push(callback);
      return item;
    } catch (error) {
      callback?.close();
      throw error;
    }
  }

  async setAccelerator(accelerator: string | null): Promise<void> {
    await invoke<null>('plugin:menu|set_accelerator', { rid: this.rid, accelerator });
  }
}

export class PredefinedMenuItem extends MenuEntry {
  static async new(options: PredefinedMenuItemOptions): Promise<PredefinedMenuItem> {
    const [rid, id] = await create('Predefined', { item: options.item, text: options.text });
    return new PredefinedMenuItem(rid, id, 'Predefined');
  }
}

class MenuContainer extends ItemWithText {
  async append(items: MenuItemLike | MenuItemLike[]): Promise<void> {
    await this.#add('append', items);
  }

  async prepend(items: MenuItemLike | MenuItemLike[]): Promise<void> {
    await this.#add('prepend', items);
  }

  async insert(items: MenuItemLike | MenuItemLike[], position: number): Promise<void> {
    await this.#add('insert', items, position);
  }

  async #add(command: string, items: MenuItemLike | MenuItemLike[], position?: number): Promise<void> {
    const owned: Callback<string>[] = [];
    const children: MenuEntry[] = [];
    const specs = toSpecs(Array.isArray(items) ? items : [items], owned, children);
    try {
      await invoke<null>(`plugin:menu|${command}`, { rid: this.rid, items: specs, position });
    } catch (error) {
      for (const callback of owned) callback.close();
      throw error;
    }
    this.callbacks.push(...owned);
    this.children.push(...children);
  }

  protected static async build<T extends MenuContainer>(
    kind: Kind,
    options: Record<string, unknown>,
    items: MenuItemLike[],
    make: (rid: number, id: string) => T,
  ): Promise<T> {
    const owned: Callback<string>[] = [];
    const children: MenuEntry[] = [];
    const specs = toSpecs(items, owned, children);
    try {
      const [rid, id] = await create(kind, { ...options, items: specs });
      const container = make(rid, id);
      container.callbacks.push(...owned);
      container.children.push(...children);
      return container;
    } catch (error) {
      for (const callback of owned) callback.close();
      throw error;
    }
  }
}

export class Submenu extends MenuContainer {
  static async new(options: SubmenuOptions): Promise<Submenu> {
    const { items, ...rest } = options;
    return MenuContainer.build('Submenu', rest, items ?? [], (rid, id) => new Submenu(rid, id, 'Submenu'));
  }
}

export class Menu extends MenuContainer {
  static async new(options: MenuOptions = {}): Promise<Menu> {
    const { items, ...rest } = options;
    return MenuContainer.build('Menu', rest, items ?? [], (rid, id) => new Menu(rid, id, 'Menu'));
  }

  /**
   * Shows the menu at `at` (else at the last pointer position in the page) in
   * the window (else the page's own); resolves once the menu has closed, after
   * the chosen item's action has been delivered.
   */
  async popup(at?: Position, window?: { label: string }): Promise<void> {
    const position = at ?? lastPointer;
    await invoke<null>('plugin:menu|popup', {
      rid: this.rid,
      window: window?.label ?? metadata().currentWindow.label,
      at: position ? { x: position.x, y: position.y } : null,
    });
  }

  /** Makes this the menu bar of every window, replacing the previous one. */
  async setAsAppMenu(): Promise<void> {
    await invoke<null>('plugin:menu|set_as_app_menu', { rid: this.rid });
  }

  /** Makes this the menu bar of one window (else the page's own). */
  async setAsWindowMenu(window?: { label: string }): Promise<void> {
    await invoke<null>('plugin:menu|set_as_window_menu', {
      rid: this.rid,
      window: window?.label ?? metadata().currentWindow.label,
    });
  }
}
