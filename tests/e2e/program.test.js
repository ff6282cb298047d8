// The real program end to end: its window, its page and its capability.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { invokeInPage, startProgram, topLevelWindows, waitFor, windowIconSizes } from './driver.js';

const binary = process.env.QUILLSUM_PROGRAM;
const skip = !binary ? 'QUILLSUM_PROGRAM is not set' : !fs.existsSync(binary) ? `${binary} is not built` : false;

describe('the Quillsum program', { skip }, () => {
  let program;
  let driver;

  before(async () => {
    program = await startProgram(binary);
    driver = program.driver;
    await waitFor(() => driver.executeScript('return document.readyState === "complete"'));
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
    const before = programProcesses();
    assert.ok(before.length >= 1, 'the program is running');
    await driver.close();
    const gone = await waitFor(() => programProcesses().length === 0, 10000);
    assert.ok(gone, 'still running: ' + programProcesses().join(' '));
  });
});

// Processes whose executable is the program under test.
function programProcesses() {
  const target = fs.realpathSync(binary);
  return fs.readdirSync('/proc').filter((pid) => {
    if (!/^\d+$/.test(pid)) return false;
    try {
      return fs.readlinkSync(`/proc/${pid}/exe`) === target;
    } catch {
      return false;
    }
  });
}
