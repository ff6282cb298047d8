// Host objects the page holds by id (menus, menu items): released on `close`.

import { invoke } from './core';

export class Resource {
  readonly #rid: number;
  #closed = false;

  constructor(rid: number) {
    this.#rid = rid;
  }

  get rid(): number {
    return this.#rid;
  }

  /** Releases the host object; a second call does nothing. */
  async close(): Promise<void> {
    if (this.#closed) return;
    this.#closed = true;
    await invoke<null>('plugin:resources|close', { rid: this.#rid });
  }
}
