// A question whose yes loses text is not answered yes by a key pressed as it comes up: in the
// real program, Return or the space bar on a fresh "File changed" or "Unsaved changes"
// question choose Cancel. Keys at the X server (xdotool), into the real dialogs.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { isDeepStrictEqual } from 'node:util';
import { chooseFile, pause, pressKeys, typeText, windowGone, windowTitled } from './desktop.js';
import { startProgram, waitFor } from './driver.js';

const binary = process.env.QUILLSUM_PROGRAM;
const skip = !binary ? 'QUILLSUM_PROGRAM is not set' : !fs.existsSync(binary) ? `${binary} is not built` : false;

const editorText = (driver) =>
  driver.executeScript(`return document.querySelector('.cm-content').cmTile.root.view.state.doc.toString();`);

const tabsShown = (driver) =>
  driver.executeScript(`
    return [...document.querySelectorAll('.tabBarTab')].map((tab) => ({
      title: tab.querySelector('.tabBarTabTitle').textContent,
      active: tab.getAttribute('aria-selected') === 'true',
      dirty: tab.classList.contains('tabBarTab--dirty'),
    }));`);

async function becomes(read, expected, what) {
  const seen = await waitFor(async () => isDeepStrictEqual(await read(), expected), 10000);
  assert.ok(seen, `${what}: ${JSON.stringify(await read())}, expected ${JSON.stringify(expected)}`);
}

// The keys a user may press at once, going on with the next line.
const hastyKeys = ['Return', 'space'];

describe('questions whose yes loses text, in the Quillsum program', { skip }, () => {
  const folder = path.join(os.homedir(), 'safe-answers');
  let program;
  let driver;
  let main;

  before(async () => {
    fs.mkdirSync(folder, { recursive: true });
    program = await startProgram(binary);
    driver = program.driver;
    await waitFor(() => driver.executeScript('return document.querySelector(".tabBarTab") !== null'));
    main = await windowTitled('Quillsum');
    assert.ok(main, 'the main window is shown');
  });
  after(async () => program && program.stop());

  const activeTab = async () => (await tabsShown(driver)).find((tab) => tab.active);

  // Waits for the question, presses the key as soon as it is there, and waits for it to go.
  async function answerAtOnce(title, key) {
    const question = await windowTitled(title);
    assert.ok(question, `the question "${title}"`);
    await pause(200);
    pressKeys(question, key);
    assert.ok(await windowGone(title), `the question "${title}" is answered`);
  }

  async function typeLine(line) {
    const before = await editorText(driver);
    pressKeys(main, 'ctrl+End', 'Return');
    typeText(main, line);
    pressKeys(main, 'Escape');
    await becomes(() => editorText(driver), `${before}\n${line}`, 'the typed line');
  }

  test('Ctrl+S into a file another program changed, then Return or a blank at once: the other program’s text stays', async () => {
    const file = path.join(folder, 'theirs.qsum');
    fs.writeFileSync(file, 'rent = 1200\n');
    pressKeys(main, 'ctrl+o');
    await chooseFile('Open notebook', file);
    await becomes(async () => (await activeTab())?.title, 'theirs.qsum', 'the opened tab');
    await typeLine('mine = 1');
    const theirs = 'rent = 1200\ntheirs = 2\n';
    fs.writeFileSync(file, theirs);
    for (const key of hastyKeys) {
      pressKeys(main, 'ctrl+s');
      await answerAtOnce('File changed', key);
      await pause(500);
      assert.equal(fs.readFileSync(file, 'utf8'), theirs, `${key}: the file keeps the other program's text`);
      assert.deepEqual(await activeTab(), { title: 'theirs.qsum', active: true, dirty: true }, `${key}: the tab keeps its changes`);
    }
  });

  test('Ctrl+W on a tab with unsaved changes, then Return or a blank at once: the tab stays', async () => {
    const count = (await tabsShown(driver)).length;
    pressKeys(main, 'ctrl+t');
    await becomes(async () => (await tabsShown(driver)).length, count + 1, 'a new tab');
    typeText(main, 'keep = 5');
    pressKeys(main, 'Escape');
    await becomes(async () => (await activeTab())?.dirty, true, 'the new tab has unsaved changes');
    const before = await tabsShown(driver);
    for (const key of hastyKeys) {
      pressKeys(main, 'ctrl+w');
      await answerAtOnce('Unsaved changes', key);
      await pause(500);
      assert.deepEqual(await tabsShown(driver), before, `${key}: the tab is still open`);
      assert.equal(await editorText(driver), 'keep = 5', `${key}: with its text`);
    }
  });
});
