// The built page in headless Chromium: browser mode, a fake host, settings and the colour scheme.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { fakeHost, launchChromium, pasteIntoEditor, snapshotOfBuiltPage, watchForProblems } from './pageHarness.mjs';
import { serveFolder } from './staticServer.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const iconFile = resolve(here, '../../../icons/icon.ico');
let distDir;

let server;
let browser;

before(async () => {
  distDir = await snapshotOfBuiltPage();
  server = await serveFolder(distDir);
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (distDir) rmSync(distDir, { recursive: true, force: true });
});

async function openPage({ withHost }) {
  const context = await browser.newContext({ viewport: { width: 1100, height: 720 } });
  if (withHost) await context.addInitScript(fakeHost, {});
  const page = await context.newPage();
  const problems = watchForProblems(page);
  await page.goto(server.url);
  await page.locator('.cm-editor').waitFor();
  const close = async () => {
    await context.close();
    problems.check();
  };
  return { page, context, close };
}

const requests = (page) => page.evaluate(() => window.__requests);

async function waitForRequests(page, count) {
  await page.waitForFunction((n) => window.__requests.length >= n, count);
  return requests(page);
}

async function saveSettings(page, changes) {
  await page.evaluate(() => document.querySelector('dialog.settingsDialog').showModal());
  for (const [label, value] of Object.entries(changes)) {
    const control = page.locator('label.settingsDialogField', { has: page.locator(`.settingsDialogLabel:text-is("${label}")`) }).locator('select, input');
    if ((await control.evaluate((element) => element.tagName)) === 'SELECT') await control.selectOption(value);
    else await control.fill(value);
  }
  // Gives the requests sent before a zero-delay timer runs, so before any debounced one could be.
  const sentAtOnce = await page.evaluate(async () => {
    const before = window.__requests?.length ?? 0;
    document.querySelector('button.settingsDialogBtn--primary').click();
    await new Promise((done) => setTimeout(done, 0));
    return (window.__requests?.length ?? 0) - before;
  });
  assert.equal(await page.evaluate(() => document.querySelector('dialog.settingsDialog').open), false);
  return sentAtOnce;
}

describe('the built page', () => {
  it('has the shell document and the page layout', async () => {
    const html = readFileSync(join(distDir, 'index.html'), 'utf8');
    assert.match(html, /<html lang="en">/);
    assert.match(html, /<meta charset="UTF-8"/);
    assert.match(html, /<link rel="icon" href="\/icon.ico"/);
    assert.match(html, /<meta name="viewport" content="width=device-width, initial-scale=1.0"/);
    assert.match(html, /<title>Quillsum<\/title>/);
    assert.match(html, /<script type="module" crossorigin src="\/assets\/[^"]+\.js"><\/script>/);
    assert.match(html, /<link rel="stylesheet" crossorigin href="\/assets\/[^"]+\.css">/);
    assert.match(html, /<div id="root"><\/div>/);

    const { page, close } = await openPage({ withHost: false });
    const layout = await page.evaluate(() => {
      const shell = document.querySelector('#root > .appShell');
      const section = shell?.querySelector(':scope > main.notebookMain > section.editorPane');
      const scrollShell = section?.querySelector(':scope > .notebookPaneScrollShell');
      return {
        dialogFirst: shell?.firstElementChild?.matches('dialog.settingsDialog'),
        sectionLabel: section?.getAttribute('aria-label'),
        shellChildren: [...(scrollShell?.children ?? [])].map((child) => child.className),
        spacer: scrollShell?.querySelector('.notebookPaneHScroll > .notebookPaneHSpacer') !== null,
        editorInHost: scrollShell?.querySelector('.cm-notebook-host > .cm-editor') !== null,
      };
    });
    assert.deepEqual(layout, {
      dialogFirst: true,
      sectionLabel: 'Notebook',
      shellChildren: ['cm-notebook-host', 'notebookPaneHScroll'],
      spacer: true,
      editorInHost: true,
    });
    if (existsSync(iconFile)) {
      const served = await page.request.get(new URL('icon.ico', server.url).href);
      assert.equal(served.status(), 200);
      assert.deepEqual(Buffer.from(await served.body()), readFileSync(iconFile));
    }
    await close();
  });

  it('scrolls long lines with the bar below the editor', async () => {
    const { page, close } = await openPage({ withHost: true });
    const state = () =>
      page.evaluate(() => {
        const scroller = document.querySelector('.cm-scroller');
        const bar = document.querySelector('.notebookPaneHScroll');
        return {
          barShown: getComputedStyle(bar).display !== 'none',
          overflowX: getComputedStyle(scroller).overflowX,
          spacerMatches: document.querySelector('.notebookPaneHSpacer').style.width === `${scroller.scrollWidth}px`,
          scrollerLeft: Math.round(scroller.scrollLeft),
          barLeft: Math.round(bar.scrollLeft),
        };
      });
    const frame = () => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await frame();
    assert.deepEqual(await state(), { barShown: false, overflowX: 'hidden', spacerMatches: true, scrollerLeft: 0, barLeft: 0 });

    await pasteIntoEditor(page, `short\n${'wide '.repeat(400)}\nshort`);
    // The editor may take a few frames to measure the wide line on a loaded machine; the bar
    // follows each measured change, so it matches once the layout has settled.
    await page.waitForFunction(
      () => document.querySelector('.notebookPaneHSpacer').style.width === `${document.querySelector('.cm-scroller').scrollWidth}px`,
      null,
      { timeout: 2000 },
    ).catch(() => {});
    await frame();
    assert.deepEqual(await state(), { barShown: true, overflowX: 'hidden', spacerMatches: true, scrollerLeft: 0, barLeft: 0 });

    await page.locator('.cm-content').hover();
    await page.keyboard.down('Shift');
    await page.mouse.wheel(0, 120);
    await page.keyboard.up('Shift');
    await frame();
    let now = await state();
    assert.ok(now.scrollerLeft > 0, 'Shift and the wheel scroll sideways');
    assert.equal(now.barLeft, now.scrollerLeft);

    await page.evaluate(() => {
      document.querySelector('.notebookPaneHScroll').scrollLeft = 40;
    });
    await frame();
    now = await state();
    assert.equal(now.scrollerLeft, 40);

    await page.mouse.wheel(0, 120);
    await frame();
    assert.equal((await state()).scrollerLeft, 40, 'a plain vertical wheel does not scroll sideways');

    await page.keyboard.press('Control+a');
    await page.keyboard.press('Delete');
    await frame();
    await frame();
    assert.deepEqual(await state(), { barShown: false, overflowX: 'hidden', spacerMatches: true, scrollerLeft: 0, barLeft: 0 });
    await close();
  });

  it('shows the failure text of every evaluation in browser mode', async () => {
    const { page, close } = await openPage({ withHost: false });
    const box = page.locator('section.editorPane > .notebookGlobalError[role="alert"] > pre.notebookGlobalErrorPre');
    await box.waitFor();
    assert.equal(await box.textContent(), 'invoke is unavailable: the page is not running in the desktop host');
    await page.locator('.cm-content').click();
    await page.keyboard.type('1+1');
    await page.waitForTimeout(400);
    assert.equal(await box.count(), 1);
    const paintFigures = () =>
      page.evaluate(async () => {
        await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
        const figures = performance.getEntriesByType('paint').map((entry) => `${entry.name} ${entry.startTime.toFixed(1)} ms`);
        return figures.join(', ');
      });
    console.log(`# figure: first load, new renderer: ${await paintFigures()}`);
    await page.reload();
    await page.locator('.cm-editor').waitFor();
    console.log(`# figure: reload: ${await paintFigures()}`);
    await close();
  });

  it('sends the document and the active line to the host while typing', async () => {
    const { page, close } = await openPage({ withHost: true });
    let sent = await waitForRequests(page, 1);
    assert.deepEqual(sent[0].args, {
      document: '',
      activeLineIndex: 0,
      resultFormat: { maximumFractionDigits: 2, roundingMode: 'halfEven', thousandSeparator: 'none', decimalSeparator: 'period' },
      compactReply: true,
    });

    await page.locator('.cm-content').click();
    await page.keyboard.type('1+1');
    await page.waitForFunction(() => window.__requests.at(-1).args.document === '1+1');
    await page.waitForTimeout(400);
    sent = await requests(page);
    // Keys typed within 300 ms of each other send one request; a slow machine may send more.
    assert.ok(sent.slice(1).every((request) => '1+1'.startsWith(request.args.document) && request.args.activeLineIndex === 0));

    let count = sent.length;
    await pasteIntoEditor(page, '\r\nprice = 12\r\nprice * 2');
    sent = await waitForRequests(page, count + 1);
    assert.equal(sent[count].args.document, '1+1\nprice = 12\nprice * 2');
    assert.equal(sent[count].args.activeLineIndex, 2);

    count = sent.length;
    await page.keyboard.press('ArrowUp');
    sent = await waitForRequests(page, count + 1);
    assert.equal(sent[count].args.activeLineIndex, 1);
    assert.equal(sent[count].args.document, '1+1\nprice = 12\nprice * 2');
    assert.equal(await page.locator('.notebookGlobalError').count(), 0);
    await close();
  });

  it('sends one request at once for a new format from the settings dialog and none for an unchanged save', async () => {
    const { page, close } = await openPage({ withHost: true });
    await waitForRequests(page, 1);
    assert.equal(await saveSettings(page, { 'Decimal places': '5', Rounding: 'up' }), 1);
    const sent = await requests(page);
    assert.deepEqual(sent[1].args.resultFormat, {
      maximumFractionDigits: 5,
      roundingMode: 'up',
      thousandSeparator: 'none',
      decimalSeparator: 'period',
    });
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('quillsum.appSettings.v1')));
    assert.equal(stored.resultFormat.maximumFractionDigits, 5);

    assert.equal(await saveSettings(page, {}), 0);
    await page.waitForTimeout(500);
    assert.equal((await requests(page)).length, 2);
    await close();
  });

  it('recolours the editor for the dark scheme without recreating it', async () => {
    const { page, close } = await openPage({ withHost: true });
    const colours = () =>
      page.evaluate(() => {
        const editor = document.querySelector('.cm-editor');
        const lineNumbers = document.querySelector('.cm-lineNumbers');
        return {
          sameEditor: window.__firstEditor === editor,
          dark: document.documentElement.classList.contains('dark'),
          editorBackground: getComputedStyle(editor).backgroundColor,
          lineNumberBackground: getComputedStyle(lineNumbers).backgroundColor,
        };
      });
    await page.evaluate(() => {
      window.__firstEditor = document.querySelector('.cm-editor');
    });
    await page.locator('.cm-content').click();
    await page.keyboard.type('kept');
    const light = await colours();
    assert.deepEqual(light, {
      sameEditor: true,
      dark: false,
      editorBackground: 'rgb(255, 255, 255)',
      lineNumberBackground: 'rgb(248, 250, 252)',
    });

    await saveSettings(page, { Appearance: 'dark' });
    assert.deepEqual(await colours(), {
      sameEditor: true,
      dark: true,
      editorBackground: 'rgb(15, 23, 42)',
      lineNumberBackground: 'rgb(15, 23, 42)',
    });
    assert.equal(await page.locator('.cm-content').textContent(), 'kept');
    if (process.env.QUILLSUM_SCREENSHOT_DIR) {
      await page.screenshot({ path: join(process.env.QUILLSUM_SCREENSHOT_DIR, 'page-dark.png') });
    }
    await close();
  });

  it('follows the system appearance while the scheme is automatic', async () => {
    const { page, close } = await openPage({ withHost: true });
    const dark = () => page.evaluate(() => document.documentElement.classList.contains('dark'));
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.waitForFunction(() => document.documentElement.classList.contains('dark'));
    assert.equal(await page.evaluate(() => document.documentElement.style.colorScheme), 'dark');
    await page.emulateMedia({ colorScheme: 'light' });
    await page.waitForFunction(() => !document.documentElement.classList.contains('dark'));

    await saveSettings(page, { Appearance: 'light' });
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.waitForTimeout(200);
    assert.equal(await dark(), false, 'a fixed scheme ignores the system');
    await close();
  });

  it('paints the stored scheme from the first render on, and Escape discards the pending settings', async () => {
    const context = await browser.newContext();
    await context.addInitScript(() => {
      if (!sessionStorage.getItem('seeded')) {
        sessionStorage.setItem('seeded', '1');
        localStorage.setItem('quillsum.appSettings.v1', JSON.stringify({ colorScheme: 'dark', resultFormat: { maximumFractionDigits: 'x' } }));
      }
      window.__darkAtFirstRender = null;
      new MutationObserver((_, observer) => {
        if (document.getElementById('root')?.firstChild) {
          observer.disconnect();
          window.__darkAtFirstRender = document.documentElement.classList.contains('dark');
        }
      }).observe(document, { childList: true, subtree: true });
    });
    const page = await context.newPage();
    await page.goto(server.url);
    await page.locator('.cm-editor').waitFor();
    assert.equal(await page.evaluate(() => window.__darkAtFirstRender), true);

    await page.evaluate(() => document.querySelector('dialog.settingsDialog').showModal());
    await page.locator('select.settingsDialogSelect').first().selectOption('light');
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => document.querySelector('dialog.settingsDialog').open), false);
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), true);
    assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('quillsum.appSettings.v1'))), {
      colorScheme: 'dark',
      resultFormat: { maximumFractionDigits: 'x' },
    });
    await page.evaluate(() => document.querySelector('dialog.settingsDialog').showModal());
    assert.equal(await page.locator('select.settingsDialogSelect').first().inputValue(), 'dark');
    await context.close();
  });

  it('gives every colour property its light and its dark value', async () => {
    // [property, light, dark]; a dark value of null keeps the light expression.
    const colours = [
      ['--color-text', '#0f172a', '#e2e8f0'],
      ['--color-text-muted', '#64748b', '#94a3b8'],
      ['--color-surface', '#ffffff', '#0f172a'],
      ['--color-surface-raised', '#f8fafc', '#1e293b'],
      ['--color-surface-pane', '#f1f5f9', '#172554'],
      ['--color-border', '#e2e8f0', '#334155'],
      ['--color-accent', '#2563eb', '#3b82f6'],
      ['--color-accent-hover', 'rgba(37, 99, 235, .1)', 'rgba(59, 130, 246, .12)'],
      ['--color-error', '#b91c1c', '#f87171'],
      ['--color-error-soft', 'rgba(185, 28, 28, .35)', 'rgba(248, 113, 113, .45)'],
      ['--cm-editor-bg', '#ffffff', '#0f172a'],
      ['--cm-gutter-bg', '#ffffff', '#0f172a'],
      ['--cm-gutter-fg', '#64748b', '#94a3b8'],
      ['--cm-gutter-border', '#e2e8f0', '#334155'],
      ['--cm-lineno-fg', '#64748b', '#94a3b8'],
      ['--cm-lineno-bg', '#f8fafc', '#0f172a'],
      ['--cm-result-gutter-fg', '#64748b', '#94a3b8'],
      ['--cm-result-gutter-bg', '#ffffff', '#0f172a'],
      ['--cm-active-line', 'rgba(37, 99, 235, .06)', 'rgba(59, 130, 246, .08)'],
      ['--cm-active-gutter', 'rgba(37, 99, 235, .08)', 'rgba(59, 130, 246, .1)'],
      ['--cm-caret', '#0f172a', '#f8fafc'],
      ['--cm-drawn-selection-inactive', 'rgba(37, 99, 235, .14)', 'rgba(255, 255, 255, .1)'],
      ['--cm-drawn-selection', 'rgba(37, 99, 235, .22)', '#264f78'],
      ['--cm-drawn-cursor', '#0f172a', '#f8fafc'],
      ['--cm-error-mark-decoration', 'rgba(185, 28, 28, .35)', 'rgba(252, 165, 165, .5)'],
      ['--syn-number', '#c2410c', '#fb923c'],
      ['--syn-operator', '#64748b', '#94a3b8'],
      ['--syn-keyword', '#7c3aed', '#c4b5fd'],
      ['--syn-variable', '#1d4ed8', '#93c5fd'],
      ['--syn-unit', '#0d9488', '#5eead4'],
      ['--syn-currency', '#15803d', '#86efac'],
      ['--syn-comment', '#64748b', '#94a3b8'],
    ];
    const { page, close } = await openPage({ withHost: true });
    const read = (dark) =>
      page.evaluate(
        ({ table, dark }) => {
          document.documentElement.classList.toggle('dark', dark);
          const host = document.querySelector('.cm-notebook-host');
          const probe = document.createElement('span');
          host.append(probe);
          const resolve = (value) => {
            probe.style.color = value;
            return getComputedStyle(probe).color;
          };
          const rows = table.map(([property, light, darkValue]) => [
            property,
            resolve(`var(${property})`),
            resolve(dark ? darkValue : light),
          ]);
          const sizes = ['--cm-drawn-cursor-width', '--cm-drawn-cursor-offset'].map((property) =>
            getComputedStyle(host).getPropertyValue(property).trim(),
          );
          probe.remove();
          return { rows, sizes };
        },
        { table: colours, dark },
      );
    for (const dark of [false, true]) {
      const { rows, sizes } = await read(dark);
      for (const [property, actual, expected] of rows) {
        assert.equal(actual, expected, `${property} under ${dark ? 'dark' : 'light'}`);
      }
      assert.deepEqual(sizes, dark ? ['2px', '-1px'] : ['1.5px', '-.75px']);
    }
    await close();
  });

  it('measures one keystroke in a 10,000-line notebook', async () => {
    const { page, close } = await openPage({ withHost: true });
    await waitForRequests(page, 1);
    const notebook = Array.from({ length: 10000 }, (_, index) => `line${index} = ${index} * 1.5 + 2 # note`).join('\n');
    await pasteIntoEditor(page, notebook);
    await waitForRequests(page, 2);
    const measureKeystroke = async (key) => {
      await page.evaluate(() => {
        const content = document.querySelector('.cm-content');
        window.__keystrokeDone = new Promise((done) => {
          window.addEventListener('keydown', () => performance.mark('keystroke-start'), { capture: true, once: true });
          new MutationObserver((_, observer) => {
            observer.disconnect();
            performance.mark('keystroke-dom');
            requestAnimationFrame(() => {
              performance.mark('keystroke-frame');
              done({
                dom: performance.measure('keystroke-dom', 'keystroke-start', 'keystroke-dom').duration,
                frame: performance.measure('keystroke-frame', 'keystroke-start', 'keystroke-frame').duration,
              });
            });
          }).observe(content, { childList: true, characterData: true, subtree: true });
        });
      });
      await page.keyboard.type(key);
      return page.evaluate(() => window.__keystrokeDone);
    };
    const keystrokes = [];
    for (const key of '7+1.25*3') keystrokes.push(await measureKeystroke(key));
    const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const first = keystrokes[0];
    console.log(
      `# figure: one keystroke in a 10,000-line notebook, key down to the editor's DOM update: ` +
        `first ${first.dom.toFixed(1)} ms, median of ${keystrokes.length} ${median(keystrokes.map((k) => k.dom)).toFixed(1)} ms; ` +
        `to the next frame: first ${first.frame.toFixed(1)} ms, median ${median(keystrokes.map((k) => k.frame)).toFixed(1)} ms`,
    );
    await page.waitForFunction(() => window.__requests.at(-1).args.document.endsWith('7+1.25*3'));
    const last = (await requests(page)).at(-1);
    assert.equal(last.args.document.split('\n').length, 10000);
    assert.equal(last.args.activeLineIndex, 9999);

    const entry = /src="\/assets\/([^"]+\.js)"/.exec(readFileSync(join(distDir, 'index.html'), 'utf8'))[1];
    const size = statSync(join(distDir, 'assets', entry)).size;
    console.log(`# figure: main script chunk ${entry}: ${(size / 1024).toFixed(1)} KiB before compression`);
    assert.ok(size > 0);
    await close();
  });
});
