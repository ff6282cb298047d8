// The real program's native menus, read and clicked through the accessibility
// bus as a user's tools see them: the menu bar with its labels and keys, its
// items reaching the page, and the editor's pop-up menu.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import { Key } from 'selenium-webdriver';
import { startAccessibilitySession } from './accessibility.js';
import { pressGrabbedKeys } from './desktop.js';
import { pageShows, programUnderTest, startShowing, waitFor } from './driver.js';

const { binary, skip } = programUnderTest();

const item = (label, keys = '') => ({ label, enabled: true, keys });
const separator = { separator: true };

describe('the native menus of the Quillsum program', { skip }, () => {
  let session;
  let program;
  let driver;

  before(async () => {
    session = await startAccessibilitySession();
    program = await startShowing(binary, pageShows.loaded, { env: session.env, quietUpdates: false });
    driver = program.driver;
  });

  after(async () => {
    await program?.stop();
    session?.stop();
  });

  const pageState = (script) => driver.executeScript(script);
  const dialogOpen = (name) => pageState(`return document.querySelector('dialog.${name}').open`);
  const closeDialogs = () => pageState('document.querySelectorAll("dialog[open]").forEach((d) => d.close())');

  test('the start-up update check tells that the update server is out of reach', async () => {
    const shown = await waitFor(async () => {
      const found = await session.query('alerts');
      return found.length > 0 && found;
    }, 15000);
    assert.ok(shown, 'a message dialog at start-up');
    assert.equal(shown.length, 1);
    assert.match(shown[0].texts.join('\n'), /update server could not be reached/);
    assert.deepEqual(await session.query('press', shown[0].buttons[0]), { done: true });
    assert.deepEqual(await waitFor(async () => (await session.query('alerts')).length === 0), true);

    // From here on without the check, on an empty notebook.
    await driver.executeScript(`localStorage.clear();
      localStorage.setItem('quillsum.appSettings.v1', JSON.stringify({ checkUpdatesOnStartup: false }));`);
    await driver.navigate().refresh();
    await waitFor(() => driver.executeScript('return document.readyState === "complete"'));
    await waitFor(async () => (await session.query('menus')).bar !== null, 15000);
  });

  test('the menu bar holds the product, File and Edit menus with their labels and keys', async () => {
    const { bar } = await session.query('menus');
    assert.deepEqual(bar, [
      {
        label: 'Quillsum',
        enabled: true,
        items: [
          item('About Quillsum'),
          separator,
          item('Settings', '<Primary>comma'),
          item('Keyboard shortcuts', '<Primary><Shift>h'),
          item('Check for Updates…'),
          separator,
          item('Quit'),
        ],
      },
      {
        label: 'File',
        enabled: true,
        items: [
          item('Open…', '<Primary>o'),
          { label: 'Open Recent', enabled: true, items: [{ label: 'Empty', enabled: false, keys: '' }] },
          separator,
          item('Save', '<Primary>s'),
          item('Save As…', '<Primary><Shift>s'),
        ],
      },
      {
        label: 'Edit',
        enabled: true,
        items: [
          item('Undo', '<Primary>z'),
          item('Redo', '<Primary><Shift>z'),
          separator,
          item('Cut', '<Primary>x'),
          item('Copy', '<Primary>c'),
          item('Paste', '<Primary>v'),
          item('Select All', '<Primary>a'),
        ],
      },
    ]);
  });

  test('About Quillsum opens the about dialog with the program version', async () => {
    assert.deepEqual(await session.query('activate', 'Quillsum', 'About Quillsum'), { done: true });
    assert.ok(await waitFor(() => dialogOpen('aboutDialog')), 'the about dialog opens');
    const version = await waitFor(async () => {
      const text = await pageState('return document.querySelector(".aboutDialogVersion").textContent');
      return text !== 'Version …' && text;
    });
    assert.equal(version, 'Version 0.2.4');
    await closeDialogs();
  });

  test('Keyboard shortcuts opens the help, and the Settings accelerator the settings', async () => {
    assert.deepEqual(await session.query('activate', 'Quillsum', 'Keyboard shortcuts'), { done: true });
    assert.ok(await waitFor(() => dialogOpen('helpDialog')), 'the help dialog opens');
    const firstKeys = await pageState('return document.querySelector(".helpDialogKbd").textContent');
    assert.equal(firstKeys, 'Ctrl+T');
    await closeDialogs();

    // The page leaves Ctrl+, alone, so the menu bar's accelerator takes it: a real key from the X server.
    await driver.findElement({ css: '.cm-content' }).click();
    const window = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Quillsum$'], { encoding: 'utf8' }).split('\n')[0];
    execFileSync('xdotool', ['mousemove', '--window', window, '400', '300', 'key', 'ctrl+comma']);
    assert.ok(await waitFor(() => dialogOpen('settingsDialog')), 'the settings dialog opens');
    await closeDialogs();
  });

  test('a right-click in the editor pops up the native editor menu, whose copy item adds results', async () => {
    const content = await driver.findElement({ css: '.cm-content' });
    await content.click();
    await driver.actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).perform();
    await content.sendKeys('price = 12', Key.ENTER, 'price * 3');
    // Past the 300 ms wait, the reply to the last edit is in.
    await new Promise((done) => setTimeout(done, 1200));

    // The right-click puts the cursor on the first line, whose result the copy item adds.
    await driver.actions().contextClick(await driver.findElement({ css: '.cm-line' })).perform();
    const popups = await waitFor(async () => {
      const shown = (await session.query('menus')).popups;
      return shown.length > 0 && shown;
    });
    assert.ok(popups, 'a pop-up menu is shown');
    assert.deepEqual(popups[0], [
      item('Cut', '<Primary>x'),
      item('Copy', '<Primary>c'),
      item('Paste', '<Primary>v'),
      separator,
      item('Copy with result'),
    ]);
    assert.deepEqual(await session.query('activate', 'Copy with result'), { done: true });
    const copied = await waitFor(async () => (await session.query('clipboard')).text);
    assert.equal(copied, 'price = 12 # →12');
    assert.equal(await pageState('return document.activeElement.classList.contains("cm-content")'), true,
      'the editor has the focus again');
  });

  test("a right-click on the line numbers or the result column pops up the editor menu, not the web view's", async () => {
    for (const gutter of ['.cm-lineNumbers .cm-gutterElement:nth-child(2)', '.cm-notebook-result-gutter .cm-gutterElement:nth-child(2)']) {
      await driver.actions().contextClick(await driver.findElement({ css: gutter })).perform();
      const popups = await waitFor(async () => {
        const shown = (await session.query('menus')).popups;
        return shown.length > 0 && shown;
      });
      assert.deepEqual(popups?.[0]?.map((entry) => entry.label ?? '---'), ['Cut', 'Copy', 'Paste', '---', 'Copy with result'], gutter);
      pressGrabbedKeys('Escape');
      assert.ok(await waitFor(async () => (await session.query('menus')).popups.length === 0), `${gutter}: the menu closes`);
    }
  });
});
