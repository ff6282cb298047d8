// The real program answering a call long after the page made it: a file chooser
// left open past the time WebKit keeps its idle script context (about 10 s), then
// answered; the program must go on taking calls afterwards.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { isDeepStrictEqual } from 'node:util';
import { chooseFile, pause, windowTitled } from './desktop.js';
import { invokeInPage, startProgram, waitFor } from './driver.js';

const binary = process.env.QUILLSUM_PROGRAM;
const skip = !binary ? 'QUILLSUM_PROGRAM is not set' : !fs.existsSync(binary) ? `${binary} is not built` : false;

// Well past WebKit's idle release of its script context, measured at 10 s after the last message.
const heldOpenMs = 16000;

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
    program = await startProgram(binary);
    driver = program.driver;
    await waitFor(() => driver.executeScript('return document.querySelector(".tabBarTab") !== null'));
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
});
