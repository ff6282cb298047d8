// Measures whether the program's memory levels off: keys pressed at the X server at a human pace
// (words, Enter and Backspace, each round leaving the text as it found it) into the 10,000-line,
// 1,019-variable notebook for QUILLSUM_BENCH_MEMORY_MINUTES (10) minutes, with the proportional
// set size (PSS) of the UI and web processes and the load every minute; then the UI process
// around one large write through the fs service. Prints figures and asserts nothing. Run by
// scripts/bench-memory; QUILLSUM_PROGRAM names the binary.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Key } from 'selenium-webdriver';
import { benchNotebook, pasteScript } from './benchNotebooks.js';
import { invokeInPage, processesOf, startProgram, topLevelWindows, waitFor } from './driver.js';
import { xKeyboard } from './xserver.js';

const binary = process.env.QUILLSUM_PROGRAM;
const minutes = Number(process.env.QUILLSUM_BENCH_MEMORY_MINUTES ?? 10);
const writeMegabytes = Number(process.env.QUILLSUM_BENCH_WRITE_MB ?? 100);



const resultShown = `return document.querySelector('.cm-notebook-result-gutter .cm-activeLineGutter .cm-notebookResultGutterCell')?.textContent ?? null`;

// PSS in MB from the kernel's rollup of the process's mappings.
function pss(pid) {
  try {
    const kilobytes = Number(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m)[1]);
    return kilobytes / 1024;
  } catch {
    return NaN;
  }
}

function childrenOf(pid) {
  return fs.readdirSync('/proc').filter((each) => {
    if (!/^\d+$/.test(each)) return false;
    try {
      return parentOf(each) === Number(pid);
    } catch {
      return false;
    }
  });
}

function parentOf(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
}

function descendsFrom(pid, ancestor) {
  try {
    for (let each = Number(pid); each > 1; each = parentOf(each)) {
      if (each === ancestor) return true;
    }
  } catch {
    // The process ended while its line was read.
  }
  return false;
}

const command = (pid) => fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();

function processes() {
  // Other programs of the same binary may run beside this one: ours is the one this script started.
  const ui = processesOf(binary).find((pid) => descendsFrom(pid, process.pid));
  const web = childrenOf(ui).find((pid) => command(pid).startsWith('WebKitWebProces'));
  const network = childrenOf(ui).find((pid) => command(pid).startsWith('WebKitNetworkPr'));
  return { ui, web, network };
}

function sample(label, pids) {
  const load = fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
  const figures = Object.entries(pids).map(([name, pid]) => `${name} ${pss(pid).toFixed(0)}`);
  console.log(`${label}: PSS MB ${figures.join(', ')}; load ${load}`);
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
// A typist's gap between keys: 120 to 280 ms.
const gap = () => sleep(120 + Math.random() * 160);

// Each round adds a line, types into it, takes it away again with Backspace: the notebook
// keeps its size, so what grows is what the program keeps.
const keysOfText = (text) =>
  [...text].map((c) => ({ ' ': 'space', '=': 'equal', '-': 'minus', '/': 'slash' })[c] ?? c);

async function typingRound(keyboard, round) {
  const line = `w${round % 10} = 12 - ${round % 7} / 3`;
  const typed = ['Return', ...keysOfText(line)];
  for (const key of typed) {
    await keyboard.press(key);
    await gap();
  }
  // A pause long enough for an evaluation, as when a typist reads the result.
  await sleep(700);
  for (let i = 0; i < typed.length; i += 1) {
    await keyboard.press('BackSpace');
    await gap();
  }
  await sleep(700);
}

if (!binary) {
  console.error('QUILLSUM_PROGRAM is not set');
  process.exit(2);
}
const program = await startProgram(binary);
const keyboard = xKeyboard();
const { driver } = program;
try {
  await driver.manage().setTimeouts({ script: 120000 });
  await waitFor(() => driver.executeScript('return document.querySelector(".cm-content") !== null'));
  await driver.findElement({ css: '.cm-content' }).click();
  await driver.actions({ async: true }).keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).perform();
  await driver.executeScript(pasteScript, benchNotebook(10000, 1019));
  await waitFor(async () => (await driver.executeScript(resultShown)) === '7', 60000);
  const window = topLevelWindows().find((each) => each.name === 'Quillsum' && each.width > 1);
  if (!window) throw new Error('no program window');
  execFileSync('xdotool', ['windowfocus', '--sync', window.id]);
  const pids = processes();
  console.log(`program ${binary}: UI ${pids.ui}, web ${pids.web}, network ${pids.network}`);
  await sleep(3000);
  sample('loaded, before typing', pids);
  const started = Date.now();
  let nextMinute = 1;
  let round = 0;
  let keys = 0;
  while (nextMinute <= minutes) {
    await typingRound(keyboard, round);
    round += 1;
    keys += 2 * (1 + `w0 = 12 - 0 / 3`.length);
    if (Date.now() - started >= nextMinute * 60000) {
      sample(`typing ${nextMinute} min (${keys} keys)`, pids);
      nextMinute += 1;
    }
  }
  const text = await driver.executeScript(`return document.querySelector('.cm-content').lastElementChild?.textContent`);
  console.log(`last line after typing: ${JSON.stringify(text)}`);
  await sleep(15000);
  sample('15 s after typing', pids);

  if (writeMegabytes > 0) {
    const target = path.join(os.homedir(), 'large-write.qsum');
    sample('before a large write (UI)', { ui: pids.ui });
    const written = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const contents = '1 + 1 # padding\\n'.repeat(Math.ceil(arguments[1] * 1048576 / 16));
       window.__ZENVEL_INTERNALS__.invoke('plugin:fs|write_text_file', { path: arguments[0], contents })
         .then(() => done('ok'), (err) => done(String(err)));`,
      target,
      writeMegabytes,
    );
    sample(`just after writing ${writeMegabytes} MB (${written})`, { ui: pids.ui });
    // WebKit lets go of its own copy of the call once its script context has been idle a while.
    for (const seconds of [10, 30]) {
      await sleep(seconds === 10 ? 10000 : 20000);
      sample(`${seconds} s after the write`, { ui: pids.ui });
    }
    fs.rmSync(target, { force: true });
  }
} finally {
  keyboard.close();
  await program.stop();
}
