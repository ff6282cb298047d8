// Measures, in the real program, the time from the last keystroke to the result column showing
// the new result, for notebooks of 1,000 and 10,000 lines with 60 variables. Prints figures and
// asserts nothing. Run by scripts/bench-program; QUILLSUM_PROGRAM names the binary.
import { Key } from 'selenium-webdriver';
import { startProgram, waitFor } from './driver.js';

const binary = process.env.QUILLSUM_PROGRAM;
const rounds = Number(process.env.QUILLSUM_BENCH_ROUNDS ?? 7);
const variableCount = 60;

function notebook(lineCount) {
  const lines = [];
  for (let i = 0; lines.length < lineCount - 1; i += 1) {
    if (i < variableCount) lines.push(`v${i} = ${i} * 1.5 + 2`);
    else if (i % 10 === 0) lines.push(`# block ${i}`);
    else lines.push(`v${i % variableCount} * 2 + ${i % 97} # note`);
  }
  lines.push('check = 7');
  return lines.join('\n');
}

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

const paste = `
  const data = new DataTransfer();
  data.setData('text/plain', arguments[0]);
  const content = document.querySelector('.cm-content');
  content.focus();
  content.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const show = (values) => `median ${median(values).toFixed(1)} ms (${values.map((v) => v.toFixed(1)).join(', ')})`;

async function measure(driver, lineCount) {
  await driver.executeScript(instrument);
  await driver.findElement({ css: '.cm-content' }).click();
  await driver.actions({ async: true }).keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).perform();
  await driver.executeScript(paste, notebook(lineCount));
  await driver.manage().setTimeouts({ script: 30000 });
  const loaded = await driver.executeAsyncScript(awaitResult, '7');
  if (!loaded) throw new Error(`the ${lineCount}-line notebook showed no result`);
  let text = '7';
  const figures = [];
  for (let round = 0; round < rounds; round += 1) {
    const digit = String((round % 9) + 1);
    text += digit;
    await driver.executeScript('window.__benchCalls = [];');
    await driver.actions({ async: true }).sendKeys(digit).perform();
    const figure = await driver.executeAsyncScript(awaitResult, text);
    if (!figure) throw new Error(`no result ${text} at ${lineCount} lines`);
    figures.push(figure);
    await new Promise((done) => setTimeout(done, 200));
  }
  console.log(`${lineCount} lines, ${variableCount} variables, ${rounds} keystrokes:`);
  console.log(`  last keystroke to the new result shown: ${show(figures.map((f) => f.shown - f.key))}`);
  console.log(`  request sent (after the 300 ms wait) to the result shown: ${show(figures.map((f) => f.shown - f.sent))}`);
  console.log(`    of which the round trip to the reply: ${show(figures.map((f) => f.replied - f.sent))}`);
  console.log(`    and reading and applying the reply to the column: ${show(figures.map((f) => f.shown - f.replied))}`);
}

if (!binary) {
  console.error('QUILLSUM_PROGRAM is not set');
  process.exit(2);
}
const program = await startProgram(binary);
try {
  await waitFor(() => program.driver.executeScript('return document.querySelector(".cm-content") !== null'));
  for (const lineCount of [1000, 10000]) await measure(program.driver, lineCount);
} finally {
  await program.stop();
}
