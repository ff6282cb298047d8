// Measures how long the program takes from exec to the first frame with the page's own text
// (the editor's first line number, seen in the X server's pictures after each damage report,
// xfirsttext.py; not the menu bar, which the toolkit paints long before the page), beside a bare
// WebKitGTK window showing a static page, in interleaved starts: an empty session, one
// 10,000-line tab (and when its first result is on screen) and the bare window. Then the memory
// (PSS) of every process of each 2 s after its first text, and where the program's start goes,
// from the host's start-up trace (ZENVEL_START_TRACE) and the page's marks read through the
// driver. Prints figures and asserts nothing. Run by scripts/bench-program; QUILLSUM_PROGRAM
// names the binary (built with automation), QUILLSUM_BARE_WEBVIEW the bare window,
// QUILLSUM_BENCH_FIRST_TEXT_RUNS (10) the starts of each.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { processesOf, startProgram, topLevelWindows, waitFor } from './driver.js';
import { benchNotebook, median, pasteScript } from './benchNotebooks.js';

const binary = process.env.QUILLSUM_PROGRAM;
const bare = process.env.QUILLSUM_BARE_WEBVIEW;
const runs = Number(process.env.QUILLSUM_BENCH_FIRST_TEXT_RUNS ?? 10);
const breakdownRuns = Number(process.env.QUILLSUM_BENCH_FIRST_TEXT_BREAKDOWN_RUNS ?? 5);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// The bare page's one paragraph sits at the top left of its window.
const barePageText = [0, 0, 240, 60];

// Watches for the window titled `title` to map and its regions to show text. Now and then, right
// after a program quit, the X server turns a new connection away: the watch is tried again.
async function firstTextWatch(title, regions) {
  for (let attempt = 1; ; attempt += 1) {
    try {
      return await startWatch(title, regions);
    } catch (error) {
      if (attempt === 5) throw error;
      await pause(1000);
    }
  }
}

async function startWatch(title, regions) {
  const script = fileURLToPath(new URL('./xfirsttext.py', import.meta.url));
  const args = Object.entries(regions).map(([name, box]) => `${name}:${box.join(',')}`);
  const child = spawn('/usr/bin/python3', [script, title, ...args], { stdio: ['ignore', 'pipe', 'inherit'] });
  const seen = {};
  const lines = createInterface({ input: child.stdout });
  await new Promise((ready, failed) => {
    child.once('exit', (code) => failed(new Error(`xfirsttext.py ended (${code})`)));
    lines.once('line', (line) => (line === 'ready' ? ready() : failed(new Error(line))));
  });
  lines.on('line', (line) => {
    const [name, at] = line.split(' ');
    seen[name] = Number(at);
  });
  const ended = new Promise((resolve) => child.once('exit', () => resolve(seen)));
  return { ended, stop: () => child.kill() };
}

// Every process below pid (the web, network and sandbox processes of a web view), with it.
function processTree(pid) {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(entry, stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    } catch {
      // gone already
    }
  }
  const tree = [String(pid)];
  for (let i = 0; i < tree.length; i += 1) {
    for (const [child, parent] of parents) if (parent === tree[i]) tree.push(child);
  }
  return tree;
}

// PSS in MB of each process of the tree, by its name, and their sum.
function treeMemory(pid) {
  const parts = {};
  let total = 0;
  for (const id of processTree(pid)) {
    try {
      const kb = Number(fs.readFileSync(`/proc/${id}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m)[1]);
      const name = fs.readFileSync(`/proc/${id}/comm`, 'utf8').trim();
      parts[name] = (parts[name] ?? 0) + kb / 1024;
      total += kb / 1024;
    } catch {
      // gone already
    }
  }
  return { total, parts };
}

// When a process started, in epoch milliseconds (/proc, to the clock tick).
function processStart(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  const uptime = Number(fs.readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
  return Date.now() - uptime * 1000 + Number(fields[19]) * 10;
}

async function ended(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  await new Promise((resolve) => child.once('exit', resolve));
}

// One start straight from exec, as a launcher starts it: the times from exec to the window's
// map and to each region's text, and the memory 2 s after the first text.
async function oneStart({ command, title, regions, env }) {
  const watch = await firstTextWatch(title, regions);
  const exec = Date.now();
  const child = spawn(command, [], { env: { ...process.env, ...env }, stdio: 'ignore' });
  const timer = setTimeout(watch.stop, 60000);
  const seen = await watch.ended;
  clearTimeout(timer);
  await pause(2000);
  const memory = treeMemory(child.pid);
  child.kill('SIGTERM');
  await ended(child);
  const since = (name) => (seen[name] === undefined ? null : seen[name] - exec);
  return { mapped: since('mapped'), text: since('text'), results: since('results'), memory };
}

// A data folder whose settings turn the start-up update check off (its failure's dialog would
// cover the page) and whose session holds `text` in its one tab, and where the editor's first
// line number and first result are in the window.
async function template(scratch, name, text) {
  const data = path.join(scratch, name);
  const program = await startProgram(binary, [], { env: { ...process.env, XDG_DATA_HOME: data } });
  try {
    const { driver } = program;
    const numbered = `return [...document.querySelectorAll('.cm-lineNumbers .cm-gutterElement')].some((e) => e.textContent === '1')`;
    await waitFor(() => driver.executeScript(numbered), 20000);
    // The editor measures its lines once the page has laid out; the boxes are read after that.
    await pause(1000);
    if (text) {
      await driver.executeScript(pasteScript, text);
      await waitFor(
        () => driver.executeScript('return document.querySelector(".cm-notebookResultGutterCell")?.textContent !== ""'),
        30000,
      );
      // At start the editor shows the top of its text; the paste left it at the end.
      await driver.executeScript('document.querySelector(".cm-scroller").scrollTop = 0');
      await waitFor(() => driver.executeScript(numbered), 5000);
      await pause(500);
    }
    const boxes = await driver.executeScript(
      `const box = (element) => { const r = element.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; };
       const number = [...document.querySelectorAll('.cm-lineNumbers .cm-gutterElement')].find((e) => e.textContent === '1');
       const result = document.querySelector('.cm-notebookResultGutterCell');
       return { number: box(number), result: result ? box(result) : null, pageHeight: window.innerHeight };`,
    );
    const window = topLevelWindows().find((w) => w.name === 'Quillsum' && w.width > 1);
    // The web view fills the window below the menu bar.
    const top = window.height - boxes.pageHeight;
    const inWindow = ([x, y, width, height]) => [x, y + top, width, height].map((v) => Math.max(1, Math.round(v)));
    await pause(1000);
    return { data, number: inWindow(boxes.number), result: boxes.result && inWindow(boxes.result) };
  } finally {
    await program.stop();
    await waitFor(() => processesOf(binary).length === 0, 10000);
  }
}

function copyOf(template, scratch) {
  const data = fs.mkdtempSync(path.join(scratch, 'run-'));
  fs.cpSync(template, data, { recursive: true });
  return data;
}

const figures = (values) => {
  const known = values.filter((v) => v !== null);
  if (!known.length) return 'none seen';
  return `median ${median(known).toFixed(0)} ms, min ${Math.min(...known).toFixed(0)}, max ${Math.max(...known).toFixed(0)}`;
};

function memoryLine(label, starts) {
  const totals = starts.map((s) => s.memory.total);
  const names = [...new Set(starts.flatMap((s) => Object.keys(s.memory.parts)))];
  const parts = names.map((n) => `${n} ${median(starts.map((s) => s.memory.parts[n] ?? 0)).toFixed(0)}`);
  console.log(`  ${label}: PSS of all processes 2 s after the first text, median ${median(totals).toFixed(0)} MB (${parts.join(', ')})`);
  return median(totals);
}

// The host's trace lines "zenvel-start <step> <epoch ms>", first of each step.
function traceSteps(log) {
  const steps = {};
  for (const line of fs.readFileSync(log, 'utf8').split('\n')) {
    const match = line.match(/^zenvel-start (.+) (\d+\.\d+)$/);
    if (match && steps[match[1]] === undefined) steps[match[1]] = Number(match[2]);
  }
  return steps;
}

// Where the start goes: under the driver, which lets the page's marks be read, so the whole
// is longer than a start from exec; each step from the process's start.
async function breakdown(emptyTemplate, scratch, regions) {
  const rows = [];
  for (let i = 0; i < breakdownRuns; i += 1) {
    const log = path.join(scratch, `trace-${i}.log`);
    const watch = await firstTextWatch('Quillsum', regions);
    process.env.QUILLSUM_PROGRAM_LOG = log;
    const program = await startProgram(binary, [], {
      env: { ...process.env, XDG_DATA_HOME: copyOf(emptyTemplate, scratch), ZENVEL_START_TRACE: '1' },
      quietUpdates: false,
    });
    delete process.env.QUILLSUM_PROGRAM_LOG;
    try {
      const seen = await Promise.race([watch.ended, pause(30000).then(() => ({}))]);
      const pids = processesOf(binary);
      const started = processStart(pids.at(-1));
      const web = processTree(pids.at(-1)).filter((id) => {
        try {
          // The name of a process is cut to 15 characters.
          return fs.readFileSync(`/proc/${id}/comm`, 'utf8').trim() === 'WebKitWebProces';
        } catch {
          return false;
        }
      });
      const marks = await program.driver.executeScript(
        `const at = (name) => { const e = performance.getEntriesByName(name)[0]; return e ? performance.timeOrigin + e.startTime : null; };
         return { evaluated: at('quillsum-script'), rendered: at('quillsum-first-render') };`,
      );
      const steps = traceSteps(log);
      rows.push({
        gtk: steps.gtk_init,
        web: web.length ? processStart(web[0]) : null,
        request: steps['asset /index.html'],
        scriptServed: Object.entries(steps).find(([step]) => /^served \/assets\/index-.*\.js$/.test(step))?.[1] ?? null,
        evaluated: marks.evaluated,
        rendered: marks.rendered,
        text: seen.text ?? null,
        started,
      });
    } finally {
      watch.stop();
      await program.stop();
      await waitFor(() => processesOf(binary).length === 0, 10000);
    }
  }
  const names = [
    ['gtk', 'gtk_init done'],
    ['web', 'web process started'],
    ['request', "the page's first request"],
    ['scriptServed', 'the main script served'],
    ['evaluated', 'the script evaluated'],
    ['rendered', 'the first render'],
    ['text', 'the first text frame'],
  ];
  console.log(`  where the start goes (under the driver, ${breakdownRuns} starts, medians from the process's start):`);
  let before = 0;
  for (const [key, label] of names) {
    const values = rows.map((r) => (r[key] === null || r[key] === undefined ? null : r[key] - r.started)).filter((v) => v !== null);
    if (!values.length) {
      console.log(`    ${label}: not seen`);
      continue;
    }
    const at = median(values);
    console.log(`    ${label}: ${at.toFixed(0)} ms (+${(at - before).toFixed(0)})`);
    before = at;
  }
}

if (!binary || !bare) {
  console.error('QUILLSUM_PROGRAM and QUILLSUM_BARE_WEBVIEW must be set');
  process.exit(2);
}
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quillsum-first-text-'));
try {
  const empty = await template(scratch, 'empty', '');
  const large = await template(scratch, 'large', benchNotebook(10000, 60));
  const kinds = {
    bare: { label: 'bare WebKitGTK window', command: bare, title: 'zenvel_bare_webview', regions: { text: barePageText }, env: { ZENVEL_BARE_STAY: '1' } },
    empty: { label: 'Quillsum, empty session', command: binary, title: 'Quillsum', regions: { text: empty.number }, data: empty.data },
    large: { label: 'Quillsum, one 10,000-line tab', command: binary, title: 'Quillsum', regions: { text: large.number, results: large.result }, data: large.data },
  };
  console.log(`  regions watched in the window: first line number ${empty.number} (empty), ${large.number} (10,000 lines), first result ${large.result}`);
  const starts = { bare: [], empty: [], large: [] };
  for (let i = 0; i < runs; i += 1) {
    for (const [name, kind] of Object.entries(kinds)) {
      const env = { ...(kind.env ?? {}), ...(kind.data ? { XDG_DATA_HOME: copyOf(kind.data, scratch) } : {}) };
      starts[name].push(await oneStart({ ...kind, env }));
    }
  }
  console.log(`Exec to the first frame with the page's text, ${runs} interleaved starts each (load ${os.loadavg().map((v) => v.toFixed(1)).join(' ')}):`);
  const medians = {};
  for (const [name, kind] of Object.entries(kinds)) {
    console.log(`  ${kind.label}: window mapped ${figures(starts[name].map((s) => s.mapped))}; first text ${figures(starts[name].map((s) => s.text))}`);
    medians[name] = median(starts[name].map((s) => s.text).filter((v) => v !== null));
  }
  const settle = starts.large.map((s) => (s.results === null || s.text === null ? null : s.results - s.text));
  console.log(`  Quillsum, one 10,000-line tab: the first result on screen after the first text ${figures(settle)}`);
  for (const name of ['empty', 'large']) {
    console.log(`  ${kinds[name].label} over the bare window: ${(((medians[name] - medians.bare) * 100) / medians.bare).toFixed(1)} %`);
  }
  const memory = {};
  for (const [name, kind] of Object.entries(kinds)) memory[name] = memoryLine(kind.label, starts[name]);
  console.log(`  Quillsum, empty session over the bare window in memory: ${(((memory.empty - memory.bare) * 100) / memory.bare).toFixed(1)} %`);
  await breakdown(empty.data, scratch, { text: empty.number });
} finally {
  try {
    fs.rmSync(scratch, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  } catch (error) {
    console.error(`left behind: ${error.message}`);
  }
}
