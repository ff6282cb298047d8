// The core of the page's script API: presence, invoke, callbacks and metadata,
// over the internals object that the host's init script defines on the window.
//
// Import convention: the page imports this module statically as "@zenvel/core"
// (Vite alias and tsconfig path "@zenvel/*" -> zenvel/js/*). Every other client
// lives beside it as zenvel/js/<name>.ts, imports only "./core" (or siblings by
// relative path), and is loaded by the page with a dynamic import, e.g.
// `const { Menu } = await import('@zenvel/menu')`, so that it becomes a chunk of
// its own and is fetched on first use only; a single static import of a client
// anywhere in the page would pull it back into the main chunk.

export type InvokeArgs = Record<string, unknown> | unknown[] | Uint8Array | ArrayBuffer;

export interface InvokeOptions {
  headers?: Record<string, string>;
}

export interface WindowMetadata {
  label: string;
}

export interface WebviewMetadata {
  windowLabel: string;
  label: string;
}

export interface ZenvelMetadata {
  currentWindow: WindowMetadata;
  currentWebview: WebviewMetadata;
}

export interface ZenvelInternals {
  invoke(cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<unknown>;
  /** The reply body as JSON text; a host that lacks it answers through invoke. */
  invokeText?(cmd: string, args?: InvokeArgs): Promise<string>;
  transformCallback(callback: (response: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  runCallback(id: number, data: unknown): void;
  metadata: ZenvelMetadata;
}

declare global {
  interface Window {
    isZenvel?: boolean;
    __ZENVEL_INTERNALS__?: ZenvelInternals;
  }
}

/** True exactly when the page runs inside the desktop host. */
export function isZenvel(): boolean {
  return typeof window !== 'undefined' && window.isZenvel === true;
}

function internals(operation: string): ZenvelInternals {
  const found = typeof window !== 'undefined' ? window.__ZENVEL_INTERNALS__ : undefined;
  if (!found) {
    throw new TypeError(`${operation} is unavailable: the page is not running in the desktop host`);
  }
  return found;
}

/**
 * Calls a command of the host: the program's own by its name, a service's as
 * "plugin:<service>|<command>". Resolves with the reply body and rejects with
 * the host's error value (usually a text) as it is.
 */
export async function invoke<T>(cmd: string, args: InvokeArgs = {}, options?: InvokeOptions): Promise<T> {
  return (await internals('invoke').invoke(cmd, args, options)) as T;
}

/**
 * As invoke, but resolves with the reply body as JSON text (characters past
 * ASCII may come as escapes), for a caller that reads a large reply in its own
 * way. Rejects as invoke does.
 */
export async function invokeText(cmd: string, args: InvokeArgs = {}): Promise<string> {
  // Named as invoke: outside the host, the failure reads as invoke's own.
  const host = internals('invoke');
  if (host.invokeText) return host.invokeText(cmd, args);
  return host.invoke(cmd, args).then((body) => JSON.stringify(body));
}

/** Registers a function the host can call back; gives the id to pass along. */
export function transformCallback<T = unknown>(callback: (response: T) => void, once = false): number {
  return internals('transformCallback').transformCallback(callback as (response: unknown) => void, once);
}

export function unregisterCallback(id: number): void {
  internals('unregisterCallback').unregisterCallback(id);
}

/** The labels of the window and web view this page runs in. */
export function metadata(): ZenvelMetadata {
  return internals('metadata').metadata;
}

/**
 * A callback registered with the host for as long as the holder keeps it;
 * `close` unregisters it.
 */
export class Callback<T = unknown> {
  readonly id: number;
  #closed = false;

  constructor(handler: (response: T) => void, once = false) {
    this.id = transformCallback(handler, once);
  }

  close(): void {
    if (this.#closed) return;
    this.#closed = true;
    unregisterCallback(this.id);
  }
}
