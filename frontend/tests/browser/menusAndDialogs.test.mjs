// The built page in headless Chromium: the editor's page-built menu, smart
// copy through the clipboard, the search hit count, the about and help dialogs
// opened from the menu bar, and the figures of smart copy and the hit count over 10,000 lines.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { pasteIntoEditor, startBrowserHarness, watchForProblems } from './pageHarness.mjs';

let harness;
before(async () => {
  harness = await startBrowserHarness();
});
after(async () => {
  await harness?.close();
});

/**
 * A stand-in for the desktop host, run in the page before its scripts. It
 * records every call in `window.__calls`, answers `evaluate_notebook` with one
 * result per line (the line's length, or its text after "=" when the line is
 * an assignment of a number), makes menus and keeps their item callbacks in
 * `window.__menuCallbacks` by item id, and answers the app service's version
 * from `window.__version` (a text, or a promise the test controls); the open
 * dialog chooses /home/u/notes/budget.qsum, and every file reads "rent = 1200".
 * With `present` false it leaves the presence flag unset: the page then runs
 * in browser mode, although its evaluations succeed.
 */
function fakeHost({ present }) {
  window.__calls = [];
  window.__menuCallbacks = {};
  window.__version = '0.2.4';
  if (present) window.isZenvel = true;
  const callbacks = new Map();
  let nextRid = 1;
  const remember = (items) => {
    for (const item of items ?? []) {
      if (item.handler !== undefined && item.options?.id) window.__menuCallbacks[item.options.id] = callbacks.get(item.handler);
      remember(item.options?.items);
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
      if (cmd === 'plugin:dialog|open') return Promise.resolve('/home/u/notes/budget.qsum');
      // The file's bytes, "rent = 1200\n", as the host sends them: base64 text.
      if (cmd === 'plugin:fs|read_file') return Promise.resolve('cmVudCA9IDEyMDAK');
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

/**
 * Opens the page; `host` is 'none' (browser mode), 'present' (a fake host)
 * or 'hidden' (a fake host without the presence flag). `storage` is written
 * into local storage before the page's scripts run.
 */
async function openPage({ host = 'none', storage = {}, viewport = { width: 1100, height: 720 } } = {}) {
  const context = await harness.browser.newContext({ viewport });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: harness.server.url });
  await context.addInitScript((entries) => {
    if (sessionStorage.getItem('quillsum.test.storageWritten')) return;
    sessionStorage.setItem('quillsum.test.storageWritten', '1');
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  }, storage);
  if (host !== 'none') await context.addInitScript(fakeHost, { present: host === 'present' });
  const page = await context.newPage();
  const problems = watchForProblems(page);
  await page.goto(harness.server.url);
  await page.locator('.cm-editor').waitFor();
  const close = async () => {
    await context.close();
    problems.check();
  };
  return { page, context, close, problems };
}


/** Waits until the host has answered `count` evaluations in all. */
async function waitForEvaluations(page, count) {
  await page.waitForFunction((n) => window.__calls.filter((call) => call.cmd === 'evaluate_notebook').length >= n, count);
  // The answer is applied once its promise has settled.
  await page.evaluate(() => new Promise((done) => setTimeout(done, 0)));
}

const smartCopyOn = {
  'quillsum.appSettings.v1': JSON.stringify({ smartCopyAsDefault: true }),
};

const menuItems = (page) =>
  page.evaluate(() => {
    const menu = document.querySelector('.notebookPaneScrollShell > .tabBarContextMenu[role="menu"]');
    if (!menu) return null;
    return [...menu.children].map((child) =>
      child.matches('button.tabBarContextMenuItem[role="menuitem"]')
        ? child.textContent
        : child.matches('.tabBarContextMenuSep[role="separator"][aria-hidden="true"]')
          ? '---'
          : child.outerHTML,
    );
  });

const clipboardText = (page) => page.evaluate(() => navigator.clipboard.readText());
const setClipboard = (page, text) => page.evaluate((value) => navigator.clipboard.writeText(value), text);
const documentText = (page) => page.evaluate(() => [...document.querySelectorAll('.cm-line')].map((line) => line.textContent).join('\n'));

// Selects from the start of line `from` to the start of line `to` (1-based) with
// the keyboard, by line ends and single characters, which need no layout.
async function selectLines(page, from, to) {
  await page.keyboard.press('Control+Home');
  for (let line = 1; line < from; line += 1) {
    await page.keyboard.press('End');
    await page.keyboard.press('ArrowRight');
  }
  for (let line = from; line < to; line += 1) {
    await page.keyboard.press('Shift+End');
    await page.keyboard.press('Shift+ArrowRight');
  }
  // A key the browser moves the selection for reaches the editor's state with the next selection event.
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))));
}

describe('the page-built editor menu', () => {
  it('opens at the pointer instead of the browser menu, with the editing items and the other copy', async () => {
    const { page, close } = await openPage({ host: 'none' });
    await page.evaluate(() => {
      window.addEventListener('contextmenu', (event) => {
        window.__browserMenuSuppressed = event.defaultPrevented;
        window.__pointer = { left: event.clientX, top: event.clientY };
      });
    });
    await page.locator('.cm-content').click({ button: 'right', position: { x: 40, y: 6 } });
    assert.deepEqual(await menuItems(page), ['Cut', 'Copy', 'Paste', '---', 'Copy with result']);
    assert.equal(await page.evaluate(() => window.__browserMenuSuppressed), true);
    const where = await page.evaluate(() => {
      const menu = document.querySelector('.tabBarContextMenu');
      const { left, top } = menu.getBoundingClientRect();
      return { position: getComputedStyle(menu).position, left, top };
    });
    assert.deepEqual(where, { position: 'fixed', ...(await page.evaluate(() => window.__pointer)) });

    await page.keyboard.press('Escape');
    assert.equal(await menuItems(page), null, 'Escape closes it');

    // The gutters are the editor's too: never the browser's menu there.
    for (const gutter of ['.cm-lineNumbers .cm-gutterElement >> nth=1', '.cm-notebook-result-gutter .cm-gutterElement >> nth=1']) {
      await page.evaluate(() => {
        window.__browserMenuSuppressed = null;
      });
      await page.locator(gutter).click({ button: 'right' });
      assert.deepEqual(await menuItems(page), ['Cut', 'Copy', 'Paste', '---', 'Copy with result'], gutter);
      assert.equal(await page.evaluate(() => window.__browserMenuSuppressed), true, gutter);
      await page.keyboard.press('Escape');
    }

    await page.locator('.cm-content').click({ button: 'right' });
    assert.notEqual(await menuItems(page), null);
    await page.mouse.down({ button: 'left' });
    await page.mouse.move(5, 5);
    await page.mouse.up();
    await page.mouse.click(5, 700);
    assert.equal(await menuItems(page), null, 'a press outside closes it');
    await close();
  });

  it('copies with results while plain copy is the default, then gives the editor its focus back', async () => {
    const { page, close } = await openPage({ host: 'hidden' });
    await pasteIntoEditor(page, 'price = 12\nprice * 3\n\ntotal = 40');
    await waitForEvaluations(page, 2);
    // A right-click event of its own, which leaves the selection where the keys put it.
    await selectLines(page, 1, 3);
    await page.locator('.cm-line').nth(1).dispatchEvent('contextmenu', { clientX: 60, clientY: 30 });
    assert.deepEqual(await menuItems(page), ['Cut', 'Copy', 'Paste', '---', 'Copy with result']);
    await page.getByRole('menuitem', { name: 'Copy with result' }).click();
    assert.equal(await clipboardText(page), 'price = 12 # →12\nprice * 3 # →9\n');
    assert.equal(await menuItems(page), null);
    assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('cm-content')), true);

    // The menu's Copy is the browser's own copy, plain while smart copy is off.
    await page.locator('.cm-line').nth(1).dispatchEvent('contextmenu', { clientX: 60, clientY: 30 });
    await page.getByRole('menuitem', { name: 'Copy', exact: true }).click();
    assert.equal(await clipboardText(page), 'price = 12\nprice * 3\n');

    // Two cursors do not qualify: the item copies the plain lines.
    await page.locator('.cm-line').first().click();
    await page.locator('.cm-line').nth(3).click({ modifiers: ['Control'] });
    assert.equal(await page.evaluate(() => document.querySelectorAll('.cm-cursor').length), 2);
    await page.locator('.cm-line').first().dispatchEvent('contextmenu', { clientX: 60, clientY: 10 });
    await page.getByRole('menuitem', { name: 'Copy with result' }).click();
    assert.equal(await clipboardText(page), 'price = 12\ntotal = 40');
    await close();
  });

  it('cuts through the menu; Paste runs the browser command and closes the menu', async () => {
    const { page, close } = await openPage({ host: 'hidden' });
    await pasteIntoEditor(page, 'a = 1\nb = 2');
    await selectLines(page, 1, 2);
    await page.locator('.cm-line').nth(1).dispatchEvent('contextmenu', { clientX: 60, clientY: 30 });
    await page.getByRole('menuitem', { name: 'Cut' }).click();
    assert.equal(await clipboardText(page), 'a = 1\n');
    assert.equal(await documentText(page), 'b = 2');

    await page.evaluate(() => {
      const run = document.execCommand.bind(document);
      document.execCommand = (command) => {
        window.__commands = [...(window.__commands ?? []), command];
        return run(command);
      };
    });
    await page.locator('.cm-line').first().dispatchEvent('contextmenu', { clientX: 60, clientY: 10 });
    await page.getByRole('menuitem', { name: 'Paste' }).click();
    assert.deepEqual(await page.evaluate(() => window.__commands), ['paste']);
    assert.equal(await menuItems(page), null);
    assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('cm-content')), true);
    await close();
  });
});

describe('smart copy as the default', () => {
  it('puts results on the clipboard for copy, cut and drag, and plain text for the menu item', async () => {
    const { page, close } = await openPage({ host: 'hidden', storage: smartCopyOn });
    await pasteIntoEditor(page, 'price = 12\nprice * 3\n# note');
    await waitForEvaluations(page, 2);

    await selectLines(page, 1, 3);
    await page.keyboard.press('Control+c');
    assert.equal(await clipboardText(page), 'price = 12 # →12\nprice * 3 # →9\n');

    await page.locator('.cm-line').nth(1).dispatchEvent('contextmenu', { clientX: 60, clientY: 30 });
    assert.deepEqual(await menuItems(page), ['Cut', 'Copy', 'Paste', '---', 'Copy without result']);
    await page.getByRole('menuitem', { name: 'Copy without result' }).click();
    assert.equal(await clipboardText(page), 'price = 12\nprice * 3\n');

    // A selection from inside a line copies as the editor would.
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('End');
    await page.keyboard.press('Shift+ArrowLeft');
    await page.keyboard.press('Control+c');
    assert.equal(await clipboardText(page), '2');

    // A drag started on whole lines carries them with their results.
    await selectLines(page, 1, 2);
    const dragged = await page.evaluate(() => {
      const data = new DataTransfer();
      const line = document.querySelector('.cm-line');
      line.dispatchEvent(new DragEvent('dragstart', { dataTransfer: data, bubbles: true, cancelable: true }));
      line.dispatchEvent(new DragEvent('dragend', { dataTransfer: data, bubbles: true }));
      return data.getData('Text');
    });
    assert.equal(dragged, 'price = 12 # →12\n');

    // Cut takes the lines out and puts them on the clipboard with their results.
    await selectLines(page, 2, 3);
    await page.keyboard.press('Control+x');
    assert.equal(await clipboardText(page), 'price * 3 # →9\n');
    assert.equal(await documentText(page), 'price = 12\n# note');

    // With nothing selected, copy takes the cursor's line with its result.
    await page.keyboard.press('Control+Home');
    await setClipboard(page, '');
    await page.keyboard.press('Control+c');
    assert.equal(await clipboardText(page), 'price = 12 # →12');
    await close();
  });

  it('measures smart copy of a 10,000-line selection', async () => {
    const { page, close } = await openPage({ host: 'hidden', storage: smartCopyOn });
    const lines = Array.from({ length: 10000 }, (_, i) => (i % 3 === 0 ? `v${i} = ${i}` : `v${i - (i % 3)} * ${i % 7}`));
    await pasteIntoEditor(page, lines.join('\n'));
    await waitForEvaluations(page, 2);
    await page.locator('.cm-content').focus();
    await page.keyboard.press('Control+a');
    await page.locator('.cm-selectionBackground').first().waitFor();
    const figures = await page.evaluate(() => {
      const times = [];
      let text = '';
      for (let run = 0; run < 7; run += 1) {
        const data = new DataTransfer();
        const started = performance.now();
        document.querySelector('.cm-content').dispatchEvent(new ClipboardEvent('copy', { clipboardData: data, bubbles: true, cancelable: true }));
        times.push(performance.now() - started);
        text = data.getData('text/plain');
      }
      times.sort((a, b) => a - b);
      return { median: times[3], first: times[0], worst: times[6], lines: text.split('\n').length, firstLine: text.split('\n')[0] };
    });
    console.log(
      `# figure: smart copy of a 10,000-line selection (copy event to clipboard data): median ${figures.median.toFixed(1)} ms, ` +
        `best ${figures.first.toFixed(1)} ms, worst ${figures.worst.toFixed(1)} ms of 7`,
    );
    assert.equal(figures.lines, 10000);
    assert.equal(figures.firstLine, 'v0 = 0 # →0');
    await close();
  });
});

describe('the about and help dialogs', () => {
  const dialogOpen = (page, name) => page.evaluate((selector) => document.querySelector(`dialog.${selector}`).open, name);
  // As the host delivers a chosen item; the dialog shows after the next render.
  const clickMenuItem = async (page, id, dialog) => {
    await page.evaluate((itemId) => window.__menuCallbacks[itemId](itemId), id);
    await page.waitForFunction((selector) => document.querySelector(`dialog.${selector}`).open, dialog);
  };

  it('the menu bar opens the about dialog, which shows the host version', async () => {
    const { page, close } = await openPage({ host: 'present' });
    await page.waitForFunction(() => window.__calls.some((call) => call.cmd === 'plugin:menu|set_as_app_menu'));
    await page.evaluate(() => {
      let answer;
      window.__version = new Promise((resolve) => {
        answer = resolve;
      });
      window.__answerVersion = answer;
    });
    await clickMenuItem(page, 'about', 'aboutDialog');
    assert.equal(await dialogOpen(page, 'aboutDialog'), true);
    const version = page.locator('dialog.aboutDialog .aboutDialogVersion');
    assert.equal(await version.textContent(), 'Version …');
    await page.evaluate(() => window.__answerVersion('0.2.4'));
    await page.waitForFunction(() => document.querySelector('.aboutDialogVersion').textContent === 'Version 0.2.4');
    const link = page.locator('dialog.aboutDialog a.aboutDialogLink');
    assert.equal(await link.getAttribute('target'), '_blank');
    assert.equal(await link.getAttribute('rel'), 'noreferrer');
    assert.equal(await link.textContent(), await link.getAttribute('href'));

    // An answer that arrives after closing is dropped; the next opening keeps the last version until its own.
    await page.evaluate(() => {
      window.__version = new Promise((resolve) => {
        window.__answerVersion = resolve;
      });
    });
    await page.keyboard.press('Escape');
    assert.equal(await dialogOpen(page, 'aboutDialog'), false);
    // The dialog's close event, which tells the page, comes a task after the dialog closed.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))));
    await clickMenuItem(page, 'about', 'aboutDialog');
    assert.equal(await version.textContent(), 'Version 0.2.4');
    await page.getByRole('button', { name: 'Close' }).and(page.locator('.aboutDialogBtn')).click();
    await page.evaluate(() => window.__answerVersion('9.9.9'));
    await page.evaluate(() => new Promise((done) => setTimeout(done, 50)));
    assert.equal(await version.textContent(), 'Version 0.2.4');
    await close();
  });

  it('the menu bar opens the help with Linux keys and the settings dialog', async () => {
    const { page, close } = await openPage({ host: 'present' });
    await page.waitForFunction(() => window.__calls.some((call) => call.cmd === 'plugin:menu|set_as_app_menu'));
    await clickMenuItem(page, 'keyboard-shortcuts', 'helpDialog');
    assert.equal(await dialogOpen(page, 'helpDialog'), true);
    const firstRows = await page.evaluate(() =>
      [...document.querySelectorAll('dialog.helpDialog section.helpDialogSection')].map((section) => [
        section.querySelector('h3').textContent,
        section.querySelector('tbody tr kbd.helpDialogKbd').textContent,
      ]),
    );
    assert.deepEqual(firstRows, [
      ['Tabs & app', 'Ctrl+T'],
      ['Find & replace', 'Ctrl+F'],
      ['Editing', 'Ctrl+Z'],
    ]);
    const shown = await page.evaluate(() => {
      const dialog = document.querySelector('dialog.helpDialog');
      return { display: getComputedStyle(dialog).display, scrolls: getComputedStyle(dialog.querySelector('.helpDialogScroll')).overflowY };
    });
    assert.deepEqual(shown, { display: 'flex', scrolls: 'auto' });
    await page.locator('.helpDialogBtn--primary').click();
    assert.equal(await dialogOpen(page, 'helpDialog'), false);
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('dialog.helpDialog')).display), 'none');

    await clickMenuItem(page, 'settings', 'settingsDialog');
    assert.equal(await dialogOpen(page, 'settingsDialog'), true);
    await close();
  });
});
describe('the menu bar', () => {
  // The "Open Recent" items of the menu bar the page set last.
  const openRecent = (page) =>
    page.evaluate(() => {
      const bars = window.__calls.filter((call) => call.cmd === 'plugin:menu|new' && call.args.kind === 'Menu' && call.args.options.items?.length === 3);
      const file = bars.at(-1).args.options.items[1].options.items;
      return file.find((entry) => entry.options?.text === 'Open Recent').options.items.map((entry) => entry.options);
    });

  it('is rebuilt with the recent file after an open, and its item opens that file again', async () => {
    const { page, close } = await openPage({ host: 'present' });
    await page.waitForFunction(() => window.__calls.some((call) => call.cmd === 'plugin:menu|set_as_app_menu'));
    assert.deepEqual(await openRecent(page), [{ id: 'file-open-recent-empty', text: 'Empty', enabled: false }]);

    await page.evaluate(() => window.__menuCallbacks['file-open']('file-open'));
    await page.waitForFunction(() => window.__calls.filter((call) => call.cmd === 'plugin:menu|set_as_app_menu').length === 2);
    assert.deepEqual(await openRecent(page), [{ id: 'file-open-recent-0', text: '1. budget.qsum' }]);
    assert.deepEqual(await page.locator('.tabBarTabTitle').allTextContents(), ['Untitled', 'budget.qsum']);

    await page.evaluate(() => window.__menuCallbacks['file-open-recent-0']('file-open-recent-0'));
    await page.waitForFunction(() => window.__calls.filter((call) => call.cmd === 'plugin:fs|read_file').length === 2);
    const reads = await page.evaluate(() => window.__calls.filter((call) => call.cmd === 'plugin:fs|read_file').map((call) => call.args.path));
    assert.deepEqual(reads, ['/home/u/notes/budget.qsum', '/home/u/notes/budget.qsum']);
    await close();
  });
});

describe('the dialogs in browser mode', () => {
  it('opens the help with Ctrl+Shift+H and from the tab bar, and the settings from the tab bar', async () => {
    const { page, close } = await openPage({ host: 'none' });
    const isOpen = (name) => page.evaluate((selector) => document.querySelector(`dialog.${selector}`).open, name);
    await page.locator('.cm-content').click();
    await page.keyboard.press('Control+Shift+H');
    await page.waitForFunction(() => document.querySelector('dialog.helpDialog').open);
    assert.equal(await page.locator('dialog.helpDialog kbd.helpDialogKbd').first().textContent(), 'Ctrl+T');
    await page.keyboard.press('Escape');
    assert.equal(await isOpen('helpDialog'), false);

    await page.getByRole('button', { name: 'Shortcuts' }).click();
    await page.waitForFunction(() => document.querySelector('dialog.helpDialog').open);
    await page.locator('.helpDialogBtn--primary').click();
    await page.getByRole('button', { name: 'Settings' }).click();
    await page.waitForFunction(() => document.querySelector('dialog.settingsDialog').open);
    assert.equal(await isOpen('aboutDialog'), false, 'nothing opens the about dialog without the menu bar');
    await close();
  });
});

describe('the settings dialog in a small window', () => {
  it('keeps Cancel and Save in view at the default and the smallest window size, its fields scrolling instead', async () => {
    for (const viewport of [{ width: 1100, height: 720 }, { width: 600, height: 400 }]) {
      const size = `${viewport.width} x ${viewport.height}`;
      // In the host, where the dialog holds its most fields.
      const { page, close } = await openPage({ host: 'present', viewport });
      await page.getByRole('button', { name: 'Settings' }).click();
      await page.waitForFunction(() => document.querySelector('dialog.settingsDialog').open);
      // Whether the pointer meets the element itself at its centre, inside the window.
      const reachable = (selector) =>
        page.evaluate((found) => {
          const element = [...document.querySelectorAll('dialog.settingsDialog button')].find((button) => button.textContent === found);
          const box = element.getBoundingClientRect();
          const x = (box.left + box.right) / 2;
          const y = (box.top + box.bottom) / 2;
          return y > 0 && y < innerHeight && x > 0 && x < innerWidth && document.elementFromPoint(x, y) === element;
        }, selector);
      assert.equal(await reachable('Cancel'), true, `Cancel at ${size}`);
      assert.equal(await reachable('Save'), true, `Save at ${size}`);
      const scrolling = await page.evaluate(() => {
        const dialog = document.querySelector('dialog.settingsDialog');
        const fields = dialog.querySelector('.settingsDialogForm > .settingsDialogScroll');
        return { dialog: dialog.scrollHeight > dialog.clientHeight, fields: fields.scrollHeight > fields.clientHeight };
      });
      assert.equal(scrolling.dialog, false, `the dialog itself does not scroll at ${size}`);
      if (viewport.height === 400) {
        assert.equal(scrolling.fields, true, 'the fields scroll in the smallest window');
        await page.evaluate(() => {
          const fields = document.querySelector('.settingsDialogScroll');
          fields.scrollTop = fields.scrollHeight;
        });
        assert.equal(await reachable('Check for updates…'), true, 'the last field scrolled into view');
        assert.equal(await reachable('Save'), true, 'Save stays');
      }
      await page.getByRole('button', { name: 'Save' }).click();
      assert.equal(await page.evaluate(() => document.querySelector('dialog.settingsDialog').open), false, `Save closes at ${size}`);
      await close();
    }
  });
});

describe('the update check', () => {
  const checks = (page) => page.evaluate(() => window.__calls.filter((call) => call.cmd === 'plugin:updater|check').length);
  const settle = (page) => page.evaluate(() => new Promise((done) => setTimeout(done, 300)));

  it('runs at start-up in the host with the setting on, and from the menu item', async () => {
    const { page, close } = await openPage({ host: 'present' });
    await page.waitForFunction(() => window.__calls.some((call) => call.cmd === 'plugin:updater|check'));
    await page.waitForFunction(() => window.__calls.some((call) => call.cmd === 'plugin:menu|set_as_app_menu'));
    // The host here has no updater: the failure is told in a message dialog, also at start-up.
    await page.waitForFunction(() => window.__calls.some((call) => call.cmd === 'plugin:dialog|message'));
    const told = await page.evaluate(() => window.__calls.find((call) => call.cmd === 'plugin:dialog|message').args);
    assert.equal(told.title, 'Update failed');
    await page.evaluate(() => window.__menuCallbacks['check-updates']('check-updates'));
    await page.waitForFunction(() => window.__calls.filter((call) => call.cmd === 'plugin:updater|check').length === 2);
    await close();
  });

  it('does not run at start-up with the setting off, nor ever in browser mode', async () => {
    const off = await openPage({ host: 'present', storage: { 'quillsum.appSettings.v1': JSON.stringify({ checkUpdatesOnStartup: false }) } });
    await off.page.waitForFunction(() => window.__calls.some((call) => call.cmd === 'plugin:menu|set_as_app_menu'));
    await settle(off.page);
    assert.equal(await checks(off.page), 0);
    await off.close();

    const browserMode = await openPage({ host: 'hidden' });
    await settle(browserMode.page);
    const hostCalls = await browserMode.page.evaluate(() => window.__calls.map((call) => call.cmd).filter((cmd) => cmd !== 'evaluate_notebook'));
    assert.deepEqual(hostCalls, [], 'no menu bar, no update check');
    await browserMode.close();
  });
});

describe('the search hit count', () => {
  const hitCount = (page) =>
    page.evaluate(() => {
      const label = document.querySelector('.cm-panel.cm-search .cm-search-hit-count');
      return label && { text: label.textContent, hidden: label.hidden, beforeClose: label.nextElementSibling?.getAttribute('name') === 'close' };
    });

  it('counts the matches of the search field as it changes and hides for an empty search', async () => {
    const { page, close } = await openPage({ host: 'hidden' });
    await pasteIntoEditor(page, 'tax = 12\nTax * 2\nsyntax');
    await page.locator('.cm-content').focus();
    await page.keyboard.press('Control+f');
    const field = page.locator('.cm-search input[name="search"]');
    await field.waitFor();
    await page.waitForFunction(() => document.querySelector('.cm-search .cm-search-hit-count'));
    assert.deepEqual(await hitCount(page), { text: '', hidden: true, beforeClose: true });
    await field.pressSequentially('tax');
    await page.waitForFunction(() => document.querySelector('.cm-search-hit-count').textContent === '3 matches');
    await page.locator('.cm-search input[name="word"]').check();
    await page.waitForFunction(() => document.querySelector('.cm-search-hit-count').textContent === '2 matches');
    await field.pressSequentially('es');
    await page.waitForFunction(() => document.querySelector('.cm-search-hit-count').textContent === 'No matches');
    await field.selectText();
    await field.press('Backspace');
    await page.waitForFunction(() => document.querySelector('.cm-search-hit-count').hidden);
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.cm-search-hit-count').count(), 0);
    await close();
  });

  it('measures the hit count over a 10,000-line notebook', async () => {
    const { page, close } = await openPage({ host: 'hidden' });
    const lines = Array.from({ length: 10000 }, (_, i) => `item${i} = ${i % 97} * 1.5 + tax`);
    await pasteIntoEditor(page, lines.join('\n'));
    await page.locator('.cm-content').focus();
    await page.keyboard.press('Control+f');
    await page.locator('.cm-search input[name="search"]').waitFor();
    const figures = await page.evaluate(() => {
      const field = document.querySelector('.cm-search input[name="search"]');
      const label = document.querySelector('.cm-search-hit-count');
      // The panel takes its search text on key-up; the count follows in the same update.
      const search = (text) => {
        field.value = text;
        field.dispatchEvent(new KeyboardEvent('keyup', { bubbles: true }));
      };
      const times = [];
      let text = '';
      for (let run = 0; run < 7; run += 1) {
        search('');
        const started = performance.now();
        search(run % 2 === 0 ? 'tax' : '1');
        times.push(performance.now() - started);
        if (run === 0) text = label.textContent;
      }
      times.sort((a, b) => a - b);
      return { median: times[3], best: times[0], worst: times[6], text };
    });
    console.log(
      `# figure: search hit count over a 10,000-line notebook (search text to the count shown): median ${figures.median.toFixed(1)} ms, ` +
        `best ${figures.best.toFixed(1)} ms, worst ${figures.worst.toFixed(1)} ms of 7`,
    );
    assert.equal(figures.text, (10000).toLocaleString('en-US') + ' matches');
    await close();
  });
});
