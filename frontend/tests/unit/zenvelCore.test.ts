import { afterEach, describe, expect, it, vi } from 'vitest';
import { Callback, invoke, invokeText, isZenvel, metadata } from '@zenvel/core';
import { removeFakeHost } from './fakeHost';

function installInternals(answer: (cmd: string, args: unknown) => Promise<unknown>) {
  const callbacks = new Map<number, (response: unknown) => void>();
  let nextId = 1;
  window.isZenvel = true;
  window.__ZENVEL_INTERNALS__ = {
    invoke: vi.fn(answer),
    invokeText: (cmd, args) => answer(cmd, args).then((body) => `text:${JSON.stringify(body)}`),
    transformCallback: (callback) => {
      const id = nextId++;
      callbacks.set(id, callback);
      return id;
    },
    unregisterCallback: (id) => void callbacks.delete(id),
    runCallback: (id, data) => callbacks.get(id)?.(data),
    metadata: { currentWindow: { label: 'main' }, currentWebview: { windowLabel: 'main', label: 'main' } },
  };
  return callbacks;
}

afterEach(removeFakeHost);

describe('the script API core', () => {
  it('sees the host only through its presence flag', () => {
    expect(isZenvel()).toBe(false);
    installInternals(async () => null);
    expect(isZenvel()).toBe(true);
    window.isZenvel = 'yes' as unknown as boolean;
    expect(isZenvel()).toBe(false);
  });

  it('passes the command and its arguments and resolves with the reply body', async () => {
    installInternals(async (cmd, args) => ({ cmd, args }));
    await expect(invoke('plugin:fs|read_text_file', { path: '/tmp/a' })).resolves.toEqual({
      cmd: 'plugin:fs|read_text_file',
      args: { path: '/tmp/a' },
    });
    await expect(invoke('plain')).resolves.toEqual({ cmd: 'plain', args: {} });
  });

  it('rejects with the host error value itself', async () => {
    installInternals(async () => {
      throw 'Command nothing not found';
    });
    await expect(invoke('nothing')).rejects.toBe('Command nothing not found');
  });

  it('rejects, without throwing, outside the host', async () => {
    const call = invoke('evaluate_notebook', { document: '' });
    await expect(call).rejects.toThrow(/not running in the desktop host/);
    const text = invokeText('evaluate_notebook', { document: '' });
    await expect(text).rejects.toThrow('invoke is unavailable: the page is not running in the desktop host');
  });

  it("gives the reply body as text: the host's own, or invoke's answer written out", async () => {
    installInternals(async (cmd, args) => ({ cmd, args }));
    await expect(invokeText('plain', { a: 1 })).resolves.toBe('text:{"cmd":"plain","args":{"a":1}}');
    delete window.__ZENVEL_INTERNALS__!.invokeText;
    await expect(invokeText('plain', { a: 1 })).resolves.toBe('{"cmd":"plain","args":{"a":1}}');
    installInternals(async () => {
      throw 'Command nothing not found';
    });
    await expect(invokeText('nothing')).rejects.toBe('Command nothing not found');
  });

  it('registers and releases callbacks and gives the metadata', () => {
    const callbacks = installInternals(async () => null);
    const seen: unknown[] = [];
    const callback = new Callback<number>((value) => seen.push(value));
    window.__ZENVEL_INTERNALS__!.runCallback(callback.id, 7);
    callback.close();
    callback.close();
    expect(seen).toEqual([7]);
    expect(callbacks.size).toBe(0);
    expect(metadata().currentWebview.label).toBe('main');
  });
});
