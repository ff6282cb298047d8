// Measures, in the real program, the time from the last keystroke to the result column showing
// the new result, for notebooks of 2, 1,000 and 10,000 lines with 1 to 8,000 variables; how
// soon a key pressed while an evaluation is on its way shows in the editor, a key both as the
// driver sends it and as the X server gets it from a keyboard; and how soon typed keys show, at
// a human pace and in a fast burst, on 2 lines (the floor) and on 100,000 lines, in the page and
// on the screen (the X server's damage reports). Prints figures and asserts nothing. Run by
// scripts/bench-program; QUILLSUM_PROGRAM names the binary.
import { execFileSync } from 'node:child_process';
import os from 'node:os';
import { Key } from 'selenium-webdriver';
import { startProgram, topLevelWindows, waitFor } from './driver.js';
import { benchNotebook, median, pasteScript, quantile } from './benchNotebooks.js';
import { damageWatch, xKeyboard } from './xserver.js';

const binary = process.env.QUILLSUM_PROGRAM;
const programWindowTitle = 'Quillsum';
const rounds = Number(process.env.QUILLSUM_BENCH_ROUNDS ?? 7);
// The two-line row is the road's floor: what any notebook pays, however small.
const rows = (process.env.QUILLSUM_BENCH_TYPING_ROWS ?? '2x1,1000x60,10000x60,10000x1019,10000x8000')
  .split(',')
  .filter((row) => row !== '')
  .map((row) => row.split('x').map(Number));
// Typing rows: a notebook of lines x variables, typed at a human pace and in a burst.
const paceRows = (process.env.QUILLSUM_BENCH_PACE_ROWS ?? '2x1,100000x10000')
  .split(',')
  .filter((row) => row !== '')
  .map((row) => row.split('x').map(Number));
const paceKeys = Number(process.env.QUILLSUM_BENCH_PACE_KEYS ?? 24);


// Records in the page when each evaluation is sent and answered, and when a key goes down.
const instrument = `
  const internals = window.__ZENVEL_INTERNALS__;
  if (!window.__benchWrapped) {
    window.__benchWrapped = true;
    // The page evaluates through invokeText where the host has it, else through invoke.
    for (const name of ['invoke', 'invokeText']) {
      const original = internals[name];
      if (!original) continue;
      internals[name] = (cmd, args, options) => {
        if (cmd !== 'evaluate_notebook') return original(cmd, args, options);
        const sent = performance.now();
        window.__benchCalls.push({ sent });
        const call = window.__benchCalls.at(-1);
        return original(cmd, args, options).then((reply) => {
          call.replied = performance.now();
          return reply;
        });
      };
    }
    window.addEventListener('keydown', () => { window.__benchKey = performance.now(); }, true);
  }
  window.__benchCalls = [];`;

// Resolves as soon as an evaluation is sent, with the page's clock (epoch milliseconds).
const awaitSent = `
  const done = arguments[arguments.length - 1];
  const count = window.__benchCalls.length;
  const poll = () => {
    if (window.__benchCalls.length > count) return done(performance.timeOrigin + performance.now());
    setTimeout(poll, 1);
  };
  poll();`;

// Resolves when the editor shows the text at the end of the document, at the frame after it
// arrives; gives that time and the last evaluation's reply time (none yet: still on its way),
// both on the page's clock in epoch milliseconds.
const awaitTyped = `
  const [expected, done] = [arguments[0], arguments[arguments.length - 1]];
  const content = document.querySelector('.cm-content');
  const typed = () => content.lastElementChild?.textContent.endsWith(expected);
  const finish = () => requestAnimationFrame(() => {
    const replied = window.__benchCalls.at(-1)?.replied;
    done({ shown: performance.timeOrigin + performance.now(), replied: replied === undefined ? null : performance.timeOrigin + replied });
  });
  if (typed()) return finish();
  const observer = new MutationObserver(() => {
    if (!typed()) return;
    observer.disconnect();
    finish();
  });
  observer.observe(content, { childList: true, subtree: true, characterData: true });
  setTimeout(() => { observer.disconnect(); done(null); }, 20000);`;

// Resolves when the active line's result cell reads the text; gives the figures of that round.
const awaitResult = `
  const [expected, done] = [arguments[0], arguments[arguments.length - 1]];
  const shownNow = () => document.querySelector('.cm-notebook-result-gutter .cm-activeLineGutter .cm-notebookResultGutterCell')?.textContent === expected;
  const finish = () => {
    const shown = performance.now();
    const call = window.__benchCalls.at(-1) ?? {};
    done({ key: window.__benchKey, sent: call.sent, replied: call.replied, shown });
  };
  if (shownNow()) return finish();
  const observer = new MutationObserver(() => {
    if (!shownNow()) return;
    observer.disconnect();
    finish();
  });
  observer.observe(document.querySelector('.cm-notebook-result-gutter'), { childList: true, subtree: true, characterData: true });
  setTimeout(() => { observer.disconnect(); done(null); }, 20000);`;


const show = (values) => `median ${median(values).toFixed(1)} ms (${values.map((v) => v.toFixed(1)).join(', ')})`;

const errorText = `return document.querySelector('.notebookGlobalErrorPre')?.textContent ?? null`;

async function measure(driver, lineCount, variableCount) {
  const label = `${lineCount} lines, ${variableCount} variables`;
  await driver.executeScript(instrument);
  await driver.findElement({ css: '.cm-content' }).click();
  await driver.actions({ async: true }).keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).perform();
  await driver.executeScript(pasteScript, benchNotebook(lineCount, variableCount));
  await driver.manage().setTimeouts({ script: 60000 });
  const loaded = await driver.executeAsyncScript(awaitResult, '7');
  if (!loaded) {
    console.log(`${label}: no results (${await driver.executeScript(errorText)})`);
    return;
  }
  let text = '7';
  const figures = [];
  for (let round = 0; round < rounds; round += 1) {
    const digit = String((round % 9) + 1);
    text += digit;
    await driver.executeScript('window.__benchCalls = [];');
    await driver.actions({ async: true }).sendKeys(digit).perform();
    const figure = await driver.executeAsyncScript(awaitResult, text);
    if (!figure) throw new Error(`no result ${text} at ${label}`);
    figures.push(figure);
    await new Promise((done) => setTimeout(done, 200));
  }
  console.log(`${label}, ${rounds} keystrokes:`);
  console.log(`  last keystroke to the new result shown: ${show(figures.map((f) => f.shown - f.key))}`);
  console.log(`  request sent (after the 300 ms wait) to the result shown: ${show(figures.map((f) => f.shown - f.sent))}`);
  console.log(`    of which the round trip to the reply: ${show(figures.map((f) => f.replied - f.sent))}`);
  console.log(`    and reading and applying the reply to the column: ${show(figures.map((f) => f.shown - f.replied))}`);
  return text;
}

// The two ways a key reaches the program here: the driver's input actions (through its own
// server and the automation session), and a key press at the X server, as a keyboard's.
function keySenders(driver, keyboard) {
  const viaDriver = async (key) => {
    const sent = performance.timeOrigin + performance.now();
    await driver.actions({ async: true }).sendKeys(key).perform();
    return sent;
  };
  return [
    { label: 'the driver sends the key', send: (key) => viaDriver(key === 'BackSpace' ? Key.BACK_SPACE : key) },
    { label: 'a key pressed at the X server', send: (key) => keyboard.press(key) },
  ];
}

// A key sent the moment an evaluation leaves the page, from its sending to the frame that shows
// it; beside it the same key sent while nothing is on its way. Each round takes the last digit
// away (which sends the evaluation) and types a 5 in its place.
async function keyDuringEvaluation(driver, sender, label, text) {
  const during = [];
  const idle = [];
  let inFlight = 0;
  const replaceLastDigit = async (whenSent) => {
    await driver.executeScript('window.__benchCalls = [];');
    await sender.send('BackSpace');
    text = text.slice(0, -1) + '5';
    await whenSent();
    const sent = await sender.send('5');
    const typed = await driver.executeAsyncScript(awaitTyped, text);
    if (!typed) throw new Error(`the key never showed at ${label}`);
    if (!(await driver.executeAsyncScript(awaitResult, text))) throw new Error(`no result ${text} at ${label}`);
    await new Promise((done) => setTimeout(done, 200));
    // On its way when the key was sent: replied after that, or not yet when the key showed.
    return { took: typed.shown - sent, inFlight: typed.replied === null || typed.replied > sent };
  };
  for (let round = 0; round < rounds; round += 1) {
    const typed = await replaceLastDigit(() => driver.executeAsyncScript(awaitSent));
    during.push(typed.took);
    if (typed.inFlight) inFlight += 1;
    idle.push((await replaceLastDigit(() => driver.executeAsyncScript(awaitResult, text.slice(0, -1)))).took);
  }
  console.log(`${label}, ${sender.label} as an evaluation leaves the page (still on its way then: ${inFlight} of ${rounds}):`);
  console.log(`  key sent to the key shown: ${show(during)}`);
  console.log(`  the same with nothing on its way: ${show(idle)}`);
  return text;
}

// Records, for each character typed at the end of the last line, when its key went down in the
// page, when the editor's text took it and the page's next frame (epoch milliseconds).
const watchTyping = `
  const base = arguments[0];
  const content = document.querySelector('.cm-content');
  const typing = { keys: [], changed: [], shown: [] };
  window.__benchTyping = typing;
  if (!window.__benchTypingKeys) {
    window.__benchTypingKeys = true;
    window.addEventListener('keydown', () => window.__benchTyping?.keys.push(performance.timeOrigin + performance.now()), true);
  }
  const lastLineLength = () => content.lastElementChild?.textContent.length ?? 0;
  let seen = lastLineLength();
  if (seen !== base) throw new Error('the last line is ' + seen + ' characters long, not ' + base);
  const observer = new MutationObserver(() => {
    const length = lastLineLength();
    if (length <= seen) return;
    const at = performance.timeOrigin + performance.now();
    const from = seen;
    seen = length;
    requestAnimationFrame(() => {
      const frame = performance.timeOrigin + performance.now();
      for (let n = from; n < length; n += 1) {
        typing.changed[n - base] = at;
        typing.shown[n - base] = frame;
      }
    });
  });
  observer.observe(content, { childList: true, subtree: true, characterData: true });
  typing.stop = () => observer.disconnect();`;

const typedFigures = `
  const typing = window.__benchTyping;
  typing.stop();
  const content = document.querySelector('.cm-content');
  return { keys: typing.keys, changed: [...typing.changed], shown: [...typing.shown], lastLine: content.lastElementChild?.textContent ?? '' };`;

const spread = (values) =>
  values.length === 0
    ? 'none'
    : `${median(values).toFixed(0)} / ${quantile(values, 0.9).toFixed(0)} / ${Math.max(...values).toFixed(0)}`;

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Waits until an evaluation has been sent since the marker and answered, so the next row starts quiet.
const awaitAnswered = `
  const done = arguments[arguments.length - 1];
  const started = performance.now();
  const poll = () => {
    const last = window.__benchCalls.at(-1);
    if (last?.replied !== undefined && performance.now() - last.replied > 200) return done(true);
    if (performance.now() - started > 30000) return done(false);
    setTimeout(poll, 20);
  };
  poll();`;

// Types keys at the end of the notebook through the X server, `gap()` milliseconds apart, and gives
// each key's figures: press to the page's frame that shows it, the page's own part (key event to
// that frame), and press to the first damage over the window after the text took it.
async function typeAtPace(driver, keyboard, windowId, gap, base) {
  const damage = await damageWatch(windowId);
  try {
    await driver.executeScript('window.__benchCalls = [];');
    await driver.executeScript(watchTyping, base);
    await sleep(500);
    const presses = [];
    const typed = [];
    for (let i = 0; i < paceKeys; i += 1) {
      const digit = String((i % 9) + 1);
      typed.push(digit);
      presses.push(keyboard.press(digit));
      await sleep(gap());
    }
    const pressed = await Promise.all(presses);
    const deadline = Date.now() + 20000;
    let figures;
    do {
      await sleep(200);
      figures = await driver.executeScript(typedFigures.replace('typing.stop();', ''));
    } while (figures.shown.filter((at) => at !== null).length < paceKeys && Date.now() < deadline);
    figures = await driver.executeScript(typedFigures);
    await driver.executeAsyncScript(awaitAnswered);
    const echo = [];
    const page = [];
    const pixels = [];
    for (let i = 0; i < paceKeys; i += 1) {
      const shown = figures.shown[i];
      if (shown === undefined || shown === null) continue;
      echo.push(shown - pressed[i]);
      if (figures.keys[i] !== undefined) page.push(shown - figures.keys[i]);
      const drawn = damage.seenAfter(figures.changed[i]);
      if (drawn !== null) pixels.push(drawn - pressed[i]);
    }
    const lost = paceKeys - figures.shown.filter((at) => at !== null && at !== undefined).length;
    const wrong = !figures.lastLine.endsWith(typed.join(''));
    return { echo, page, pixels, lost, wrong, length: base + paceKeys };
  } finally {
    damage.close();
  }
}

async function typingRows(driver, keyboard) {
  const window = topLevelWindows().find((each) => each.name === programWindowTitle && each.width > 1);
  if (!window) throw new Error(`no window "${programWindowTitle}": ${JSON.stringify(topLevelWindows())}`);
  console.log(`typing at the end of a notebook, ${paceKeys} keys pressed at the X server a row; median / p90 / max in ms:`);
  for (const [lineCount, variableCount] of paceRows) {
    const label = `${lineCount.toLocaleString('en')} lines, ${variableCount.toLocaleString('en')} variables`;
    await driver.executeScript(instrument);
    await driver.findElement({ css: '.cm-content' }).click();
    await driver.actions({ async: true }).keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).perform();
    await driver.executeScript(pasteScript, benchNotebook(lineCount, variableCount));
    await driver.manage().setTimeouts({ script: 60000 });
    if (!(await driver.executeAsyncScript(awaitResult, '7'))) {
      console.log(`  ${label}: no results (${await driver.executeScript(errorText)})`);
      continue;
    }
    execFileSync('xdotool', ['windowfocus', '--sync', window.id]);
    await sleep(1000);
    let length = 'check = 7'.length;
    for (const [pace, gap] of [
      ['a human pace (150-200 ms apart)', () => 150 + Math.random() * 50],
      ['a burst (30 ms apart)', () => 30],
    ]) {
      const row = await typeAtPace(driver, keyboard, window.id, gap, length);
      length = row.length;
      const load = os.loadavg().map((each) => each.toFixed(1)).join(' ');
      console.log(`  ${label}, ${pace}; load ${load}:`);
      console.log(`    key pressed to the page's frame that shows it: ${spread(row.echo)}`);
      console.log(`    key pressed to the pixels (first damage after the text took it): ${spread(row.pixels)}`);
      console.log(`    the page's part, key event to that frame: ${spread(row.page)}`);
      console.log(`    keys lost: ${row.lost}${row.wrong ? ' (the text typed is not what was pressed)' : ''}`);
    }
  }
}

if (!binary) {
  console.error('QUILLSUM_PROGRAM is not set');
  process.exit(2);
}
const program = await startProgram(binary);
const keyboard = xKeyboard();
try {
  await waitFor(() => program.driver.executeScript('return document.querySelector(".cm-content") !== null'));
  if (paceRows.length > 0) await typingRows(program.driver, keyboard);
  for (const [lineCount, variableCount] of rows) {
    let text = await measure(program.driver, lineCount, variableCount);
    if (text && lineCount === 10000 && variableCount === 1019) {
      // The X server's keys go to the window with the keyboard focus.
      const window = topLevelWindows().find((each) => each.name === programWindowTitle && each.width > 1);
      if (!window) throw new Error(`no window "${programWindowTitle}": ${JSON.stringify(topLevelWindows())}`);
      execFileSync('xdotool', ['windowfocus', '--sync', window.id]);
      for (const sender of keySenders(program.driver, keyboard)) {
        text = await keyDuringEvaluation(program.driver, sender, `${lineCount} lines, ${variableCount} variables`, text);
      }
    }
  }
} finally {
  keyboard.close();
  await program.stop();
}
