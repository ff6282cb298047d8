// What the program tests read back from the page (the editor's text, the tabs as
// shown, a wait for a reading to become what a test expects) and do in its window.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { isDeepStrictEqual } from 'node:util';
import { pause, pressKeys, typeText, windowTitled } from './desktop.js';
import { markedWebProcess, pageShows, startShowing, waitFor } from './driver.js';

export const editorText = (driver) =>
  driver.executeScript(`return document.querySelector('.cm-content').cmTile.root.view.state.doc.toString();`);

export const tabsShown = (driver) =>
  driver.executeScript(`
    return [...document.querySelectorAll('.tabBarTab')].map((tab) => ({
      title: tab.querySelector('.tabBarTabTitle').textContent,
      active: tab.getAttribute('aria-selected') === 'true',
      dirty: tab.classList.contains('tabBarTab--dirty'),
    }));`);

export async function becomes(read, expected, what) {
  const seen = await waitFor(async () => isDeepStrictEqual(await read(), expected), 10000);
  assert.ok(seen, `${what}: ${JSON.stringify(await read())}, expected ${JSON.stringify(expected)}`);
}

export const contents = (file) => fs.readFileSync(file, 'utf8');

// Starts the program, waits for its tab bar and finds its main window at the X server, where
// the keys go in.
export async function startInWindow(binary, options) {
  const program = await startShowing(binary, pageShows.tabBar, options);
  const main = await windowTitled('Quillsum');
  assert.ok(main, 'the main window is shown');
  return { program, driver: program.driver, main };
}

// Types a line at the end of the text, as the user does, and waits until the tab holds it.
export async function typeLineAtEnd(driver, main, line) {
  const before = await editorText(driver);
  pressKeys(main, 'ctrl+End', 'Return');
  typeText(main, line);
  // The completion list may have opened on a name; it goes with Escape and takes no text.
  pressKeys(main, 'Escape');
  await becomes(() => editorText(driver), `${before}\n${line}`, 'the typed line');
}

// The main window of a program started by startMarked and its page's web process, once the
// page has had its time to load and take the keyboard.
export async function markedWindowReady({ mark, printed }) {
  const main = await windowTitled('Quillsum', 20000);
  assert.ok(main, 'the window is shown');
  const web = await waitFor(() => markedWebProcess(mark), 20000);
  assert.ok(web, `the page's web process: ${printed()}`);
  await pause(2500);
  return { main, web };
}
