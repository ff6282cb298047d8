// The real program's tab bar under real pointer events (xdotool): a middle
// click closes a tab without pasting the X primary selection, and with more
// tabs than fit every visible part of a tab takes its click.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { pause } from './desktop.js';
import { pageShows, programUnderTest, programWindow as findProgramWindow, startShowing, waitFor } from './driver.js';
import { editorText } from './pageProbes.js';

const { binary, skip } = programUnderTest();
const selectionsHelper = path.join(path.dirname(fileURLToPath(import.meta.url)), 'selections.py');

function xdotool(...args) {
  return execFileSync('xdotool', args.map(String), { encoding: 'utf8' }).trim();
}

/**
 * Another program holding the primary selection and the clipboard with this
 * text, until `release`: the web view's middle-button paste may read either.
 */
async function holdSelections(text) {
  const holder = spawn('/usr/bin/python3', [selectionsHelper, text], { stdio: ['pipe', 'pipe', 'inherit'] });
  await new Promise((resolve, reject) => {
    holder.stdout.once('data', resolve);
    holder.once('error', reject);
    holder.once('exit', (code) => reject(new Error(`selections.py ended with ${code}`)));
  });
  return {
    release() {
      holder.removeAllListeners('exit');
      holder.stdin.end();
    },
  };
}

const tabTitles = (driver) =>
  driver.executeScript(`return [...document.querySelectorAll('.tabBarTabTitle')].map((title) => title.textContent);`);

const activeTitle = (driver) =>
  driver.executeScript(`return document.querySelector('.tabBarTab--active .tabBarTabTitle').textContent;`);

/** The page's own key, as its window-wide key handler sees it. */
const pressPageKey = (driver, key) =>
  driver.executeScript(
    `window.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0], ctrlKey: true, bubbles: true, cancelable: true }));`,
    key,
  );

describe('the tab bar of the Quillsum program under real pointer events', { skip }, () => {
  let program;
  let driver;
  let programWindow;
  // Page coordinates plus this offset give the X window's coordinates.
  let offset;

  before(async () => {
    program = await startShowing(binary, pageShows.tabBar);
    driver = program.driver;
    programWindow = await findProgramWindow();
    await driver.executeScript(`window.addEventListener('mousemove', (event) => { window.__pointer = [event.clientX, event.clientY]; });`);
    xdotool('mousemove', '--window', programWindow, 300, 300);
    const [x, y] = await waitFor(() => driver.executeScript('return window.__pointer ?? null'));
    offset = { x: 300 - x, y: 300 - y };
  });

  after(async () => {
    await program?.stop();
  });

  /** Moves the real pointer to a point of the page and clicks that button there. */
  const clickAt = (x, y, button) => {
    xdotool('mousemove', '--window', programWindow, Math.round(x + offset.x), Math.round(y + offset.y));
    xdotool('click', button);
  };

  /** The box of the element the script finds, in page coordinates. */
  const boxOf = (script, ...args) =>
    driver.executeScript(`const { left, top, right, bottom } = (${script}).getBoundingClientRect(); return { left, top, right, bottom };`, ...args);
  const tabNamed = `[...document.querySelectorAll('.tabBarTab')].find((tab) => tab.querySelector('.tabBarTabTitle').textContent === arguments[0])`;
  const tabBox = (title) => boxOf(tabNamed, title);

  test('a middle click closes a background tab and leaves the selected text alone; over the text it pastes', async () => {
    await driver.executeScript(`
      const view = document.querySelector('.cm-content').cmTile.root.view;
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: 'kept = 12\\nkept * 2' } });`);
    // A new tab is empty, so closing it asks nothing.
    await pressPageKey(driver, 't');
    const [, background] = await waitFor(async () => {
      const shown = await tabTitles(driver);
      return shown.length === 2 && shown;
    });
    await driver.executeScript(`document.querySelector('.tabBarTab').click();`);
    assert.ok(await waitFor(async () => (await editorText(driver)) === 'kept = 12\nkept * 2'), 'the first tab is back');
    await driver.executeScript(`
      const view = document.querySelector('.cm-content').cmTile.root.view;
      view.focus();
      view.dispatch({ selection: { anchor: 0, head: view.state.doc.length } });`);
    // The web view claims the primary selection for the editor's selection; the other program takes it after that.
    await pause(500);
    const holder = await holdSelections('PASTED');
    try {
      const box = await tabBox(background);
      clickAt((box.left + box.right) / 2, (box.top + box.bottom) / 2, 2);
      assert.ok(await waitFor(async () => (await tabTitles(driver)).length === 1), 'the middle click closes the tab');
      // A paste would come with the button's release, before anything else happens in the page.
      await pause(500);
      assert.equal(await editorText(driver), 'kept = 12\nkept * 2');

      // The same button over the text still pastes there: the web view's own paste, which the tab bar leaves alone.
      const line = await boxOf(`document.querySelectorAll('.cm-line')[1]`);
      clickAt(line.right - 2, (line.top + line.bottom) / 2, 2);
      assert.ok(await waitFor(async () => (await editorText(driver)).includes('PASTED')), 'a middle click on the text pastes');
    } finally {
      holder.release();
    }
  });

  test('with more tabs than fit, the active tab is in view and every visible part of a tab takes its click', async () => {
    for (let count = 0; count < 14; count += 1) await pressPageKey(driver, 't');
    const titles = await waitFor(async () => {
      const shown = await tabTitles(driver);
      return shown.length === 15 && shown;
    });
    assert.ok(titles, 'fifteen tabs');
    const strip = await boxOf(`document.querySelector('.tabBarScroll')`);
    const inStrip = (box) => box.left >= strip.left - 0.5 && box.right <= strip.right + 0.5;
    const newest = titles.at(-1);
    assert.equal(await activeTitle(driver), newest);
    assert.ok(inStrip(await tabBox(newest)), 'the new tab is scrolled into view');

    // The lowest pixel row of a tab and of its close button, where a floating scroll bar would lie.
    const neighbour = titles.at(-2);
    const box = await tabBox(neighbour);
    assert.ok(inStrip(box), 'its neighbour is in view too');
    clickAt(box.left + 12, box.bottom - 1.5, 1);
    assert.ok(await waitFor(async () => (await activeTitle(driver)) === neighbour), 'the bottom of a tab selects it');
    const close = await boxOf(`${tabNamed}.querySelector('.tabBarTabClose')`, newest);
    clickAt((close.left + close.right) / 2, close.bottom - 1.5, 1);
    assert.ok(await waitFor(async () => !(await tabTitles(driver)).includes(newest)), 'the bottom of a close button closes its tab');
  });
});
