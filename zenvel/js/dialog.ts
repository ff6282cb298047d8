// Native dialogs: open and save file choosers, messages and yes/no questions.

import { invoke } from './core';

export interface DialogFilter {
  /** Shown to the user, e.g. "Quillsum notebook". */
  name: string;
  /** Without the dot, e.g. ["qsum"]. */
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  /** A folder to start in, or a file to preselect. */
  defaultPath?: string;
  /** Choose several files; the answer is then a list. */
  multiple?: boolean;
  /** Choose a folder instead of a file. */
  directory?: boolean;
}

export interface SaveDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  /** A proposed file name, or a full path whose folder the dialog starts in. */
  defaultPath?: string;
}

export type MessageKind = 'info' | 'warning' | 'error';

export interface MessageDialogOptions {
  title?: string;
  kind?: MessageKind;
  okLabel?: string;
  /** Raised by the program and not asked for by the user, who may be typing: it takes the keyboard only once the typing stops. */
  unprompted?: boolean;
}

export interface ConfirmDialogOptions extends MessageDialogOptions {
  cancelLabel?: string;
  /** Confirming loses the user's work: Return and Space on the fresh question choose the refusing button. */
  destructive?: boolean;
}

/** The chosen path (a list with `multiple`), or null when cancelled. */
export function open(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function open(options?: OpenDialogOptions): Promise<string | string[] | null>;
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke<string | string[] | null>('plugin:dialog|open', { options });
}

/** The chosen path, or null when cancelled. */
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>('plugin:dialog|save', { options });
}

/** Resolves once the user has dismissed the message. */
export async function message(text: string, options: string | MessageDialogOptions = {}): Promise<void> {
  const opts = typeof options === 'string' ? { title: options } : options;
  await invoke<null>('plugin:dialog|message', { message: text, ...opts });
}

/** A question with "Yes" and "No" unless other labels are given; true when confirmed. */
export function ask(text: string, options: string | ConfirmDialogOptions = {}): Promise<boolean> {
  const opts = typeof options === 'string' ? { title: options } : options;
  return invoke<boolean>('plugin:dialog|ask', { message: text, ...opts });
}

/** A question with "OK" and "Cancel" unless other labels are given; true when confirmed. */
export function confirm(text: string, options: string | ConfirmDialogOptions = {}): Promise<boolean> {
  const opts = typeof options === 'string' ? { title: options } : options;
  return invoke<boolean>('plugin:dialog|confirm', { message: text, ...opts });
}
