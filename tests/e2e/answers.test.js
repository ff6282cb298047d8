// The real program answering a call long after the page made it: a file chooser
// left open past the time WebKit keeps its idle script context (about 10 s), then
// answered, once and twice in a row; the program must go on taking calls afterwards.
// Run under tests/e2e/teardown_guard.py, these also fail when the program's release
// of anything it kept for the answer ends WebKit's script engine.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { isDeepStrictEqual } from 'node:util';
import { chooseFile, pause, windowTitled } from './desktop.js';
import { invokeInPage, pageShows, programUnderTest, startShowing, waitFor } from './driver.js';

const { binary, skip } = programUnderTest();

// Well past WebKit's idle release of its script context, measured at 10 s after the last message.
const heldOpenMs = 16000;

// The page's own keys, as the window's key-down listener sees them.
const pressPageKey = (driver, key, shiftKey = false) =>
  driver.executeScript(
    `window.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0], ctrlKey: true, shiftKey: arguments[1], bubbles: true, cancelable: true }));`,
    key,
    shiftKey,
  );

const replaceEditorText = (driver, text) =>
  driver.executeScript(
    `const view = document.querySelector('.cm-content').cmTile.root.view;
     view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: arguments[0] } });`,
    text,
  );

const tabTitles = (driver) =>
  driver.executeScript(`return [...document.querySelectorAll('.tabBarTab .tabBarTabTitle')].map((title) => title.textContent);`);

const activeResult = (driver) =>
  driver.executeScript(
    `return document.querySelector('.cm-notebook-result-gutter .cm-activeLineGutter .cm-notebookResultGutterCell')?.textContent ?? null`,
  );

describe('an answer long after the call in the Quillsum program', { skip }, () => {
  let program;
  let driver;
  const dataHome = process.env.XDG_DATA_HOME;
  const ownData = fs.mkdtempSync(path.join(os.tmpdir(), 'quillsum-answers-data-'));

  before(async () => {
    process.env.XDG_DATA_HOME = ownData;
    program = await startShowing(binary, pageShows.tabBar);
    driver = program.driver;
  });
  after(async () => {
    if (program) await program.stop();
    process.env.XDG_DATA_HOME = dataHome;
    fs.rmSync(ownData, { recursive: true, force: true });
  });

  test('a file chooser answered after the page has been idle opens the file, and later calls are answered', async () => {
    const file = path.join(os.homedir(), 'late.qsum');
    fs.writeFileSync(file, 'width = 7\nwidth * 6\n');
    await driver.executeScript(
      `window.dispatchEvent(new KeyboardEvent('keydown', { key: 'o', ctrlKey: true, bubbles: true, cancelable: true }));`,
    );
    assert.ok(await windowTitled('Open notebook'), 'the open dialog is shown');
    // Nothing reaches the page meanwhile, so WebKit's script context of the call goes idle.
    await pause(heldOpenMs);
    await chooseFile('Open notebook', file);
    const titles = await waitFor(async () => {
      const now = await tabTitles(driver);
      return isDeepStrictEqual(now, ['Untitled', 'late.qsum']) ? now : null;
    });
    assert.deepEqual(titles ?? (await tabTitles(driver)), ['Untitled', 'late.qsum']);

    // The transport still answers: a host call, and an evaluation shown in the result column.
    const reply = await invokeInPage(driver, 'evaluate_notebook', { document: 'price = 12.50\nprice * 2' });
    assert.deepEqual(reply.ok?.lines.map((line) => line.resultText), ['12.5', '25'], JSON.stringify(reply));
    await driver.executeScript(`
      const view = document.querySelector('.cm-content').cmTile.root.view;
      view.dispatch({ selection: { anchor: view.state.doc.line(2).to } });
      view.focus();`);
    assert.equal(await waitFor(async () => ((await activeResult(driver)) === '42' ? '42' : null), 10000), '42');
  });

  test('two file choosers in a row, each answered after the page has been idle, save and open, and later calls are answered', async () => {
    const folder = fs.mkdtempSync(path.join(os.homedir(), 'held-'));
    const saved = path.join(folder, 'held.qsum');
    const other = path.join(folder, 'other.qsum');
    fs.writeFileSync(other, 'depth = 3\ndepth * 5\n');
    // Each answer comes after WebKit has let its idle script context go; the second one also
    // after the first answer's call has been settled.
    const choosers = [
      {
        title: 'Save notebook',
        press: () => pressPageKey(driver, 'S', true),
        file: saved,
        done: () => waitFor(() => fs.existsSync(saved) && fs.readFileSync(saved, 'utf8') === 'held = 4\nheld * 2'),
      },
      {
        title: 'Open notebook',
        press: () => pressPageKey(driver, 'o'),
        file: other,
        done: () => waitFor(async () => (await tabTitles(driver)).includes('other.qsum')),
      },
    ];
    await replaceEditorText(driver, 'held = 4\nheld * 2');
    for (const { title, press, file, done } of choosers) {
      await press();
      assert.ok(await windowTitled(title), `"${title}" is shown`);
      await pause(heldOpenMs);
      await chooseFile(title, file);
      assert.ok(await done(), `"${title}" answered late took ${path.basename(file)}: ${JSON.stringify(await tabTitles(driver))}`);
    }
    assert.equal(fs.readFileSync(saved, 'utf8'), 'held = 4\nheld * 2');

    const reply = await invokeInPage(driver, 'evaluate_notebook', { document: 'side = 3\nside * side' });
    assert.deepEqual(reply.ok?.lines.map((line) => line.resultText), ['3', '9'], JSON.stringify(reply));
    const read = await invokeInPage(driver, 'plugin:fs|read_text_file', { path: saved });
    assert.deepEqual(read, { ok: 'held = 4\nheld * 2' });
    await driver.executeScript(`
      const view = document.querySelector('.cm-content').cmTile.root.view;
      view.dispatch({ selection: { anchor: view.state.doc.line(2).to } });
      view.focus();`);
    assert.equal(await waitFor(async () => ((await activeResult(driver)) === '15' ? '15' : null), 10000), '15');
    fs.rmSync(folder, { recursive: true, force: true });
  });
});
