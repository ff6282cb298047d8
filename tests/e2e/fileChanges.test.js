// The real program does not write over what another program (or another tab)
// wrote to an open notebook's file without asking, across a restart too, nor
// on a Return or a blank pressed as its question comes up, and writes a file's
// CRLF line ends back as it read them. Keys and answers go in
// at the X server (xdotool), into the main window and the real question dialog.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { chooseFile, pause, pressKeys, windowGone, windowTitled } from './desktop.js';
import { programUnderTest, waitFor } from './driver.js';
import { becomes, contents, editorText, startInWindow, tabsShown, typeLineAtEnd } from './pageProbes.js';

const { binary, skip } = programUnderTest();

const question = 'File changed';
// Return alone cancels: Overwrite is chosen on purpose, its button first.
const cancel = ['Escape'];
const overwrite = ['Tab', 'Return'];

const storedTabs = async (driver) =>
  JSON.parse(await driver.executeScript(`return localStorage.getItem('quillsum.appSession.v1');`)).tabs;

describe('the Quillsum program and files changed behind its back', { skip }, () => {
  const folder = path.join(os.homedir(), 'changes');
  let program;
  let driver;
  let main;

  const start = async () => {
    ({ program, driver, main } = await startInWindow(binary));
  };

  const activeTab = async () => (await tabsShown(driver)).find((tab) => tab.active);

  async function openFile(file) {
    pressKeys(main, 'ctrl+o');
    await chooseFile('Open notebook', file);
    await becomes(async () => (await activeTab())?.title, path.basename(file), 'the active tab');
  }

  const typeLine = (line) => typeLineAtEnd(driver, main, line);

  // Ctrl+S; then the question, when `answer` names keys for it (cancel, or overwrite).
  async function save(answer) {
    pressKeys(main, 'ctrl+s');
    if (answer === undefined) return;
    const dialog = await windowTitled(question);
    assert.ok(dialog, 'the save asks first');
    await pause(200);
    pressKeys(dialog, ...answer);
    assert.ok(await windowGone(question), 'the question is answered');
  }

  async function noQuestion() {
    assert.equal(await windowTitled(question, 1500), undefined, 'no question');
  }

  before(async () => {
    fs.mkdirSync(folder, { recursive: true });
    await start();
  });
  after(async () => program && program.stop());

  test('a file another program changed is not written over without a question; Cancel keeps it, Overwrite writes', async () => {
    const file = path.join(folder, 'notes.qsum');
    fs.writeFileSync(file, 'rent = 1200\n');
    await openFile(file);
    await typeLine('mine = 1');
    fs.writeFileSync(file, 'rent = 1200\ntheirs = 2\n');

    await save(cancel);
    await pause(500);
    assert.equal(contents(file), 'rent = 1200\ntheirs = 2\n', 'Cancel leaves the file');
    assert.deepEqual(await activeTab(), { title: 'notes.qsum', active: true, dirty: true }, 'and the tab');
    assert.equal(await editorText(driver), 'rent = 1200\n\nmine = 1');

    await save(overwrite);
    await waitFor(() => contents(file) === 'rent = 1200\n\nmine = 1', 10000);
    assert.equal(contents(file), 'rent = 1200\n\nmine = 1');
    await becomes(async () => (await activeTab()).dirty, false, 'the tab once written');

    // Written by this tab, the file is as the tab knows it: the next save asks nothing.
    await typeLine('more = 3');
    await save();
    await noQuestion();
    await waitFor(() => contents(file).endsWith('more = 3'), 10000);
    assert.equal(contents(file), 'rent = 1200\n\nmine = 1\nmore = 3');
  });

  test('a file changed while the program was closed is asked about after the restart', async () => {
    const file = path.join(folder, 'closed.qsum');
    fs.writeFileSync(file, 'a = 1\n');
    await openFile(file);
    await typeLine('b = 2');
    await becomes(async () => (await storedTabs(driver)).at(-1).content, 'a = 1\n\nb = 2', 'the stored tab');
    await program.stop();
    program = undefined;
    fs.writeFileSync(file, 'a = 1\nelsewhere = 5\n');

    await start();
    await becomes(async () => await activeTab(), { title: 'closed.qsum', active: true, dirty: true }, 'the restored tab');
    await save(cancel);
    await pause(500);
    assert.equal(contents(file), 'a = 1\nelsewhere = 5\n', 'Cancel leaves the file');
    await save(overwrite);
    await waitFor(() => contents(file) === 'a = 1\n\nb = 2', 10000);
    assert.equal(contents(file), 'a = 1\n\nb = 2');
  });

  test('two tabs on one file: after one saves, the other asks before it writes over that', async () => {
    const file = path.join(folder, 'shared.qsum');
    fs.writeFileSync(file, 'x = 1\n');
    await openFile(file);
    await openFile(file);
    const tabs = await tabsShown(driver);
    const mine = tabs.filter((tab) => tab.title === 'shared.qsum');
    assert.equal(mine.length, 2, 'two tabs on the file');

    await typeLine('second = 2');
    await save();
    await noQuestion();
    await waitFor(() => contents(file).endsWith('second = 2'), 10000);

    // The first tab of the two; it still knows the file as it was opened.
    await driver.executeScript(
      `[...document.querySelectorAll('.tabBarTab')].filter((tab) => tab.querySelector('.tabBarTabTitle').textContent === 'shared.qsum')[0].click();`,
    );
    await becomes(() => editorText(driver), 'x = 1\n', 'the first tab shown');
    await typeLine('first = 1');
    await save(cancel);
    await pause(500);
    assert.equal(contents(file), 'x = 1\n\nsecond = 2', "the other tab's save is kept");
    await save(overwrite);
    await waitFor(() => contents(file) === 'x = 1\n\nfirst = 1', 10000);
    assert.equal(contents(file), 'x = 1\n\nfirst = 1');
  });

  // A key pressed at once as the question comes up, going on with the next line; the question
  // gives it no answer that loses text.
  async function answerAtOnce(title, key) {
    const dialog = await windowTitled(title);
    assert.ok(dialog, `the question "${title}"`);
    await pause(200);
    pressKeys(dialog, key);
    assert.ok(await windowGone(title), `the question "${title}" is answered`);
  }
  const hastyKeys = ['Return', 'space'];

  test('Ctrl+S into a file another program changed, then Return or a blank at once: the other program’s text stays', async () => {
    const file = path.join(folder, 'hasty.qsum');
    fs.writeFileSync(file, 'rent = 1200\n');
    await openFile(file);
    await typeLine('mine = 1');
    const theirs = 'rent = 1200\ntheirs = 2\n';
    fs.writeFileSync(file, theirs);
    for (const key of hastyKeys) {
      pressKeys(main, 'ctrl+s');
      await answerAtOnce(question, key);
      await pause(500);
      assert.equal(contents(file), theirs, `${key}: the file keeps the other program's text`);
      assert.deepEqual(await activeTab(), { title: 'hasty.qsum', active: true, dirty: true }, `${key}: the tab keeps its changes`);
    }
  });

  test('Ctrl+W on a tab with unsaved changes, then Return or a blank at once: the tab stays', async () => {
    const file = path.join(folder, 'unsaved.qsum');
    fs.writeFileSync(file, 'rent = 1200\n');
    await openFile(file);
    await typeLine('mine = 1');
    const tabs = await tabsShown(driver);
    const text = await editorText(driver);
    assert.equal((await activeTab()).dirty, true, 'the tab has unsaved changes');
    for (const key of hastyKeys) {
      pressKeys(main, 'ctrl+w');
      await answerAtOnce('Unsaved changes', key);
      await pause(500);
      assert.deepEqual(await tabsShown(driver), tabs, `${key}: the tab is still open`);
      assert.equal(await editorText(driver), text, `${key}: with its text`);
    }
  });

  test('a file deleted since it was read is written without a question, and is then the tab’s to guard', async () => {
    const file = path.join(folder, 'deleted.qsum');
    fs.writeFileSync(file, 'gone = 1\n');
    await openFile(file);
    await typeLine('kept = 2');
    fs.unlinkSync(file);
    await save();
    await noQuestion();
    await waitFor(() => fs.existsSync(file), 10000);
    assert.equal(contents(file), 'gone = 1\n\nkept = 2');

    fs.writeFileSync(file, 'someone = 3\n');
    await typeLine('again = 4');
    await save(cancel);
    await pause(500);
    assert.equal(contents(file), 'someone = 3\n');
  });

  test('a file with CRLF line ends opens clean as LF text and is written back with CRLF; mostly CRLF too', async () => {
    const cases = [
      ['dos.qsum', 'rent = 1200\r\nfood = 300\r\nrent + food\r\n', 'rent = 1200\r\nfood = 300\r\nrent + food\r\n\r\nfun = 5'],
      ['mixed.qsum', 'a = 1\r\nb = 2\nc = 3\r\n', 'a = 1\r\nb = 2\r\nc = 3\r\n\r\nfun = 5'],
    ];
    for (const [name, original, saved] of cases) {
      const file = path.join(folder, name);
      fs.writeFileSync(file, original);
      await openFile(file);
      assert.equal(await editorText(driver), original.replaceAll('\r\n', '\n'), 'the editor sees LF');
      assert.deepEqual(await activeTab(), { title: name, active: true, dirty: false }, 'opened clean');
      await typeLine('fun = 5');
      await save();
      await noQuestion();
      await waitFor(() => contents(file).endsWith('fun = 5'), 10000);
      assert.equal(contents(file), saved);
      await becomes(async () => (await activeTab()).dirty, false, 'the tab once written');
    }
    // A CRLF file keeps its ends after a restart as well.
    await program.stop();
    program = undefined;
    await start();
    await becomes(async () => (await activeTab())?.title, 'mixed.qsum', 'the restored tab');
    await typeLine('after = 6');
    await save();
    await noQuestion();
    await waitFor(() => contents(path.join(folder, 'mixed.qsum')).endsWith('after = 6'), 10000);
    assert.equal(contents(path.join(folder, 'mixed.qsum')), 'a = 1\r\nb = 2\r\nc = 3\r\n\r\nfun = 5\r\nafter = 6');
  });
});
