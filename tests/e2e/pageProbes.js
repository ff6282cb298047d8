// What the program tests read back from the page: the editor's text, the tabs
// as shown, and a wait for a reading to become what a test expects.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { isDeepStrictEqual } from 'node:util';
import { waitFor } from './driver.js';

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
