// Measures, in the real program, whether the keys typed right before it is closed are kept:
// a short line typed at the X server at a quick typist's pace (xclose.py), then, 0, 50 and
// 100 ms after the last key, the window manager's close (Alt+F4's WM_DELETE_WINDOW) or
// SIGTERM; the next start shows how much of the text came back. Also how long the program
// took from the close to its end. Prints figures and asserts nothing. Run by
// scripts/bench-program; QUILLSUM_PROGRAM names the binary.
import { execFile, execFileSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { median } from './benchNotebooks.js';
import { processesOf, startProgram, waitFor } from './driver.js';

const binary = process.env.QUILLSUM_PROGRAM;
const rounds = Number(process.env.QUILLSUM_BENCH_CLOSE_ROUNDS ?? 5);
const delays = (process.env.QUILLSUM_BENCH_CLOSE_DELAYS ?? '0,50,100').split(',').map(Number);
const keyGapMs = 40;
const run = promisify(execFile);
const closer = path.join(path.dirname(fileURLToPath(import.meta.url)), 'xclose.py');

const typed = 'total = 12 - 5';
const keyNames = { ' ': 'space', '=': 'equal', '-': 'minus' };
const keys = [...typed].map((c) => keyNames[c] ?? c);

const ways = [
  { name: 'window manager close', close: 'delete' },
  { name: 'SIGTERM', close: 'TERM' },
];

const editorText = (driver) =>
  driver.executeScript(`return document.querySelector('.cm-content')?.cmTile.root.view.state.doc.toString() ?? null;`);

const clearEditor = (driver) =>
  driver.executeScript(
    `const view = document.querySelector('.cm-content').cmTile.root.view;
     view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: '' } });`,
  );

// One round: types, closes `delayMs` after the last key; the text the next start shows and the
// close's time to the process's end. Leaves the notebook empty for the next round.
async function round(env, close, delayMs) {
  const program = await startProgram(binary, [], { env });
  let closedAt = null;
  let endedAt = null;
  try {
    // The driver's own close, which ended the last start, does not wait for the page: the
    // last round's clearing may not have been stored.
    await waitFor(async () => (await editorText(program.driver)) !== null, 15000);
    await clearEditor(program.driver);
    const [pid] = processesOf(binary);
    const window = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Quillsum$'], { encoding: 'utf8' })
      .split('\n')[0];
    await run('xdotool', ['windowfocus', '--sync', window]);
    const { stdout } = await run('python3', [
      closer,
      `--gap=${keyGapMs}`,
      `--after=${delayMs}`,
      close,
      close === 'delete' ? window : pid,
      ...keys,
    ]);
    closedAt = Number(stdout.trim());
    if (await waitFor(() => processesOf(binary).length === 0, 15000)) endedAt = Date.now();
  } finally {
    await program.stop().catch(() => {});
  }
  const again = await startProgram(binary, [], { env });
  try {
    await waitFor(async () => (await editorText(again.driver)) !== null, 15000);
    const text = await editorText(again.driver);
    await clearEditor(again.driver);
    return { text, exitMs: endedAt === null ? null : endedAt - closedAt };
  } finally {
    await again.stop();
  }
}

console.log(`program ${binary}; "${typed}" typed ${keyGapMs} ms a key, ${rounds} rounds a row`);
console.log('close                   after last key   whole text kept   close to exit (median ms)   texts kept');
for (const { name, close } of ways) {
  const env = { ...process.env, XDG_DATA_HOME: path.join(process.env.XDG_DATA_HOME, `closing-bench-${close}`) };
  for (const delayMs of delays) {
    const outcomes = [];
    for (let i = 0; i < rounds; i += 1) outcomes.push(await round(env, close, delayMs));
    const whole = outcomes.filter((o) => o.text === typed).length;
    const exits = outcomes.map((o) => o.exitMs).filter((ms) => ms !== null);
    const exitText = exits.length ? median(exits).toFixed(0) : 'n/a';
    const texts = outcomes.filter((o) => o.text !== typed).map((o) => JSON.stringify(o.text));
    console.log(
      `${name.padEnd(24)}${String(delayMs).padStart(6)} ms${`${whole} of ${rounds}`.padStart(18)}` +
        `${exitText.padStart(28)}   ${texts.join(' ')}`,
    );
  }
}
