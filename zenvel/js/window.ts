// Queries about the host's windows.

import { invoke, metadata } from './core';

export interface PhysicalSize {
  width: number;
  height: number;
}

export interface PhysicalPosition {
  x: number;
  y: number;
}

export type Theme = 'light' | 'dark';

export class Window {
  readonly label: string;

  constructor(label: string) {
    this.label = label;
  }

  #query<T>(command: string): Promise<T> {
    return invoke<T>(`plugin:window|${command}`, { label: this.label });
  }

  title(): Promise<string> {
    return this.#query('title');
  }

  /** Device pixels per CSS pixel at zoom 1. */
  scaleFactor(): Promise<number> {
    return this.#query('scale_factor');
  }

  innerSize(): Promise<PhysicalSize> {
    return this.#query('inner_size');
  }

  outerSize(): Promise<PhysicalSize> {
    return this.#query('outer_size');
  }

  innerPosition(): Promise<PhysicalPosition> {
    return this.#query('inner_position');
  }

  outerPosition(): Promise<PhysicalPosition> {
    return this.#query('outer_position');
  }

  isFocused(): Promise<boolean> {
    return this.#query('is_focused');
  }

  isMaximized(): Promise<boolean> {
    return this.#query('is_maximized');
  }

  isFullscreen(): Promise<boolean> {
    return this.#query('is_fullscreen');
  }

  isVisible(): Promise<boolean> {
    return this.#query('is_visible');
  }

  /** The desktop's colour scheme as the window sees it, or null when unknown. */
  theme(): Promise<Theme | null> {
    return this.#query('theme');
  }

  /**
   * Draws the host's own menus, dialogs and choosers in this scheme; null
   * leaves it to the desktop's dark style preference, followed as it changes.
   */
  setTheme(theme: Theme | null): Promise<void> {
    return invoke<void>('plugin:window|set_theme', { theme });
  }
}

/** The window this page runs in. */
export function getCurrentWindow(): Window {
  return new Window(metadata().currentWindow.label);
}

/** Every window of the program. */
export async function getAllWindows(): Promise<Window[]> {
  const labels = await invoke<string[]>('plugin:window|get_all_windows');
  return labels.map((label) => new Window(label));
}
