// The built page in headless Chromium: a snapshot of dist/ served on
// 127.0.0.1, one browser per test file, pages with or without a fake host.
import assert from 'node:assert/strict';
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serveFolder } from './staticServer.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const builtDir = process.env.QUILLSUM_DIST_DIR ?? resolve(here, '../../../dist');
const chromiumPath = process.env.QUILLSUM_CHROMIUM ?? '/usr/bin/chromium';

// Other build folders may rebuild dist/ meanwhile: test a complete copy of it.
async function snapshotOfBuiltPage() {
  for (let attempt = 0; attempt < 20; attempt += 1) {
    const copy = mkdtempSync(join(tmpdir(), 'quillsum-page-'));
    try {
      cpSync(builtDir, copy, { recursive: true });
      const html = readFileSync(join(copy, 'index.html'), 'utf8');
      const assets = [...html.matchAll(/(?:src|href)="\/(assets\/[^"]+)"/g)].map((match) => match[1]);
      if (assets.length >= 2 && assets.every((asset) => existsSync(join(copy, asset)))) return copy;
    } catch {
      // A build was replacing the folder; try again.
    }
    rmSync(copy, { recursive: true, force: true });
    await new Promise((done) => setTimeout(done, 500));
  }
  throw new Error(`no complete built page in ${builtDir}: build the page first`);
}

/**
 * A stand-in for the desktop host, run in the page before its scripts. It
 * records every call in `window.__calls`, answers `evaluate_notebook` with one
 * result per line (the line's length, or its text after "=" when the line is
 * an assignment of a number), makes menus and keeps their item callbacks in
 * `window.__menuCallbacks` by item id, and answers the app service's version
 * from `window.__version` (a text, or a promise the test controls).
 * With `present` false it leaves the presence flag unset: the page then runs
 * in browser mode, although its evaluations succeed.
 */
export function fakeHost({ present }) {
  window.__calls = [];
  window.__menuCallbacks = {};
  window.__version = '0.2.4';
  if (present) window.isZenvel = true;
  const callbacks = new Map();
  let nextRid = 1;
  const remember = (items) => {
    for (const spec of items ?? []) {
      if (spec.handler !== undefined && spec.options?.id) window.__menuCallbacks[spec.options.id] = callbacks.get(spec.handler);
      remember(spec.options?.items);
    }
  };
  window.__ZENVEL_INTERNALS__ = {
    invoke(cmd, args = {}) {
      window.__calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
      if (cmd === 'evaluate_notebook') {
        const lines = args.document === '' ? [] : args.document.split('\n').map((source, id) => {
          const assigned = /^\s*\w+\s*=\s*(\d+)\s*$/.exec(source);
          return {
            id,
            lineNumber: id + 1,
            source,
            kind: assigned ? { type: 'assignment', name: 'x' } : source === '' ? { type: 'empty' } : { type: 'expression' },
            resultText: assigned ? assigned[1] : source === '' ? null : String(source.length),
            message: null,
            availableVariables: [],
          };
        });
        return Promise.resolve({ lines });
      }
      if (cmd === 'plugin:menu|new') {
        if (args.handler !== undefined && args.options?.id) window.__menuCallbacks[args.options.id] = callbacks.get(args.handler);
        remember(args.options?.items);
        const rid = nextRid++;
        return Promise.resolve([rid, args.options?.id ?? `menu-${rid}`]);
      }
      if (cmd === 'plugin:app|version') return Promise.resolve(window.__version);
      if (cmd.startsWith('plugin:menu|') || cmd === 'plugin:resources|close') return Promise.resolve(null);
      return Promise.reject(`Command ${cmd} not found`);
    },
    transformCallback(callback) {
      const id = callbacks.size + 1;
      callbacks.set(id, callback);
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
    runCallback(id, data) {
      callbacks.get(id)?.(data);
    },
    metadata: { currentWindow: { label: 'main' }, currentWebview: { windowLabel: 'main', label: 'main' } },
  };
}

/** Starts the server and the browser; `close` ends both. */
export async function startBrowser() {
  const distDir = await snapshotOfBuiltPage();
  const server = await serveFolder(distDir);
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    // Playwright gives every launch a fresh, empty user data folder of its own.
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });

  /**
   * Opens the page; `host` is 'none' (browser mode), 'present' (a fake host)
   * or 'hidden' (a fake host without the presence flag). `storage` is written
   * into local storage before the page's scripts run.
   */
  async function openPage({ host = 'none', storage = {} } = {}) {
    const context = await browser.newContext({ viewport: { width: 1100, height: 720 } });
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
    await context.addInitScript((entries) => {
      if (sessionStorage.getItem('quillsum.test.storageWritten')) return;
      sessionStorage.setItem('quillsum.test.storageWritten', '1');
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
    }, storage);
    if (host !== 'none') await context.addInitScript(fakeHost, { present: host === 'present' });
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    page.on('console', (message) => {
      if (message.type() === 'error' && !message.text().includes('404')) problems.push(message.text());
    });
    await page.goto(server.url);
    await page.locator('.cm-editor').waitFor();
    const close = async () => {
      await context.close();
      assert.deepEqual(problems, [], 'no script errors on the page');
    };
    return { page, context, close, problems };
  }

  return {
    openPage,
    async close() {
      await browser.close();
      await server.close();
      rmSync(distDir, { recursive: true, force: true });
    },
  };
}

/** Puts text into the editor as a paste would. */
export async function pasteIntoEditor(page, text) {
  await page.locator('.cm-content').focus();
  await page.evaluate((pasted) => {
    const data = new DataTransfer();
    data.setData('text/plain', pasted);
    document.querySelector('.cm-content').dispatchEvent(
      new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }),
    );
  }, text);
}

/** Waits until the host has answered `count` evaluations in all. */
export async function waitForEvaluations(page, count) {
  await page.waitForFunction((n) => window.__calls.filter((call) => call.cmd === 'evaluate_notebook').length >= n, count);
  // The answer is applied once its promise has settled.
  await page.evaluate(() => new Promise((done) => setTimeout(done, 0)));
}
