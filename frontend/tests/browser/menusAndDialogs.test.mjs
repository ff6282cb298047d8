// The built page in headless Chromium: the editor's page-built menu, smart
// copy through the clipboard, the about and help dialogs opened from the menu
// bar, and the figures of smart copy over 10,000 lines.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { pasteIntoEditor, startBrowser, waitForEvaluations } from './browserHarness.mjs';

let harness;
before(async () => {
  harness = await startBrowser();
});
after(async () => {
  await harness?.close();
});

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
    const { page, close } = await harness.openPage({ host: 'none' });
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
    const { page, close } = await harness.openPage({ host: 'hidden' });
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
    const { page, close } = await harness.openPage({ host: 'hidden' });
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
    const { page, close } = await harness.openPage({ host: 'hidden', storage: smartCopyOn });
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
    const { page, close } = await harness.openPage({ host: 'hidden', storage: smartCopyOn });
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
    const { page, close } = await harness.openPage({ host: 'present' });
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
    await clickMenuItem(page, 'about', 'aboutDialog');
    assert.equal(await version.textContent(), 'Version 0.2.4');
    await page.getByRole('button', { name: 'Close' }).and(page.locator('.aboutDialogBtn')).click();
    await page.evaluate(() => window.__answerVersion('9.9.9'));
    await page.evaluate(() => new Promise((done) => setTimeout(done, 50)));
    assert.equal(await version.textContent(), 'Version 0.2.4');
    await close();
  });

  it('the menu bar opens the help with Linux keys and the settings dialog', async () => {
    const { page, close } = await harness.openPage({ host: 'present' });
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
