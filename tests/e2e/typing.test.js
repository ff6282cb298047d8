// Typing a notebook into the real program with key events: the text, undo and redo, and the result column.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { Key } from 'selenium-webdriver';
import { keyActions, pageShows, programUnderTest, startShowing, waitFor } from './driver.js';

const { binary, skip } = programUnderTest();

const budget = [
  'salary = $4200',
  'rent = $1450',
  'food = $420',
  'fun = 8% of salary',
  'rent + food + fun',
  'grocery + 1',
  '10 / 0',
  'left = salary - rent - food',
];
const results = ['$4200', '$1450', '$420', '$336', '$2206', 'grocery', 'Division by 0', '$2330'];

// The editor's lines and, row by row, the result column's cells (all lines of a short notebook are drawn).
const readEditor = `
  const lines = [...document.querySelectorAll('.cm-content .cm-line')].map((line) => line.textContent);
  const gutter = document.querySelector('.cm-notebook-result-gutter');
  const rows = [...gutter.querySelectorAll(':scope > .cm-gutterElement')].filter((row) => row.style.visibility !== 'hidden');
  return {
    lines,
    cells: rows.map((row) => row.querySelector('.cm-notebookResultGutterCell')?.textContent ?? ''),
    titles: rows.map((row) => row.querySelector('.cm-notebookResultGutterCell')?.title ?? ''),
    errorRows: rows.flatMap((row, index) => (row.classList.contains('cm-notebookResultGutterRow--error') ? [index + 1] : [])),
    marks: [...document.querySelectorAll('.cm-notebookErrorMark')].map((mark) => mark.textContent + ':' + getComputedStyle(mark).textDecorationLine),
    handle: gutter.lastElementChild?.className ?? '',
  };`;

describe('typing into the Quillsum program', { skip }, () => {
  let program;
  let driver;

  before(async () => {
    program = await startShowing(binary, pageShows.editor);
    driver = program.driver;
  });
  after(async () => program && program.stop());

  const { keys, chord } = keyActions(() => driver);
  const editor = () => driver.executeScript(readEditor);
  const linesAre = (expected) => waitFor(async () => JSON.stringify((await editor()).lines) === JSON.stringify(expected), 5000);

  test('gives exactly the typed lines, undoes and redoes an edit, and shows every result beside its line', async () => {
    await driver.findElement({ css: '.cm-content' }).click();
    for (const [index, line] of budget.entries()) {
      await keys(line);
      if (index < budget.length - 1) await keys(Key.ENTER);
    }
    assert.ok(await linesAre(budget), `typed lines: ${JSON.stringify((await editor()).lines)}`);

    // Edits more than the history's grouping delay apart are separate steps.
    await new Promise((done) => setTimeout(done, 800));
    await keys(Key.ENTER, 'extra');
    assert.ok(await linesAre([...budget, 'extra']));
    await chord([Key.CONTROL], 'z');
    assert.ok(await linesAre(budget), `after undo: ${JSON.stringify((await editor()).lines)}`);
    await chord([Key.CONTROL, Key.SHIFT], 'z');
    assert.ok(await linesAre([...budget, 'extra']), `after redo: ${JSON.stringify((await editor()).lines)}`);
    await chord([Key.CONTROL], 'z');
    assert.ok(await linesAre(budget));

    const shown = await waitFor(async () => {
      const now = await editor();
      return JSON.stringify(now.cells) === JSON.stringify(results) ? now : null;
    }, 5000);
    assert.ok(shown, `result column: ${JSON.stringify((await editor()).cells)}`);
    assert.deepEqual(shown.titles, results);
    assert.deepEqual(shown.errorRows, [6, 7]);
    assert.deepEqual(shown.marks, ['grocery:underline'], 'the unknown name is underlined');
    assert.equal(shown.handle, 'cm-notebook-result-gutter-resize');
  });

  test('Backspace deletes and Shift+Enter starts one new line', async () => {
    await keys(Key.END, Key.ENTER, 'x = 12', Key.BACK_SPACE, '3');
    await chord([Key.SHIFT], Key.ENTER);
    await keys('x * 2');
    assert.ok(await linesAre([...budget, 'x = 13', 'x * 2']), `lines: ${JSON.stringify((await editor()).lines)}`);
    const shown = await waitFor(async () => ((await editor()).cells.at(-1) === '26' ? true : null), 5000);
    assert.ok(shown, `last result: ${JSON.stringify((await editor()).cells)}`);
  });

  test('a notebook of 10,000 lines and 8,000 variables shows a typed line\'s result and completes its names', async () => {
    const lines = Array.from({ length: 9999 }, (_, i) => (i < 8000 ? `v${i} = ${i}` : `v${i % 8000} * 2`));
    await chord([Key.CONTROL], 'a');
    await driver.executeScript(`
      const data = new DataTransfer();
      data.setData('text/plain', arguments[0]);
      document.querySelector('.cm-content').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));`,
      lines.join('\n'));
    await keys(Key.ENTER, 'v7998 + v1');
    const activeCell = `return document.querySelector('.cm-notebook-result-gutter .cm-activeLineGutter .cm-notebookResultGutterCell')?.textContent ?? null`;
    const shown = await waitFor(async () => ((await driver.executeScript(activeCell)) === '7999' ? true : null), 30000);
    const error = await driver.executeScript(`return document.querySelector('.notebookGlobalErrorPre')?.textContent ?? null`);
    assert.ok(shown, `result: ${await driver.executeScript(activeCell)}, error box: ${error}`);
    assert.equal(error, null);

    // On the line the last reply has: a new line gets names once its own reply is in.
    await keys(' + v799');
    const options = `return [...document.querySelectorAll('.cm-tooltip-autocomplete li')].map((item) => item.textContent)`;
    const offered = await waitFor(async () => ((await driver.executeScript(options)).some((label) => label.startsWith('v7995')) ? true : null), 10000);
    assert.ok(offered, `offered: ${JSON.stringify(await driver.executeScript(options))}`);
    await keys(Key.ESCAPE);
  });
});
