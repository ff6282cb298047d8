// Measures the largest replies the page gets, call to settled promise in the page: a 64 MiB
// file read as bytes and as text (answered from the worker pool, after the call's handler has
// returned) and the 10,000-line and 100,000-line evaluations (answered inside the handler), each
// QUILLSUM_BENCH_REPLY_RUNS (5) times, with the UI process's memory after them. Prints figures and
// asserts nothing. Run by scripts/bench-program; QUILLSUM_PROGRAM names the binary.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { benchNotebook, median } from './benchNotebooks.js';
import { ownProcessOf, startProgram, waitFor } from './driver.js';

const binary = process.env.QUILLSUM_PROGRAM;
const runs = Number(process.env.QUILLSUM_BENCH_REPLY_RUNS ?? 5);

if (!binary) {
  console.error('QUILLSUM_PROGRAM is not set');
  process.exit(2);
}

// One call from the page, timed there: milliseconds to the settled promise and the reply's length.
const timedCall = `
  const done = arguments[arguments.length - 1];
  const internals = window.__ZENVEL_INTERNALS__;
  const call = arguments[2] ? internals.invokeText : internals.invoke;
  const started = performance.now();
  call(arguments[0], arguments[1]).then(
    (body) => done({ ms: performance.now() - started, length: typeof body === 'string' ? body.length : -1 }),
    (err) => done({ err: String(err).slice(0, 200) }));`;

const pssMegabytes = (pid) =>
  Number(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m)[1]) / 1024;
const load = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

const file = path.join(os.homedir(), 'large-read.qsum');
const line = 'total = 12 * 3 # a line of padding to fill the file\n';
fs.writeFileSync(file, line.repeat(Math.ceil((64 << 20) / line.length)).slice(0, 64 << 20));

const cases = [
  { name: '64 MiB read as bytes (base64)', cmd: 'plugin:fs|read_file', args: { path: file }, text: false },
  { name: '64 MiB read as text', cmd: 'plugin:fs|read_text_file', args: { path: file }, text: false },
  ...[
    [10000, 1019],
    [100000, 10000],
  ].map(([lines, names]) => ({
    name: `evaluation of ${lines.toLocaleString('en')} lines, ${names.toLocaleString('en')} names`,
    cmd: 'evaluate_notebook',
    // As the page asks: each line's names as a change from the line before.
    args: { document: benchNotebook(lines, names), activeLineIndex: lines - 1, compactReply: true },
    text: true,
  })),
];

const program = await startProgram(binary);
const { driver } = program;
try {
  await driver.manage().setTimeouts({ script: 300000 });
  await waitFor(() => driver.executeScript('return document.querySelector(".cm-content") !== null'));
  const ui = ownProcessOf(binary);
  console.log(`program ${binary}; UI PSS ${pssMegabytes(ui).toFixed(0)} MB before the calls`);
  for (const { name, cmd, args, text } of cases) {
    const times = [];
    let length = 0;
    for (let run = 0; run < runs; run += 1) {
      const outcome = await driver.executeAsyncScript(timedCall, cmd, args, text);
      if (outcome.err) {
        console.log(`${name}: failed: ${outcome.err}`);
        break;
      }
      times.push(outcome.ms);
      length = outcome.length;
    }
    if (times.length) {
      const shown = times.map((ms) => ms.toFixed(0)).join(' ');
      console.log(`${name}: median ${median(times).toFixed(0)} ms, min ${Math.min(...times).toFixed(0)} ms (${shown}); reply ${(length / 1048576).toFixed(1)} M characters; UI PSS ${pssMegabytes(ui).toFixed(0)} MB; load ${load()}`);
    }
  }
} finally {
  await program.stop();
  fs.rmSync(file, { force: true });
}
