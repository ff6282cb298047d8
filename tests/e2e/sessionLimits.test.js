// The real program keeps the session through the page storage's limit: a
// notebook larger than half the storage, opened and closed, leaves the other
// tabs' latest text stored; one too large to store is named at once, and
// closing it stores everything again; a damaged stored session too large for a
// second copy in the storage is kept as a file, and the user is told once where.
// Every key is pressed at the X server (xdotool).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { chooseFile, dismissMessage, pause, pressKeys, typeText, windowTitled } from './desktop.js';
import { pageShows, programUnderTest, restartPageOn, startShowing, topLevelWindows, waitFor } from './driver.js';
import { editorText } from './pageProbes.js';

const { binary, skip } = programUnderTest();

const sessionKey = 'quillsum.appSession.v1';
const notStored = 'Session not stored';
const notRestored = 'Session not restored';

// A notebook of comment lines, `characters` long; `letter` fills the lines.
function notebookOf(characters, letter = 'a') {
  const line = `# ${letter.repeat(97)}\n`;
  const lines = Math.floor(characters / line.length);
  return line.repeat(lines) + letter.repeat(characters - lines * line.length);
}

const tabTitles = (driver) =>
  driver.executeScript(`return [...document.querySelectorAll('.tabBarTabTitle')].map((title) => title.textContent);`);

const storedSession = (driver) =>
  driver.executeScript('return JSON.parse(localStorage.getItem(arguments[0]) ?? "null");', sessionKey);

const messageShown = (title) => topLevelWindows().some((w) => w.name === title && w.width > 1);

describe('the Quillsum program keeps the session through the storage limit', { skip }, () => {
  const folder = path.join(os.homedir(), 'limits');
  let program;
  let driver;

  const start = async () => {
    program = await startShowing(binary, pageShows.editor);
    driver = program.driver;
  };
  const restart = async () => {
    await program.stop();
    program = undefined;
    await start();
  };
  const mainWindow = async () => {
    const found = await windowTitled('Quillsum');
    assert.ok(found, 'the main window');
    return found;
  };
  const typeInto = async (text) => {
    const before = await editorText(driver);
    const main = await mainWindow();
    pressKeys(main, 'ctrl+End');
    text.split('\n').forEach((line, index) => {
      if (index > 0) pressKeys(main, 'Return');
      if (line !== '') typeText(main, line);
    });
    const reached = await waitFor(async () => (await editorText(driver)) === before + text, 10000);
    assert.ok(reached, `the keys reached the text: ${JSON.stringify((await editorText(driver)).slice(0, 200))}, expected ${JSON.stringify(before + text)}`);
  };
  const openWithKeys = async (file) => {
    pressKeys(await mainWindow(), 'ctrl+o');
    await chooseFile('Open notebook', file);
    const name = path.basename(file);
    assert.ok(await waitFor(async () => (await tabTitles(driver)).includes(name), 20000), `${name} opened`);
  };
  const closeActiveWithKeys = async (title) => {
    pressKeys(await mainWindow(), 'ctrl+w');
    assert.ok(await waitFor(async () => !(await tabTitles(driver)).includes(title), 10000), `${title} closed`);
  };
  const storedBecomes = async (check, what) => {
    const seen = await waitFor(async () => check(await storedSession(driver)), 10000);
    assert.ok(seen, `${what}: ${JSON.stringify(await storedSession(driver))?.slice(0, 300)}`);
  };

  before(async () => {
    fs.mkdirSync(folder, { recursive: true });
    await start();
  });
  after(async () => program && program.stop());

  test('a 3,000,000-character notebook opened and closed: the small tab’s latest text survives a restart', async () => {
    const file = path.join(folder, 'big.qsum');
    const big = notebookOf(3_000_000);
    fs.writeFileSync(file, big);

    await typeInto('small = 1');
    await openWithKeys(file);
    await closeActiveWithKeys('big.qsum');
    assert.equal(await editorText(driver), 'small = 1');
    await typeInto('\nsmall * 2');
    await storedBecomes(
      (session) => session?.tabs.length === 1 && session.tabs[0].content === 'small = 1\nsmall * 2',
      'the stored session',
    );
    assert.equal(messageShown(notStored), false, 'nothing was left out, so nothing is told');

    await restart();
    assert.deepEqual(await tabTitles(driver), ['small = 1']);
    assert.equal(await editorText(driver), 'small = 1\nsmall * 2');
    // The closed notebook comes back whole too.
    pressKeys(await mainWindow(), 'ctrl+shift+t');
    assert.ok(await waitFor(async () => (await editorText(driver)) === big, 20000), 'the closed notebook reopened whole');
    await closeActiveWithKeys('big.qsum');
  });

  test('a notebook too large to store is named at once; once closed, every later change is stored again', async () => {
    // Characters beyond Latin-1 count twice: 3,000,000 of them are over the storage's quota alone.
    const file = path.join(folder, 'euros.qsum');
    fs.writeFileSync(file, notebookOf(3_000_000, '€'));
    const before = await editorText(driver);

    await openWithKeys(file);
    await dismissMessage(notStored);
    await storedBecomes(
      (session) => session?.tabs.map((tab) => tab.title).join() === 'small = 1' && session.tabs[0].content === before,
      'the other tab is still stored',
    );
    // Clicking a tab is what a user would do; only the keys typed afterwards go through the X server.
    await (await driver.findElements({ css: '.tabBarTab' }))[0].click();
    await typeInto('\nsmall * 3');
    await storedBecomes((session) => session?.tabs[0].content === `${before}\nsmall * 3`, 'a change while the large tab is open');
    await pause(500);
    assert.equal(messageShown(notStored), false, 'the same tab is not told again');

    await (await driver.findElements({ css: '.tabBarTab' }))[1].click();
    await closeActiveWithKeys('euros.qsum');
    await typeInto('\nsmall * 4');
    const latest = `${before}\nsmall * 3\nsmall * 4`;
    await storedBecomes((session) => session?.tabs[0].content === latest, 'the change after the close');

    await restart();
    assert.equal(await editorText(driver), latest);
  });

  const restartOn = async (damaged) =>
    assert.ok(await restartPageOn(driver, sessionKey, damaged), 'the page started again');

  const keptFiles = () => fs.readdirSync(os.homedir()).filter((name) => /^Quillsum unreadable session .*\.json$/.test(name));

  test('a damaged session of 2,700,000 characters is kept as a file, and the user is told once', async () => {
    const whole = JSON.stringify({
      tabs: [
        { id: 'a', title: 'rent', content: 'rent = 1200\n', baseline: '' },
        { id: 'b', title: 'long', content: notebookOf(2_700_000), baseline: '' },
      ],
      activeTabId: 'a',
      closedTabs: [],
    });
    const damaged = whole.slice(0, -100);
    const before = keptFiles();
    const made = () => keptFiles().filter((name) => !before.includes(name));
    await restartOn(damaged);

    const message = await windowTitled(notRestored, 20000);
    assert.ok(message, 'the user is told that the stored tabs could not be restored');
    const [kept] = await waitFor(() => (made().length > 0 ? made() : null), 10000);
    assert.equal(fs.readFileSync(path.join(os.homedir(), kept), 'utf8'), damaged, 'the copy is the stored text as it was');
    await dismissMessage(notRestored);

    // The session is stored again from now on, and the copy is not made again.
    await typeInto('fresh = 1');
    await storedBecomes((session) => session?.tabs[0].content === 'fresh = 1', 'the new session');
    await restart();
    assert.equal(await editorText(driver), 'fresh = 1');
    await pause(1000);
    assert.equal(messageShown(notRestored), false, 'told once');
    assert.equal(made().length, 1);
  });
});
