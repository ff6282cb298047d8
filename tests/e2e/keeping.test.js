// The real program keeps what the user wrote: a byte-order mark is dropped,
// a file that is not plain UTF-8 is told and asks before it is overwritten, a
// read-only file is refused, a second start leaves the first one's session
// whole, and a damaged stored session is kept aside with its readable tabs.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { chooseFile, dismissMessage, pause, pressKeys, windowGone, windowTitled } from './desktop.js';
import { invokeInPage, pageShows, programUnderTest, restartPageOn, runToEnd, startShowing, waitFor } from './driver.js';
import { becomes, editorText, tabsShown } from './pageProbes.js';

const { binary, skip } = programUnderTest();

const sessionKey = 'quillsum.appSession.v1';
const unreadableKey = 'quillsum.appSession.v1.unreadable';
const warningTitle = 'Not a plain UTF-8 text file';

const replaceEditorText = (driver, text) =>
  driver.executeScript(
    `const view = document.querySelector('.cm-content').cmTile.root.view;
     view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: arguments[0] } });`,
    text,
  );

const pressPageKey = (driver, key, shiftKey = false) =>
  driver.executeScript(
    `window.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0], ctrlKey: true, shiftKey: arguments[1], bubbles: true, cancelable: true }));`,
    key,
    shiftKey,
  );

const stored = (driver, key) => driver.executeScript('return localStorage.getItem(arguments[0]);', key);

const cells = (driver) =>
  driver.executeScript(`
    const gutter = document.querySelector('.cm-notebook-result-gutter');
    return [...gutter.querySelectorAll(':scope > .cm-gutterElement')]
      .filter((row) => row.style.visibility !== 'hidden')
      .map((row) => row.querySelector('.cm-notebookResultGutterCell')?.textContent ?? '');`);

async function activeTitleBecomes(driver, title) {
  await becomes(async () => (await tabsShown(driver)).find((tab) => tab.active)?.title, title, 'the active tab');
}

async function openThroughDialog(driver, file) {
  await pressPageKey(driver, 'o');
  await chooseFile('Open notebook', file);
  await activeTitleBecomes(driver, path.basename(file));
}

describe('the Quillsum program keeps what the user wrote', { skip }, () => {
  const folder = path.join(os.homedir(), 'keeping');
  let program;
  let driver;

  const start = async () => {
    program = await startShowing(binary, pageShows.tabBar);
    driver = program.driver;
  };

  before(async () => {
    fs.mkdirSync(folder, { recursive: true });
    await start();
  });
  after(async () => program && program.stop());

  test('a file with a byte-order mark opens without it, its results right, and saves without it', async () => {
    const file = path.join(folder, 'bom.qsum');
    fs.writeFileSync(file, Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from('rent = 1200\nrent * 2\n')]));
    await openThroughDialog(driver, file);
    assert.equal(await editorText(driver), 'rent = 1200\nrent * 2\n');
    await becomes(() => cells(driver), ['1200', '2400', ''], 'the result column');
    assert.equal(await windowTitled(warningTitle, 1000), undefined, 'no warning for a byte-order mark');
    await replaceEditorText(driver, 'rent = 1300\nrent * 2\n');
    await pressPageKey(driver, 's');
    await waitFor(() => fs.readFileSync(file, 'utf8') === 'rent = 1300\nrent * 2\n', 10000);
    assert.deepEqual(fs.readFileSync(file), Buffer.from('rent = 1300\nrent * 2\n'));
  });

  test('a Latin-1 file opens with a warning, and a save over it asks first', async () => {
    const file = path.join(folder, 'latin1.qsum');
    const original = Buffer.from([0x63, 0x61, 0x66, 0xe9, 0x20, 0x3d, 0x20, 0x33, 0x0a]);
    fs.writeFileSync(file, original);
    await pressPageKey(driver, 'o');
    await chooseFile('Open notebook', file);
    await dismissMessage(warningTitle);
    await activeTitleBecomes(driver, 'latin1.qsum');
    assert.equal(await editorText(driver), 'caf\uFFFD = 3\n');
    assert.equal(JSON.parse(await stored(driver, sessionKey)).tabs.at(-1).confirmOverwrite, true, 'the mark is stored');

    // Declined: the original bytes stay.
    await pressPageKey(driver, 's');
    const question = await windowTitled('Overwrite file?');
    assert.ok(question, 'a save over the file asks first');
    await pause(200);
    pressKeys(question, 'Escape');
    assert.ok(await windowGone('Overwrite file?'));
    await pause(500);
    assert.deepEqual(fs.readFileSync(file), original);

    // Confirmed: the text as shown is written, and the next save asks nothing.
    await pressPageKey(driver, 's');
    const again = await windowTitled('Overwrite file?');
    await pause(200);
    // Return alone would cancel: Overwrite is chosen on purpose.
    pressKeys(again, 'Tab', 'Return');
    await waitFor(() => fs.readFileSync(file, 'utf8') === 'caf\uFFFD = 3\n', 10000);
    await becomes(
      async () => JSON.parse(await stored(driver, sessionKey)).tabs.at(-1).confirmOverwrite,
      undefined,
      'the mark once the file holds the text',
    );
    await replaceEditorText(driver, 'caf = 4\n');
    await pressPageKey(driver, 's');
    await waitFor(() => fs.readFileSync(file, 'utf8') === 'caf = 4\n', 10000);
    assert.equal(await windowTitled('Overwrite file?', 500), undefined);
  });

  test('a binary file with NUL bytes gets the same warning', async () => {
    const file = path.join(folder, 'binary.qsum');
    fs.writeFileSync(file, Buffer.from([0x61, 0x00, 0x01, 0x62, 0x0a]));
    await pressPageKey(driver, 'o');
    await chooseFile('Open notebook', file);
    await dismissMessage(warningTitle);
    await activeTitleBecomes(driver, 'binary.qsum');
  });

  test('a read-only file is refused with "Save failed" and left as it was', async () => {
    const file = path.join(folder, 'kept.qsum');
    fs.writeFileSync(file, 'rent = 1200\n');
    fs.chmodSync(file, 0o444);
    await openThroughDialog(driver, file);
    await replaceEditorText(driver, 'rent = 9999\n');
    await pressPageKey(driver, 's');
    await dismissMessage('Save failed');
    assert.equal(fs.readFileSync(file, 'utf8'), 'rent = 1200\n');
    assert.equal(fs.statSync(file).mode & 0o777, 0o444);
    assert.deepEqual(fs.readdirSync(folder).filter((name) => name.startsWith('.')), [], 'no temporary left');
    const active = (await tabsShown(driver)).find((tab) => tab.active);
    assert.deepEqual(active, { title: 'kept.qsum', active: true, dirty: true }, 'the tab keeps its text, unsaved');
  });

  test('a second start with the same home brings the first forward, ends, and leaves its session whole', async () => {
    await replaceEditorText(driver, 'first = 1\n');
    await waitFor(async () => JSON.parse(await stored(driver, sessionKey)).tabs.some((t) => t.content === 'first = 1\n'));
    const before = await stored(driver, sessionKey);
    const { code, errors } = await runToEnd(binary, { ...process.env });
    assert.equal(code, 0, errors);
    assert.match(errors, /already running with the data folder .*: its window was brought to the front/);
    assert.equal(await stored(driver, sessionKey), before, 'the first one’s session is untouched');
    await replaceEditorText(driver, 'first = 2\n');
    await waitFor(async () => JSON.parse(await stored(driver, sessionKey)).tabs.some((t) => t.content === 'first = 2\n'));
  });

  const restartOn = async (damaged) =>
    assert.ok(await restartPageOn(driver, sessionKey, damaged), 'the page started again');

  // The copies of damaged sessions in the home folder, by name, with what each holds.
  const keptCopies = () =>
    Object.fromEntries(
      fs
        .readdirSync(os.homedir())
        .filter((name) => /^Quillsum unreadable session .*\.json$/.test(name))
        .map((name) => [name, fs.readFileSync(path.join(os.homedir(), name), 'utf8')]),
    );

  test('a damaged stored session is kept aside, and readable tabs survive a missing active tab', async () => {
    const whole = JSON.parse(await stored(driver, sessionKey));
    const cut = JSON.stringify(whole).slice(0, -10);
    const copiesBefore = Object.keys(keptCopies());
    await restartOn(cut);
    await becomes(() => tabsShown(driver), [{ title: 'Untitled', active: true, dirty: false }], 'a fresh session');
    await dismissMessage('Session not restored');
    // Kept as a file; its copy in the page storage, which took that much room from every later session, is gone then.
    const copies = keptCopies();
    const made = Object.keys(copies).filter((name) => !copiesBefore.includes(name));
    assert.equal(made.length, 1, `one copy made: ${JSON.stringify(Object.keys(copies))}`);
    assert.equal(copies[made[0]], cut, 'the text kept aside');
    await becomes(() => stored(driver, unreadableKey), null, 'the storage copy, once the file holds the text');

    const tabs = [
      { id: 'a', title: 'rent', content: 'rent = 1200\n', baseline: '' },
      { id: 'b', title: 'food', content: 'food = 300\n', baseline: '' },
    ];
    await restartOn(JSON.stringify({ tabs, closedTabs: [] }));
    await becomes(
      () => tabsShown(driver),
      [
        { title: 'rent', active: true, dirty: true },
        { title: 'food', active: false, dirty: true },
      ],
      'the readable tabs',
    );
    assert.equal(await editorText(driver), 'rent = 1200\n');
    assert.deepEqual(Object.keys(keptCopies()), Object.keys(copies), 'a session only missing its active tab is not damage');
    assert.equal(await stored(driver, unreadableKey), null);
    assert.equal(JSON.parse(await stored(driver, sessionKey)).activeTabId, 'a');
  });

  // Whether a running program holds the data folder: it answers there that it came forward.
  function answersAt(socket) {
    return new Promise((resolve) => {
      let answer = '';
      const client = net.createConnection(socket);
      client.on('data', (chunk) => {
        answer += chunk;
      });
      client.on('close', () => resolve(answer === 'presented\n'));
      client.on('error', () => resolve(false));
    });
  }

  test('a restart is no second start: the new process takes the data folder once the old one has ended', async () => {
    const data = path.join(process.env.XDG_DATA_HOME, 'marrowfidget.quillsum.zenvel');
    const lock = path.join(data, 'instance.lock');
    const holders = () => {
      try {
        return execFileSync('fuser', [lock], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim().split(/\s+/).map(Number);
      } catch {
        return [];
      }
    };
    const [old] = holders();
    assert.ok(old > 0, 'the running program holds the lock');
    const ended = program;
    program = undefined;
    // The process may end before the driver hears the call's answer.
    await invokeInPage(driver, 'plugin:process|restart', {}).catch(() => {});
    const next = await waitFor(() => {
      const now = holders();
      return now.length === 1 && now[0] !== old ? now[0] : null;
    }, 30000);
    assert.ok(next, `a new process holds the data folder: ${JSON.stringify(holders())}`);
    try {
      assert.ok(await waitFor(() => answersAt(path.join(data, 'instance.socket')), 30000), 'and its window answers');
    } finally {
      process.kill(next, 'SIGTERM');
      await ended.stop().catch(() => {});
    }
  });
});
