// The real program's settings dialog, used as a user would: the result format
// chosen there changes the result column at once and is still applied after a restart.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import { isDeepStrictEqual } from 'node:util';
import { Key } from 'selenium-webdriver';
import { Select } from 'selenium-webdriver/lib/select.js';
import { pageShows, programUnderTest, startShowing, waitFor } from './driver.js';

const { binary, skip } = programUnderTest();

const notebook = ['x = 1234.5678', 'x * 1000', '-x', '$1234.5678'];

// Each row: the choices made in the dialog, then the result column they give.
const formats = [
  {
    choose: { places: '3', rounding: "Half even (banker's)", thousands: 'None', decimal: 'Period (.)' },
    cells: ['1234.568', '1234567.8', '-1234.568', '$1234.568'],
  },
  {
    choose: { places: '3', rounding: "Half even (banker's)", thousands: 'Comma (,)', decimal: 'Period (.)' },
    cells: ['1,234.568', '1,234,567.8', '-1,234.568', '$1,234.568'],
  },
  {
    choose: { places: '3', rounding: "Half even (banker's)", thousands: 'Space', decimal: 'Comma (,)' },
    cells: ['1 234,568', '1 234 567,8', '-1 234,568', '$1 234,568'],
  },
  {
    choose: { places: '2', rounding: 'Toward zero', thousands: 'None', decimal: 'Period (.)' },
    cells: ['1234.56', '1234567.8', '-1234.56', '$1234.56'],
  },
  {
    // Floor differs from toward zero on the negative line only.
    choose: { places: '2', rounding: 'Floor', thousands: 'None', decimal: 'Period (.)' },
    cells: ['1234.56', '1234567.8', '-1234.57', '$1234.56'],
  },
];

const readCells = `
  const gutter = document.querySelector('.cm-notebook-result-gutter');
  return [...gutter.querySelectorAll(':scope > .cm-gutterElement')]
    .filter((row) => row.style.visibility !== 'hidden')
    .map((row) => row.querySelector('.cm-notebookResultGutterCell')?.textContent ?? '');`;

describe('the settings of the Quillsum program', { skip }, () => {
  let program;
  let driver;

  const start = async () => {
    program = await startShowing(binary, pageShows.editor);
    driver = program.driver;
  };
  before(start);
  after(async () => program && program.stop());

  const cells = () => driver.executeScript(readCells);
  async function cellsBecome(expected) {
    const shown = await waitFor(async () => isDeepStrictEqual(await cells(), expected), 5000);
    assert.ok(shown, `result column: ${JSON.stringify(await cells())}, expected ${JSON.stringify(expected)}`);
  }
  const dialogOpen = () => driver.executeScript('return document.querySelector("dialog.settingsDialog").open');
  const field = (label) =>
    driver.findElement({
      xpath: `//dialog[contains(@class,"settingsDialog")]//label[span[@class="settingsDialogLabel" and text()="${label}"]]//*[self::select or self::input]`,
    });
  const selected = async (label) => (await new Select(await field(label)).getFirstSelectedOption()).getText();

  async function openWithButton() {
    const button = await driver.findElement({ xpath: '//button[contains(@class,"tabBarMenuBtn") and text()="Settings"]' });
    await button.click();
    assert.ok(await waitFor(dialogOpen), 'the Settings button opens the dialog');
  }

  // Ctrl+, from the X server: the page leaves it to the menu bar's accelerator.
  async function openWithKeys() {
    await driver.findElement({ css: '.cm-content' }).click();
    const window = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Quillsum$'], { encoding: 'utf8' }).split('\n')[0];
    execFileSync('xdotool', ['mousemove', '--window', window, '400', '300', 'key', 'ctrl+comma']);
    assert.ok(await waitFor(dialogOpen), 'Ctrl+, opens the dialog');
  }

  async function choose({ places, rounding, thousands, decimal }) {
    const digits = await field('Decimal places');
    await digits.click();
    await driver.actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).perform();
    await digits.sendKeys(Key.BACK_SPACE, places);
    await new Select(await field('Rounding')).selectByVisibleText(rounding);
    await new Select(await field('Thousands separator')).selectByVisibleText(thousands);
    await new Select(await field('Decimal separator')).selectByVisibleText(decimal);
  }

  async function save() {
    await driver.findElement({ css: 'dialog.settingsDialog button[type="submit"]' }).click();
    assert.ok(await waitFor(async () => !(await dialogOpen())), 'Save closes the dialog');
  }

  test('a typed notebook shows its results in the default format', async () => {
    const content = await driver.findElement({ css: '.cm-content' });
    await content.click();
    await content.sendKeys(notebook.join(Key.ENTER));
    await cellsBecome(['1234.57', '1234567.8', '-1234.57', '$1234.57']);
  });

  test('each saved choice of places, rounding and separators changes the result column', async () => {
    for (const [index, { choose: choices, cells: expected }] of formats.entries()) {
      await (index % 2 === 0 ? openWithButton() : openWithKeys());
      await choose(choices);
      await save();
      await cellsBecome(expected);
    }
  });

  test('Cancel leaves the applied format as it was', async () => {
    await openWithButton();
    await choose({ places: '0', rounding: 'Ceiling', thousands: 'Comma (,)', decimal: 'Period (.)' });
    await driver.findElement({ xpath: '//dialog[contains(@class,"settingsDialog")]//button[text()="Cancel"]' }).click();
    assert.ok(await waitFor(async () => !(await dialogOpen())), 'Cancel closes the dialog');
    await new Promise((done) => setTimeout(done, 800));
    await cellsBecome(formats.at(-1).cells);
  });

  test('the saved settings are applied again after a restart and shown in the dialog', async () => {
    await openWithButton();
    await choose({ places: '1', rounding: 'Half up', thousands: 'Space', decimal: 'Comma (,)' });
    await save();
    const expected = ['1 234,6', '1 234 567,8', '-1 234,6', '$1 234,6'];
    await cellsBecome(expected);

    await program.stop();
    program = undefined;
    await start();
    await cellsBecome(expected);
    await openWithButton();
    assert.equal(await (await field('Decimal places')).getAttribute('value'), '1');
    assert.equal(await selected('Rounding'), 'Half up');
    assert.equal(await selected('Thousands separator'), 'Space');
    assert.equal(await selected('Decimal separator'), 'Comma (,)');
  });
});
