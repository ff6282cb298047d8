// Shared set-up of the browser tests: a complete copy of the built page, served, and Debian's Chromium.
import assert from 'node:assert/strict';
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serveFolder } from './staticServer.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const builtDir = process.env.QUILLSUM_DIST_DIR ?? resolve(here, '../../../dist');
const chromiumPath = process.env.QUILLSUM_CHROMIUM ?? '/usr/bin/chromium';

// Other build folders may rebuild dist/ meanwhile: test a complete copy of it.
export async function snapshotOfBuiltPage() {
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

export function launchChromium() {
  return chromium.launch({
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
}

/** The built page served from a fresh copy, and a browser; `close` ends both. */
export async function startBrowserHarness() {
  const distDir = await snapshotOfBuiltPage();
  const server = await serveFolder(distDir);
  const browser = await launchChromium();
  return {
    distDir,
    server,
    browser,
    async close() {
      await browser?.close();
      await server?.close();
      rmSync(distDir, { recursive: true, force: true });
    },
  };
}

/** Pastes the text into the editor as the clipboard would. */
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

/** Collects the page's script errors; `check` asserts there were none. */
export function watchForProblems(page) {
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().includes('404')) problems.push(message.text());
  });
  return { check: () => assert.deepEqual(problems, [], 'no script errors on the page') };
}

/**
 * An init script: the host's presence flag and an invoke that records every request
 * and answers `evaluate_notebook` with one line result per line, the line's length as
 * its result; a document holding `refuseDocumentsWith` is refused with its first line.
 */
export function fakeHost({ refuseDocumentsWith } = {}) {
  window.__requests = [];
  window.isZenvel = true;
  window.__ZENVEL_INTERNALS__ = {
    invoke(cmd, args = {}) {
      // The menu bar, the window's colour scheme and the update check of the host's start-up
      // are not what these tests look at.
      const startUpCall =
        cmd.startsWith('plugin:menu|') || cmd === 'plugin:resources|close' || cmd === 'plugin:updater|check' || cmd === 'plugin:window|set_theme';
      if (startUpCall) {
        return Promise.resolve(cmd === 'plugin:menu|new' ? [1, 'menu'] : null);
      }
      window.__requests.push({ cmd, args: JSON.parse(JSON.stringify(args)), at: performance.now() });
      if (cmd !== 'evaluate_notebook') return Promise.reject(`Command ${cmd} not found`);
      if (refuseDocumentsWith && args.document.includes(refuseDocumentsWith)) {
        return Promise.reject(`refused: ${args.document.split('\n')[0]}`);
      }
      const lines = args.document === '' ? [] : args.document.split('\n').map((source, id) => ({
        id,
        lineNumber: id + 1,
        source,
        kind: { type: 'expression' },
        resultText: String(source.length),
        message: null,
        availableVariables: [],
      }));
      return Promise.resolve({ lines });
    },
    invokeText(cmd, args) {
      return this.invoke(cmd, args).then((body) => JSON.stringify(body));
    },
    transformCallback: () => 0,
    unregisterCallback() {},
    runCallback() {},
    metadata: { currentWindow: { label: 'main' }, currentWebview: { windowLabel: 'main', label: 'main' } },
  };
}
