// The real program end to end: its window, its page and its capability.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { invokeInPage, pageShows, processesOf, programUnderTest, startProgram, startShowing, topLevelWindows, waitFor, windowIconSizes } from './driver.js';

const { binary, skip } = programUnderTest();

describe('the Quillsum program', { skip }, () => {
  let program;
  let driver;

  before(async () => {
    program = await startShowing(binary, pageShows.loaded);
    driver = program.driver;
  });
  after(async () => program && program.stop());

  test('starts with the window "main", titled "Quillsum", 1100 × 720, showing its page', async () => {
    const window = await waitFor(() => topLevelWindows().find((w) => w.name === 'Quillsum'));
    assert.ok(window, 'a top-level window titled "Quillsum": ' + JSON.stringify(topLevelWindows()));
    assert.deepEqual([window.width, window.height], [1100, 720]);
    assert.deepEqual(windowIconSizes(window.id), ['32x32'], 'the default window icon');
    assert.equal(await driver.getCurrentUrl(), 'zenvel://localhost/index.html');
    assert.equal(await driver.executeScript('return window.isZenvel'), true);
  });

  test('evaluate_notebook round-trips from the page through the capability', async () => {
    const reply = await invokeInPage(driver, 'evaluate_notebook', { document: '5kg in lb\n10% of 50' });
    assert.ok(reply.ok, JSON.stringify(reply));
    assert.equal(reply.ok.lines.length, 2);
    assert.equal(reply.ok.lines[1].resultText, '5');
  });

  test('commands outside the capability are refused', async () => {
    for (const cmd of ['plugin:window|set_title', 'plugin:fs|size', 'not_a_command_of_ours']) {
      const refused = await invokeInPage(driver, cmd, {});
      assert.equal(typeof refused.err, 'string', cmd);
      assert.ok(refused.err.includes(cmd), `${cmd}: ${refused.err}`);
    }
  });

  test('files are read and written inside the home folder and refused outside it', async () => {
    const home = os.homedir();
    assert.ok(path.relative(home, os.tmpdir()).startsWith('..'), 'the temporary folder must lie outside the home folder');
    const inside = path.join(home, 'notes', 'e2e.qsum');
    fs.mkdirSync(path.dirname(inside), { recursive: true });
    const written = await invokeInPage(driver, 'plugin:fs|write_text_file', { path: inside, contents: '1+1\n€' });
    assert.ok(!('err' in written), JSON.stringify(written));
    assert.equal(fs.readFileSync(inside, 'utf8'), '1+1\n€');
    assert.deepEqual(await invokeInPage(driver, 'plugin:fs|read_text_file', { path: inside }), { ok: '1+1\n€' });

    const outside = fs.mkdtempSync(path.join(os.tmpdir(), 'quillsum-outside-'));
    const secret = path.join(outside, 'secret.txt');
    fs.writeFileSync(secret, 'not for the page');
    const read = await invokeInPage(driver, 'plugin:fs|read_text_file', { path: secret });
    assert.ok('err' in read, 'reading outside the home folder must fail: ' + JSON.stringify(read));
    const escape = await invokeInPage(driver, 'plugin:fs|write_text_file', {
      path: path.join(home, '..', '..', path.basename(outside), 'planted.txt'),
      contents: 'x',
    });
    assert.ok('err' in escape, 'writing outside through .. must fail');
    assert.ok(!fs.existsSync(path.join(outside, 'planted.txt')));
    fs.rmSync(outside, { recursive: true, force: true });
  });

  test('a FIFO, a folder and a path holding a NUL are refused at once, and the service goes on', async () => {
    const home = os.homedir();
    const notes = path.join(home, 'notes');
    fs.mkdirSync(notes, { recursive: true });
    const fifo = path.join(home, 'fifo');
    fs.rmSync(fifo, { force: true });
    execFileSync('mkfifo', [fifo]);
    const ok = path.join(notes, 'ok.qsum');
    fs.writeFileSync(ok, 'rent = 1200\n');
    // More reads of the FIFO than the service has workers.
    for (let i = 0; i < 6; i++) {
      const read = await invokeInPage(driver, 'plugin:fs|read_text_file', { path: fifo });
      assert.match(read.err.message, /not a regular file/);
      assert.equal(read.err.kind, 'not_a_file');
    }
    const folder = (await invokeInPage(driver, 'plugin:fs|read_text_file', { path: notes })).err;
    assert.match(folder.message, /directory/i);
    assert.equal(folder.kind, 'not_a_file');
    const cut = await invokeInPage(driver, 'plugin:fs|write_text_file', { path: ok + '\u0000.bak', contents: 'x' });
    assert.match(cut.err.message, /NUL/);
    const out = await invokeInPage(driver, 'plugin:fs|read_text_file', { path: ok + '\u0000/../../../etc/passwd' });
    assert.match(out.err.message, /NUL/);
    assert.equal(fs.readFileSync(ok, 'utf8'), 'rent = 1200\n');
    assert.deepEqual(await invokeInPage(driver, 'plugin:fs|read_text_file', { path: ok }), { ok: 'rent = 1200\n' });
    assert.deepEqual(fs.readdirSync(notes).filter((name) => name.endsWith('.tmp')), []);
    fs.rmSync(fifo, { force: true });
  });

  test('text holding a lone surrogate is evaluated and saved, the surrogate as U+FFFD', async () => {
    const file = path.join(os.homedir(), 'notes', 'surrogate.qsum');
    fs.mkdirSync(path.dirname(file), { recursive: true });
    // Made in the page, so that nothing on the way there mends it first.
    const answers = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const lone = 'note ' + String.fromCharCode(0xd800);
       const settle = (promise) => promise.then((ok) => ({ ok }), (err) => ({ err }));
       const { invoke } = window.__ZENVEL_INTERNALS__;
       Promise.all([
         settle(invoke('evaluate_notebook', { document: '2 * 3 // ' + lone })),
         settle(invoke('plugin:fs|write_text_file', { path: arguments[0], contents: lone })),
       ]).then(done);`,
      file,
    );
    const [evaluated, saved] = answers;
    assert.ok(evaluated.ok, JSON.stringify(evaluated));
    assert.equal(evaluated.ok.lines[0].resultText, '6');
    assert.ok(!('err' in saved), JSON.stringify(saved));
    assert.equal(fs.readFileSync(file, 'utf8'), 'note \ufffd');
  });

  test('local storage lives in the data folder and outlives the process', async () => {
    await driver.executeScript('localStorage.setItem("quillsum.e2eProbe.v1", "kept")');
    await program.stop();
    program = undefined;
    const dataHome = process.env.XDG_DATA_HOME || path.join(os.homedir(), '.local', 'share');
    const folder = path.join(dataHome, 'marrowfidget.quillsum.zenvel');
    assert.ok(fs.existsSync(folder), folder);
    assert.ok(fs.readdirSync(folder, { recursive: true }).some((name) => /localstorage/i.test(String(name))),
      'local storage files in ' + folder);
    program = await startProgram(binary);
    driver = program.driver;
    assert.equal(await driver.executeScript('return localStorage.getItem("quillsum.e2eProbe.v1")'), 'kept');
  });

  test('closing the last window ends the process', async () => {
    const before = processesOf(binary);
    assert.ok(before.length >= 1, 'the program is running');
    await driver.close();
    const gone = await waitFor(() => processesOf(binary).length === 0, 10000);
    assert.ok(gone, 'still running: ' + processesOf(binary).join(' '));
  });
});
