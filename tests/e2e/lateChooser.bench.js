// Measures whether the program outlives file choosers answered late: runs of rounds of Save As
// (Ctrl+Shift+S) and Open (Ctrl+O) by turns, each chooser held open 12 to 15 s (past the time
// WebKit keeps its idle script context, with one call from the page in that time) and then
// answered, with a line typed and Ctrl+S between,
// all as real keys at the X server. Prints each run's rounds, how it ended, and the saves that did
// not reach their file; asserts nothing. Run by scripts/bench-program; QUILLSUM_PROGRAM names the
// binary, QUILLSUM_BENCH_LATE_RUNS (10) and QUILLSUM_BENCH_LATE_ROUNDS (8) the runs and rounds.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chooseFile, pause, pressKeys, typeText, windowTitled } from './desktop.js';
import { invokeInPage, ownProcessOf, startProgram, topLevelWindows, waitFor } from './driver.js';

const binary = process.env.QUILLSUM_PROGRAM;
const runs = Number(process.env.QUILLSUM_BENCH_LATE_RUNS ?? 10);
const rounds = Number(process.env.QUILLSUM_BENCH_LATE_ROUNDS ?? 8);
const heldMs = () => 12000 + Math.random() * 3000;
// A little past WebKit's release of its idle script context, 10 s after its last use.
const idleReleaseMs = 11000;

// Running, and not a zombie its parent has not reaped yet.
function alive(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
}

const holds = (file, text) => {
  try {
    return fs.readFileSync(file, 'utf8').includes(text);
  } catch {
    return false;
  }
};

class Ended extends Error {}

async function oneRun(run, folder) {
  const outcome = { done: 0, ended: null, unsaved: [] };
  let program;
  try {
    program = await startProgram(binary);
  } catch (error) {
    return { ...outcome, ended: `not started: ${error.message}` };
  }
  const { driver } = program;
  const pid = ownProcessOf(binary);
  const check = () => {
    if (!alive(pid)) throw new Ended(`the program ended`);
  };
  try {
    await waitFor(() => driver.executeScript('return document.querySelector(".cm-content") !== null'));
    await driver.findElement({ css: '.cm-content' }).click();
    const window = topLevelWindows().find((each) => each.name === 'Quillsum' && each.width > 1);
    if (!window) throw new Error('no program window');
    const type = (text) => typeText(window, text);
    let saved = null;
    for (let round = 1; round <= rounds; round += 1) {
      const saveAs = round % 2 === 1;
      const line = `r${run}x${round} = ${round}`;
      type(`${line}\n`);
      // The page takes the typed keys before the shortcut; on a loaded machine that takes a while.
      await pause(500);
      pressKeys(window, saveAs ? 'ctrl+shift+s' : 'ctrl+o');
      const title = saveAs ? 'Save notebook' : 'Open notebook';
      if (!(await windowTitled(title, 60000))) {
        check();
        throw new Error(`round ${round}: no "${title}"`);
      }
      // The page goes on calling the host while a chooser is open (as its own timers do): one call
      // after WebKit has let the chooser's script context go, so that a new one is made beside it.
      const held = heldMs();
      await pause(idleReleaseMs);
      check();
      await invokeInPage(driver, 'plugin:app|version', {});
      await pause(held - idleReleaseMs);
      check();
      const file = saveAs ? path.join(folder, `run${run}-round${round}.qsum`) : saved;
      await chooseFile(title, file);
      if (saveAs) {
        if (!(await waitFor(() => holds(file, line), 20000))) outcome.unsaved.push(`round ${round} Save As`);
        saved = file;
      } else {
        const opened = await waitFor(
          () => driver.executeScript(`return document.querySelector('.tabBarTab[aria-selected="true"] .tabBarTabTitle')?.textContent ?? null`)
            .then((shown) => shown === path.basename(file)),
          10000,
        );
        if (!opened) throw new Error(`round ${round}: ${path.basename(file)} not opened`);
      }
      check();
      const after = `a${run}x${round} = ${round}`;
      type(`${after}\n`);
      await pause(500);
      pressKeys(window, 'ctrl+s');
      if (!(await waitFor(() => holds(saved, after), 20000))) outcome.unsaved.push(`round ${round} Ctrl+S`);
      check();
      outcome.done = round;
    }
  } catch (error) {
    outcome.ended = error instanceof Ended || !alive(pid) ? 'crash' : `stopped: ${error.message}`;
  } finally {
    await program.stop().catch(() => {});
  }
  return outcome;
}

if (!binary) {
  console.error('QUILLSUM_PROGRAM is not set');
  process.exit(2);
}
const load = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
let crashes = 0;
let roundsDone = 0;
let unsaved = 0;
for (let run = 1; run <= runs; run += 1) {
  const folder = fs.mkdtempSync(path.join(os.homedir(), 'late-chooser-'));
  const outcome = await oneRun(run, folder);
  fs.rmSync(folder, { recursive: true, force: true });
  roundsDone += outcome.done;
  unsaved += outcome.unsaved.length;
  if (outcome.ended === 'crash') crashes += 1;
  const ending = outcome.ended === null ? 'all rounds' : outcome.ended === 'crash' ? `crashed in round ${outcome.done + 1}` : outcome.ended;
  const missing = outcome.unsaved.length ? `; not saved: ${outcome.unsaved.join(', ')}` : '';
  console.log(`run ${run}: ${outcome.done} of ${rounds} rounds, ${ending}${missing}; load ${load()}`);
}
console.log(`late choosers (held 12-15 s): ${runs} runs, ${roundsDone} of ${runs * rounds} rounds, ${crashes} crashes, ${unsaved} saves not written`);
