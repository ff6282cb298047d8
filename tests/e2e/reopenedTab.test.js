// A closed tab reopened in the real program is the tab it was: its unsaved changes
// still unsaved, bound to its file, whose "File changed" check still holds, also
// after a restart. Keys and answers go in at the X server (xdotool).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { chooseFile, pause, pressKeys, typeText, windowGone, windowTitled } from './desktop.js';
import { programUnderTest, waitFor } from './driver.js';
import { becomes, contents, editorText, startInWindow, tabsShown } from './pageProbes.js';

const { binary, skip } = programUnderTest();

describe('the Quillsum program reopening a closed tab', { skip }, () => {
  const folder = path.join(os.homedir(), 'reopened');
  let program;
  let driver;
  let main;

  const start = async () => {
    ({ program, driver, main } = await startInWindow(binary));
  };

  // A question of the program's, answered with keys: Escape refuses; `Right`, `Right`, space
  // chooses the confirming button, which stands last, wherever the keyboard starts in it.
  async function answer(title, confirm) {
    const dialog = await windowTitled(title);
    assert.ok(dialog, `the question "${title}"`);
    await pause(300);
    if (confirm) pressKeys(dialog, 'Right', 'Right', 'space');
    else pressKeys(dialog, 'Escape');
    assert.ok(await windowGone(title), `the question "${title}" is answered`);
  }

  async function noQuestion(title) {
    assert.equal(await windowTitled(title, 1500), undefined, `no question "${title}"`);
  }

  // Closes the active, changed tab with "Close tab" and brings it back with Ctrl+Shift+T.
  async function closeAndReopen(expectedTabs) {
    pressKeys(main, 'ctrl+w');
    await answer('Unsaved changes', true);
    await becomes(async () => (await tabsShown(driver)).length, expectedTabs - 1, 'tabs after the close');
    pressKeys(main, 'ctrl+shift+t');
    await becomes(async () => (await tabsShown(driver)).length, expectedTabs, 'tabs after the reopen');
  }

  before(async () => {
    fs.mkdirSync(folder, { recursive: true });
    await start();
  });
  after(async () => program && program.stop());

  test('comes back changed and bound: the close asks again, and Ctrl+S goes through the file check to its file', async () => {
    const file = path.join(folder, 'notes.qsum');
    fs.writeFileSync(file, 'rent = 1200\n');
    pressKeys(main, 'ctrl+o');
    await chooseFile('Open notebook', file);
    await becomes(async () => (await tabsShown(driver)).at(-1)?.title, 'notes.qsum', 'the opened tab');
    pressKeys(main, 'ctrl+End');
    typeText(main, 'food = 300');
    await becomes(() => editorText(driver), 'rent = 1200\nfood = 300', 'the edit');

    await closeAndReopen(2);
    const reopened = { title: 'notes.qsum', active: true, dirty: true };
    await becomes(async () => (await tabsShown(driver)).at(-1), reopened, 'the reopened tab');
    assert.equal(await editorText(driver), 'rent = 1200\nfood = 300');
    pressKeys(main, 'ctrl+w');
    await answer('Unsaved changes', false);
    assert.deepEqual((await tabsShown(driver)).at(-1), reopened, 'refused, the tab stays');

    // Another program's text in the file is not written over unasked.
    fs.writeFileSync(file, 'rent = 1300\n');
    pressKeys(main, 'ctrl+s');
    await answer('File changed', false);
    await pause(500);
    assert.equal(contents(file), 'rent = 1300\n', 'Cancel leaves the file');

    fs.writeFileSync(file, 'rent = 1200\n');
    pressKeys(main, 'ctrl+s');
    await noQuestion('File changed');
    await waitFor(() => contents(file) === 'rent = 1200\nfood = 300', 10000);
    assert.equal(contents(file), 'rent = 1200\nfood = 300', 'saved to its own file');
    await becomes(async () => (await tabsShown(driver)).at(-1), { ...reopened, dirty: false }, 'the saved tab');
  });

  test('comes back the same after a restart', async () => {
    const file = path.join(folder, 'kept.qsum');
    fs.writeFileSync(file, 'a = 1\r\n');
    pressKeys(main, 'ctrl+o');
    await chooseFile('Open notebook', file);
    await becomes(async () => (await tabsShown(driver)).at(-1)?.title, 'kept.qsum', 'the opened tab');
    const count = (await tabsShown(driver)).length;
    pressKeys(main, 'ctrl+End');
    typeText(main, 'b = 2');
    await becomes(() => editorText(driver), 'a = 1\nb = 2', 'the edit');
    pressKeys(main, 'ctrl+w');
    await answer('Unsaved changes', true);
    await becomes(async () => (await tabsShown(driver)).length, count - 1, 'tabs after the close');

    await program.stop();
    await start();
    pressKeys(main, 'ctrl+shift+t');
    await becomes(async () => (await tabsShown(driver)).at(-1), { title: 'kept.qsum', active: true, dirty: true }, 'the reopened tab');
    assert.equal(await editorText(driver), 'a = 1\nb = 2');
    pressKeys(main, 'ctrl+s');
    await noQuestion('File changed');
    // Written with the line ends the file had.
    await waitFor(() => contents(file) === 'a = 1\r\nb = 2', 10000);
    assert.equal(contents(file), 'a = 1\r\nb = 2');
  });
});
