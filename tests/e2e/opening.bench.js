// Measures opening a notebook file as a user does it: Ctrl+O, the path typed into the chooser's
// location field, Return pressed at the X server, and the time from that Return to the opened
// notebook's first result in the column, page side and to the pixels (the first damage the X
// server reports over the window after the result reached the page), with the steps between.
// Beside it a bare GTK window opening the same file through the same chooser, measured the same
// way. Prints figures and asserts nothing. Run by scripts/bench-program; QUILLSUM_PROGRAM names
// the binary, QUILLSUM_BARE_CHOOSER the bare window (left out when unset).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { Key } from 'selenium-webdriver';
import { pause, pressKeys, typeText, windowGone, windowTitled } from './desktop.js';
import { startProgram, topLevelWindows, waitFor } from './driver.js';
import { damageWatch, xKeyboard } from './xserver.js';
import { benchNotebook, median } from './benchNotebooks.js';

const binary = process.env.QUILLSUM_PROGRAM;
const bare = process.env.QUILLSUM_BARE_CHOOSER;
const rounds = Number(process.env.QUILLSUM_BENCH_OPEN_ROUNDS ?? 7);
const rows = (process.env.QUILLSUM_BENCH_OPEN_ROWS ?? '10000x1019,100000x10000')
  .split(',')
  .map((row) => row.split('x').map(Number));
const firstResult = '987654321';

// The first line's result marks the opened notebook; then variableCount lines assign a new name
// each and the rest use them.
const notebook = (lineCount, variableCount) => `opened = ${firstResult}\n${benchNotebook(lineCount - 1, variableCount, '')}`;

// Records every host call the page makes, when the opened text shows in the editor and when the
// first line's result does, all on the page's clock in epoch milliseconds.
const instrument = `
  const internals = window.__ZENVEL_INTERNALS__;
  const now = () => performance.timeOrigin + performance.now();
  if (!window.__openWrapped) {
    window.__openWrapped = true;
    for (const name of ['invoke', 'invokeText']) {
      const original = internals[name];
      if (!original) continue;
      internals[name] = (cmd, args, options) => {
        const call = { cmd, sent: now() };
        window.__openCalls.push(call);
        return original(cmd, args, options).then((reply) => {
          call.replied = now();
          return reply;
        });
      };
    }
  }
  window.__openCalls = [];
  window.__openMarks = {};
  const marks = window.__openMarks;
  const textShown = () => document.querySelector('.cm-content .cm-line')?.textContent === 'opened = ${firstResult}';
  const resultShown = () => document.querySelector('.cm-notebook-result-gutter .cm-activeLineGutter .cm-notebookResultGutterCell')?.textContent === '${firstResult}';
  const observer = new MutationObserver(() => {
    if (marks.text === undefined && textShown()) marks.text = now();
    if (marks.result === undefined && resultShown()) {
      marks.result = now();
      observer.disconnect();
    }
  });
  observer.observe(document.querySelector('.cm-editor'), { childList: true, subtree: true, characterData: true });`;

const awaitResult = `
  const done = arguments[arguments.length - 1];
  const poll = () => (window.__openMarks.result === undefined ? setTimeout(poll, 5) : done({ calls: window.__openCalls, marks: window.__openMarks }));
  poll();`;

const show = (values) => `median ${median(values).toFixed(0)} ms (${values.map((v) => v.toFixed(0)).join(', ')})`;

async function programWindow(title) {
  const window = await waitFor(() => topLevelWindows().find((each) => each.name === title && each.width > 1), 15000);
  if (!window) throw new Error(`no window "${title}": ${JSON.stringify(topLevelWindows())}`);
  return window;
}

// Types the path into the chooser's location field and gives the moment Return went down.
async function answerChooser(keyboard, file) {
  const chooser = await windowTitled('Open notebook');
  if (!chooser) throw new Error(`no chooser: ${JSON.stringify(topLevelWindows())}`);
  // The chooser lays itself out before it takes keys, and its location field completes what is
  // typed for a moment, taking a Return pressed before that.
  await pause(300);
  pressKeys(chooser, 'ctrl+l', 'ctrl+a');
  typeText(chooser, file);
  await pause(600);
  const pressed = await keyboard.press('Return');
  if (!(await windowGone('Open notebook', 10000))) throw new Error(`the chooser did not take ${file}`);
  return pressed;
}

async function openingRows(keyboard, scratch) {
  const program = await startProgram(binary);
  const { driver } = program;
  try {
    await waitFor(() => driver.executeScript('return document.querySelector(".cm-content") !== null'));
    await driver.manage().setTimeouts({ script: 60000 });
    const damage = await damageWatch((await programWindow('Quillsum')).id);
    for (const [lineCount, variableCount] of rows) {
      const file = path.join(scratch, `opening-${lineCount}.qsum`);
      fs.writeFileSync(file, notebook(lineCount, variableCount));
      const figures = [];
      for (let round = 0; round < rounds; round += 1) {
        await driver.executeScript(instrument);
        await driver.actions({ async: true }).keyDown(Key.CONTROL).sendKeys('o').keyUp(Key.CONTROL).perform();
        const pressed = await answerChooser(keyboard, file);
        const { calls, marks } = await driver.executeAsyncScript(awaitResult);
        const pixels = await damage.after(marks.result);
        const chosen = calls.find((call) => call.cmd === 'plugin:dialog|open');
        const read = calls.find((call) => call.cmd.startsWith('plugin:fs|read'));
        const evaluation = calls.filter((call) => call.cmd === 'evaluate_notebook' && call.sent >= read.replied).at(0);
        figures.push({
          answered: chosen.replied - pressed,
          readSent: read.sent - pressed,
          read: read.replied - read.sent,
          toText: marks.text - read.replied,
          waited: evaluation.sent - marks.text,
          evaluated: evaluation.replied - evaluation.sent,
          applied: marks.result - evaluation.replied,
          page: marks.result - pressed,
          pixels: pixels === null ? NaN : pixels - pressed,
        });
        // The opened tab is clean: closing it asks nothing.
        await driver.actions({ async: true }).keyDown(Key.CONTROL).sendKeys('w').keyUp(Key.CONTROL).perform();
        await pause(500);
      }
      console.log(`open a ${lineCount}-line notebook (${variableCount} variables), ${rounds} times: Return in the chooser to its first result`);
      console.log(`  to the pixels: ${show(figures.map((f) => f.pixels))}`);
      console.log(`  page side: ${show(figures.map((f) => f.page))}`);
      console.log(`    Return to the chooser's answer in the page: ${show(figures.map((f) => f.answered))}`);
      console.log(`    Return to the read request: ${show(figures.map((f) => f.readSent))}`);
      console.log(`    reading the file: ${show(figures.map((f) => f.read))}`);
      console.log(`    the text in the editor: ${show(figures.map((f) => f.toText))}`);
      console.log(`    then to the evaluation sent (the wait after a change): ${show(figures.map((f) => f.waited))}`);
      console.log(`    evaluation, request to reply: ${show(figures.map((f) => f.evaluated))}`);
      console.log(`    reply to the result shown: ${show(figures.map((f) => f.applied))}`);
    }
    damage.close();
  } finally {
    await program.stop();
  }
}

// The bare window, started afresh each round: its chooser opens once.
async function bareRow(keyboard, scratch) {
  const file = path.join(scratch, `opening-${rows[0][0]}.qsum`);
  fs.writeFileSync(file, notebook(...rows[0]));
  const figures = [];
  for (let round = 0; round < rounds; round += 1) {
    const child = spawn(bare, [], { stdio: ['ignore', 'pipe', 'inherit'] });
    const printed = {};
    createInterface({ input: child.stdout }).on('line', (line) => {
      const [name, at] = line.split(' ');
      printed[name] = Number(at);
    });
    try {
      const damage = await damageWatch((await programWindow('bare chooser')).id);
      const pressed = await answerChooser(keyboard, file);
      await waitFor(() => printed.shown_epoch_ms, 10000);
      const pixels = await damage.after(printed.shown_epoch_ms);
      damage.close();
      figures.push({
        answered: printed.answered_epoch_ms - pressed,
        pixels: pixels === null ? NaN : pixels - pressed,
      });
    } finally {
      child.kill();
      await new Promise((done) => child.once('exit', done));
    }
  }
  console.log(`a bare GTK window opening the ${rows[0][0]}-line file through the same chooser, ${rounds} times`);
  console.log(`  Return to the chooser's answer: ${show(figures.map((f) => f.answered))}`);
  console.log(`  Return to the line count on screen (to the pixels): ${show(figures.map((f) => f.pixels))}`);
}

if (!binary) {
  console.error('QUILLSUM_PROGRAM is not set');
  process.exit(2);
}
// The chooser's file scope is the home folder.
const scratch = fs.mkdtempSync(path.join(process.env.HOME, 'opening-'));
const keyboard = xKeyboard();
try {
  if (bare) await bareRow(keyboard, scratch);
  await openingRows(keyboard, scratch);
} finally {
  keyboard.close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
