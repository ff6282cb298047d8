// One program per data folder: a second start while the first one's main loop is held by a long
// evaluation waits for it, sees its window brought forward and ends, instead of calling a running
// program one that does not answer; and a data folder too deep for a socket path has its socket
// in the runtime folder, private to the user like the one beside the lock.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pageShows, programUnderTest, runToEnd, startProgram, startShowing, waitFor } from './driver.js';

const { binary, skip } = programUnderTest();

// How long the first program's main loop is to be held; the second start's patience is 10 s.
const busyMs = 25000;
const sampleLines = 50000;
// The most lines whose compact reply stays within the page reply's bound (32 MiB).
const maxLines = 2000000;

// Evaluates a notebook of lineCount lines in the page, straight through invoke (the evaluation
// runs on the main loop), after a moment, so that this script's own answer is not held up by it.
// Records in the page when the call left and when its answer came back, in epoch milliseconds.
const evaluateSoon = `
  const [lineCount, tag] = arguments;
  const lines = [];
  for (let i = 0; i < lineCount; i += 1) lines.push(i % 3 ? 'v' + (i % 10) + ' = ' + i + ' * 1.5 + 2' : 'v' + (i % 10) + ' * 2 + ' + (i % 97) + ' # note');
  const document = lines.join('\\n');
  const now = () => performance.timeOrigin + performance.now();
  window[tag] = {};
  setTimeout(() => {
    window[tag].sent = now();
    window.__ZENVEL_INTERNALS__.invoke('evaluate_notebook', { document, compactReply: true }).then(
      () => { window[tag].answered = now(); },
      (error) => { window[tag].answered = now(); window[tag].error = String(error); },
    );
  }, 300);`;

// Asks the holder to come forward, as a later start does: gives the time it answered, or none
// when it has not within ms (the connection is then kept, and its answer awaited in `later`).
function ask(socket, ms) {
  return new Promise((resolve) => {
    const client = net.createConnection(socket);
    let answer = '';
    let settled = false;
    const later = new Promise((resolveLater) => {
      client.on('data', (chunk) => {
        answer += chunk;
      });
      client.on('close', () => resolveLater(answer === 'presented\n' ? Date.now() : null));
      client.on('error', () => resolveLater(null));
    });
    later.then((at) => {
      if (!settled) resolve({ at });
      settled = true;
    });
    setTimeout(() => {
      if (!settled) resolve({ at: null, later });
      settled = true;
    }, ms);
  });
}

const evaluation = (driver, tag) => driver.executeScript('return window[arguments[0]];', tag);

async function evaluated(driver, tag, timeoutMs) {
  const seen = await waitFor(async () => (await evaluation(driver, tag))?.answered !== undefined, timeoutMs);
  assert.ok(seen, `the evaluation ${tag} answered`);
  const figures = await evaluation(driver, tag);
  assert.equal(figures.error, undefined, figures.error);
  return figures;
}

describe('a second start while the first program is busy', { skip }, () => {
  let program;
  let driver;

  before(async () => {
    program = await startShowing(binary, pageShows.loaded);
    driver = program.driver;
    await driver.manage().setTimeouts({ script: 120000 });
  });
  after(async () => program && program.stop());

  test('waits through a long evaluation, then sees the window brought forward and ends', async (t) => {
    // This build's pace, so that the real evaluation holds the main loop long enough.
    await driver.executeScript(evaluateSoon, sampleLines, 'sample');
    const sample = await evaluated(driver, 'sample', 60000);
    const perLine = (sample.answered - sample.sent) / sampleLines;
    const lineCount = Math.ceil(busyMs / perLine);
    if (lineCount > maxLines) {
      t.skip(`this build evaluates ${maxLines} lines in less than ${busyMs} ms: no notebook within the reply's bound holds its main loop long enough`);
      return;
    }

    const socket = path.join(process.env.XDG_DATA_HOME, 'marrowfidget.quillsum.zenvel', 'instance.socket');
    assert.ok((await ask(socket, 5000)).at, 'the idle program answers at its socket');
    await driver.executeScript(evaluateSoon, lineCount, 'long');
    // The call takes a while to reach the main loop: the second start begins once the program
    // no longer answers at its socket. That one unanswered call stays queued, as a witness of
    // when the main loop answers again.
    let witness;
    const deadline = Date.now() + 60000;
    while (!witness && Date.now() < deadline) {
      const asked = await ask(socket, 700);
      if (!asked.at) witness = asked.later;
    }
    assert.ok(witness, 'the main loop got busy with the evaluation');
    const started = Date.now();
    const { code, errors } = await runToEnd(binary, { ...process.env });
    const ended = Date.now();
    const answeredAgain = await witness;
    await evaluated(driver, 'long', 120000);

    assert.ok(answeredAgain, 'the first program answers again after the evaluation');
    assert.ok(
      answeredAgain - started >= 10000,
      `the main loop was held ${answeredAgain - started} ms after the second start began, less than ` +
        `its 10 s of patience (${lineCount} lines): the test shows nothing`,
    );
    assert.equal(await driver.executeScript('return document.readyState'), 'complete', 'the first one still runs');
    assert.equal(code, 0, errors);
    assert.doesNotMatch(errors, /does not answer|cannot start/);
    assert.match(errors, /already running with the data folder .*: its window was brought to the front/);
    assert.ok(ended >= answeredAgain - 500, `the second start ended ${answeredAgain - ended} ms before the main loop answered`);
    assert.match(errors, /is busy; waiting for it to bring its window forward/);
  });
});

describe('a data folder whose socket path would be too long for a socket', { skip }, () => {
  test('listens in the runtime folder, private, where a second start finds it', async () => {
    const data = path.join(process.env.XDG_DATA_HOME, 'deep-'.repeat(24));
    const runtime = fs.mkdtempSync(path.join(os.tmpdir(), 'quillsum-runtime-'));
    const env = { ...process.env, XDG_DATA_HOME: data, XDG_RUNTIME_DIR: runtime };
    const program = await startProgram(binary, [], { env });
    try {
      const folder = path.join(data, 'marrowfidget.quillsum.zenvel');
      assert.ok(fs.existsSync(path.join(folder, 'instance.lock')), 'the program holds the deep data folder');
      const [own] = fs.readdirSync(runtime);
      assert.match(own ?? '', /^zenvel-[0-9a-f]{16}$/);
      const socket = path.join(runtime, own, 'instance.socket');
      assert.ok(fs.statSync(socket).isSocket());
      assert.equal(fs.statSync(socket).mode & 0o777, 0o600);
      assert.equal(fs.statSync(path.join(runtime, own)).mode & 0o777, 0o700);
      assert.equal(fs.statSync(folder).mode & 0o777, 0o700);

      const { code, errors } = await runToEnd(binary, env);
      assert.equal(code, 0, errors);
      assert.match(errors, /already running with the data folder .*: its window was brought to the front/);
    } finally {
      await program.stop();
      fs.rmSync(runtime, { recursive: true, force: true });
    }
  });
});

describe('a data folder too deep for a socket, and no runtime folder', { skip }, () => {
  test('a second start says at once on stderr that it cannot reach the first and why, and fails', async () => {
    const data = path.join(process.env.XDG_DATA_HOME, 'unreachable-'.repeat(10));
    const env = { ...process.env, XDG_DATA_HOME: data };
    delete env.XDG_RUNTIME_DIR;
    const program = await startProgram(binary, [], { env });
    let second;
    try {
      second = spawn(binary, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
      let errors = '';
      second.stderr.on('data', (chunk) => {
        errors += chunk;
      });
      const exited = new Promise((resolve) => second.on('exit', resolve));
      // Said before its dialog is answered: a start from a terminal is not left waiting.
      const told = await waitFor(() => /cannot start: .*has no socket to be asked to bring its window forward/.test(errors), 15000);
      assert.ok(told, `the reason is on stderr while the dialog is up: ${JSON.stringify(errors)}`);
      const dialog = await waitFor(() => {
        try {
          return execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(second.pid)], { encoding: 'utf8' }).split('\n')[0];
        } catch {
          return null;
        }
      }, 15000);
      assert.ok(dialog, 'and in a dialog, for a start from a launcher');
      execFileSync('xdotool', ['windowfocus', '--sync', dialog, 'key', 'Escape']);
      assert.notEqual(await exited, 0, errors);
    } finally {
      // One still waiting for its dialog to be answered does not outlive the test.
      if (second && second.exitCode === null) second.kill('SIGKILL');
      await program.stop();
    }
  });
});
