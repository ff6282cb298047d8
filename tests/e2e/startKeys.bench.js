// Measures, in the real program, how many of ten keys typed as its window appears reach the
// notebook: the keys are pressed at the X server (xkeys.py), as a keyboard gives them, 0, 100,
// 250 and 500 ms after the window maps, each 30 ms after the one before, as a quick typist's;
// idle and beside two busy processes. Also how long the start took, from the process's start to
// the page's first frame with text. Prints figures and asserts nothing. Run by
// scripts/bench-program; QUILLSUM_PROGRAM names the binary.
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { processesOf, startProgram, waitFor } from './driver.js';
import { median } from './benchNotebooks.js';
import { xKeyboard } from './xserver.js';

const binary = process.env.QUILLSUM_PROGRAM;
const rounds = Number(process.env.QUILLSUM_BENCH_START_ROUNDS ?? 3);
const delays = (process.env.QUILLSUM_BENCH_START_DELAYS ?? '0,100,250,500').split(',').map(Number);
const keyGapMs = 30;
// Ten keys, Return and BackSpace among them; what the editor must hold afterwards.
const keys = ['a', 'b', 'c', 'Return', 'd', 'e', 'BackSpace', 'f', 'g', 'h'];
const run = promisify(execFile);

// The text the keys from index `from` on give in an empty notebook.
function typed(from) {
  let text = '';
  for (const key of keys.slice(from)) {
    if (key === 'Return') text += '\n';
    else if (key === 'BackSpace') text = text.slice(0, -1);
    else text += key;
  }
  return text;
}

// How many keys were lost: the lost ones are the first, as long as the window could not take
// them; anything else (a key out of order, one in the middle) counts as all ten.
function lostKeys(text) {
  for (let from = 0; from <= keys.length; from += 1) {
    if (typed(from) === text) return from;
  }
  return keys.length;
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The program's window once it is mapped (xdotool), polled as closely as a child process allows.
async function mappedWindow(timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    try {
      const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', '^Quillsum$']);
      const id = stdout.split('\n')[0];
      if (id) return id;
    } catch {
      // none yet
    }
  }
  return null;
}

// When the process started, in epoch milliseconds (/proc, to the clock tick).
function processStart(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  const ticks = Number(fields[19]);
  const uptime = Number(fs.readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
  const bootEpoch = Date.now() - uptime * 1000;
  return bootEpoch + (ticks * 1000) / 100;
}

// A data folder whose settings turn the start-up update check off (its failure's dialog would
// take the keys), and whose session is the first start's: one empty tab.
async function templateData(scratch) {
  const data = path.join(scratch, 'template');
  const program = await startProgram(binary, [], { env: { ...process.env, XDG_DATA_HOME: data } });
  await program.stop();
  await waitFor(() => processesOf(binary).length === 0, 10000);
  return data;
}

async function oneStart(template, scratch, keyboard, delay) {
  const data = fs.mkdtempSync(path.join(scratch, 'run-'));
  fs.cpSync(template, data, { recursive: true });
  const starting = startProgram(binary, [], { env: { ...process.env, XDG_DATA_HOME: data }, quietUpdates: false });
  const window = await mappedWindow();
  if (!window) throw new Error('the window never mapped');
  const mapped = Date.now();
  const pid = processesOf(binary).at(-1);
  // No window manager here: the window gets the keyboard as a window manager would give it.
  await run('xdotool', ['windowfocus', window]);
  await pause(Math.max(0, mapped + delay - Date.now()));
  for (const key of keys) {
    await keyboard.press(key);
    await pause(keyGapMs);
  }
  const program = await starting;
  try {
    const { driver } = program;
    await waitFor(() => driver.executeScript('return document.querySelector(".cm-content") !== null'), 20000);
    // Whatever was kept has had time to arrive.
    await pause(1000);
    const text = await driver.executeScript(
      'return [...document.querySelectorAll(".cm-content .cm-line")].map((line) => line.textContent).join("\\n")',
    );
    const firstText = await driver.executeScript(
      `const paint = performance.getEntriesByName('first-contentful-paint')[0];
       return paint ? performance.timeOrigin + paint.startTime : null;`,
    );
    const started = pid ? processStart(pid) : null;
    return {
      lost: lostKeys(text),
      text,
      toMap: started === null ? null : mapped - started,
      toText: started === null || firstText === null ? null : firstText - started,
    };
  } finally {
    await program.stop();
    await waitFor(() => processesOf(binary).length === 0, 10000);
    // The network process may still be writing the page's storage as it ends.
    fs.rmSync(data, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}


async function measure(template, scratch, keyboard, load) {
  const starts = [];
  for (const delay of delays) {
    const lost = [];
    for (let round = 0; round < rounds; round += 1) {
      const result = await oneStart(template, scratch, keyboard, delay);
      lost.push(result.lost);
      starts.push(result);
      if (result.lost === keys.length && result.text !== '') console.log(`    (the notebook read ${JSON.stringify(result.text)})`);
    }
    console.log(`  ${load}, keys from ${delay} ms after the window maps: lost ${lost.join(', ')} of ${keys.length}`);
  }
  const figure = (name) => starts.map((s) => s[name]).filter((v) => v !== null);
  const toMap = figure('toMap');
  const toText = figure('toText');
  if (toMap.length) console.log(`  ${load}, process start to the window mapped: median ${median(toMap).toFixed(0)} ms`);
  if (toText.length) console.log(`  ${load}, process start to the first frame with text: median ${median(toText).toFixed(0)} ms (${toText.map((v) => v.toFixed(0)).join(', ')})`);
}

if (!binary) {
  console.error('QUILLSUM_PROGRAM is not set');
  process.exit(2);
}
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quillsum-start-keys-'));
const keyboard = xKeyboard();
const busy = [];
try {
  const template = await templateData(scratch);
  console.log(`Ten keys typed as the window appears (${keys.join(' ')}), ${rounds} starts each:`);
  if (process.env.QUILLSUM_BENCH_START_LOADS !== 'busy') await measure(template, scratch, keyboard, 'idle');
  for (let i = 0; i < 2; i += 1) busy.push(spawn('/usr/bin/yes', [], { stdio: ['ignore', 'ignore', 'ignore'] }));
  await measure(template, scratch, keyboard, 'two busy processes');
} finally {
  for (const child of busy) child.kill();
  keyboard.close();
  try {
    fs.rmSync(scratch, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  } catch (error) {
    console.error(`left behind: ${error.message}`);
  }
}
