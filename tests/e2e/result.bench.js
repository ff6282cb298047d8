// Measures, in the real program, a key pressed at the X server to its new result in the column,
// page side and to the pixels (the first damage the X server reports over the window after the
// result reached the page), with the shares of the road after the 300 ms wait: the request to
// its reply, the reply to the result in the page, the result to the screen. Rows: 2 lines (the
// floor) and 100,000 lines with 10,000 variables, generated here. Prints figures and asserts
// nothing. Run by scripts/bench-program; QUILLSUM_PROGRAM names the binary.
import { execFileSync } from 'node:child_process';
import { Key } from 'selenium-webdriver';
import { pause } from './desktop.js';
import { startProgram, topLevelWindows, waitFor } from './driver.js';
import { benchNotebook, median, pasteScript, quantile } from './benchNotebooks.js';
import { damageWatch, xKeyboard } from './xserver.js';

const binary = process.env.QUILLSUM_PROGRAM;
const rounds = Number(process.env.QUILLSUM_BENCH_RESULT_ROUNDS ?? 21);
const rows = (process.env.QUILLSUM_BENCH_RESULT_ROWS ?? '2x1,100000x10000')
  .split(',')
  .map((row) => row.split('x').map(Number));
const wait = 300;

// The first variableCount lines assign a new name each; the rest use them; the last line is
// the one typed into.

// Records when each evaluation leaves and is answered, on the page's clock in epoch ms.
const instrument = `
  const internals = window.__ZENVEL_INTERNALS__;
  const now = () => performance.timeOrigin + performance.now();
  if (!window.__resultWrapped) {
    window.__resultWrapped = true;
    for (const name of ['invoke', 'invokeText']) {
      const original = internals[name];
      if (!original) continue;
      internals[name] = (cmd, args, options) => {
        if (cmd !== 'evaluate_notebook') return original(cmd, args, options);
        const call = { sent: now() };
        window.__resultCalls.push(call);
        return original(cmd, args, options).then((reply) => {
          call.replied = now();
          return reply;
        });
      };
    }
  }
  window.__resultCalls = [];`;

// Resolves when the active line's result cell reads the text, with that moment and the last
// evaluation's times.
const awaitResult = `
  const [expected, done] = [arguments[0], arguments[arguments.length - 1]];
  const now = () => performance.timeOrigin + performance.now();
  const shownNow = () => document.querySelector('.cm-notebook-result-gutter .cm-activeLineGutter .cm-notebookResultGutterCell')?.textContent === expected;
  const finish = () => done({ shown: now(), call: window.__resultCalls.at(-1) ?? null });
  if (shownNow()) return finish();
  const observer = new MutationObserver(() => {
    if (!shownNow()) return;
    observer.disconnect();
    finish();
  });
  observer.observe(document.querySelector('.cm-notebook-result-gutter'), { childList: true, subtree: true, characterData: true });
  setTimeout(() => { observer.disconnect(); done(null); }, 60000);`;


const p90 = (values) => quantile(values, 0.9);
const show = (values) => `median ${median(values).toFixed(1)} ms, p90 ${p90(values).toFixed(1)}, max ${Math.max(...values).toFixed(1)}`;

async function measure(driver, keyboard, damage, lineCount, variableCount) {
  const label = `${lineCount} lines, ${variableCount} variables`;
  await driver.executeScript(instrument);
  await driver.findElement({ css: '.cm-content' }).click();
  await driver.actions({ async: true }).keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).perform();
  await driver.executeScript(pasteScript, benchNotebook(lineCount, variableCount));
  if (!(await driver.executeAsyncScript(awaitResult, '7'))) throw new Error(`no results at ${label}`);
  let text = '7';
  const figures = [];
  for (let round = 0; round < rounds; round += 1) {
    const digit = String((round % 9) + 1);
    text += digit;
    await driver.executeScript('window.__resultCalls = [];');
    const key = await keyboard.press(digit);
    const figure = await driver.executeAsyncScript(awaitResult, text);
    if (!figure?.call) throw new Error(`no result ${text} at ${label}`);
    const pixels = await damage.after(figure.shown);
    figures.push({ key, ...figure.call, shown: figure.shown, pixels: pixels ?? NaN });
    await pause(250);
  }
  console.log(`${label}, ${rounds} keys pressed at the X server, key to its new result less the ${wait} ms wait:`);
  console.log(`  to the pixels: ${show(figures.map((f) => f.pixels - f.key - wait))}`);
  console.log(`  page side: ${show(figures.map((f) => f.shown - f.key - wait))}`);
  console.log(`    request to reply: ${show(figures.map((f) => f.replied - f.sent))}`);
  console.log(`    reply to the result in the page: ${show(figures.map((f) => f.shown - f.replied))}`);
  console.log(`    result in the page to the pixels: ${show(figures.map((f) => f.pixels - f.shown))}`);
  console.log(`    key to the request (the wait, with the key's own handling): ${show(figures.map((f) => f.sent - f.key))}`);
}

if (!binary) {
  console.error('QUILLSUM_PROGRAM is not set');
  process.exit(2);
}
const program = await startProgram(binary);
const keyboard = xKeyboard();
try {
  const { driver } = program;
  await driver.manage().setTimeouts({ script: 90000 });
  await waitFor(() => driver.executeScript('return document.querySelector(".cm-content") !== null'));
  const window = topLevelWindows().find((each) => each.name === 'Quillsum' && each.width > 1);
  if (!window) throw new Error(`no program window: ${JSON.stringify(topLevelWindows())}`);
  // The X server's keys go to the window with the keyboard focus.
  execFileSync('xdotool', ['windowfocus', '--sync', window.id]);
  const damage = await damageWatch(window.id);
  for (const [lineCount, variableCount] of rows) await measure(driver, keyboard, damage, lineCount, variableCount);
  damage.close();
} finally {
  keyboard.close();
  await program.stop();
}
