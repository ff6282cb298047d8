// The real program with tabs and notebook files: open, save and save as through
// the native dialogs, failures with their message titles, and the session across a restart.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { isDeepStrictEqual } from 'node:util';
import { chooseFile, cancelDialog, dismissMessage, pause, pressGrabbedKeys, windowTitled } from './desktop.js';
import { pageShows, programUnderTest, startShowing, waitFor } from './driver.js';

const { binary, skip } = programUnderTest();

// What the page shows of its tabs.
function tabsShown(driver) {
  return driver.executeScript(`
    return [...document.querySelectorAll('.tabBarTab')].map((tab) => ({
      title: tab.querySelector('.tabBarTabTitle').textContent,
      active: tab.getAttribute('aria-selected') === 'true',
      dirty: tab.classList.contains('tabBarTab--dirty'),
    }));`);
}

function editorText(driver) {
  return driver.executeScript(`return document.querySelector('.cm-content').cmTile.root.view.state.doc.toString();`);
}

function replaceEditorText(driver, text) {
  return driver.executeScript(
    `const view = document.querySelector('.cm-content').cmTile.root.view;
     view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: arguments[0] } });`,
    text,
  );
}

// The page's own keys, as the window's key-down listener sees them.
function pressPageKey(driver, key, shiftKey = false) {
  return driver.executeScript(
    `window.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0], ctrlKey: true, shiftKey: arguments[1], bubbles: true, cancelable: true }));`,
    key,
    shiftKey,
  );
}

function clickTab(driver, title) {
  return driver.executeScript(
    `[...document.querySelectorAll('.tabBarTab')].find((tab) => tab.querySelector('.tabBarTabTitle').textContent === arguments[0]).click();`,
    title,
  );
}

function storedSession(driver) {
  return driver.executeScript(`return JSON.parse(localStorage.getItem('quillsum.appSession.v1'));`);
}

function recentFiles(driver) {
  return driver.executeScript(`return JSON.parse(localStorage.getItem('quillsum.recentFiles.v1'));`);
}

async function tabsBecome(driver, expected) {
  const shown = await waitFor(async () => {
    const tabs = await tabsShown(driver);
    return isDeepStrictEqual(tabs, expected) ? tabs : null;
  });
  assert.deepEqual(shown ?? (await tabsShown(driver)), expected);
}

describe('notebooks in the Quillsum program', { skip }, () => {
  const home = os.homedir();
  const folder = path.join(home, 'notebooks');
  let program;
  let driver;

  const start = async () => {
    program = await startShowing(binary, pageShows.tabBar);
    driver = program.driver;
  };

  // A data folder of its own, so that the sessions written here reach no other test file's program.
  const dataHome = process.env.XDG_DATA_HOME;
  const ownData = fs.mkdtempSync(path.join(os.tmpdir(), 'quillsum-notebooks-data-'));

  before(async () => {
    fs.mkdirSync(folder, { recursive: true });
    process.env.XDG_DATA_HOME = ownData;
    await start();
  });
  after(async () => {
    if (program) await program.stop();
    process.env.XDG_DATA_HOME = dataHome;
    fs.rmSync(ownData, { recursive: true, force: true });
  });

  test('opens a notebook file into a new tab through the open dialog', async () => {
    const file = path.join(folder, 'budget.qsum');
    fs.writeFileSync(file, 'rent = 1200\r\nfood = 300\r\nrent + food\r\n');
    await pressPageKey(driver, 'o');
    await chooseFile('Open notebook', file);
    await tabsBecome(driver, [
      { title: 'Untitled', active: false, dirty: false },
      { title: 'budget.qsum', active: true, dirty: false },
    ]);
    assert.equal(await editorText(driver), 'rent = 1200\nfood = 300\nrent + food\n', 'opened with the line breaks the editor gives back');
    assert.deepEqual(await recentFiles(driver), [file]);
  });

  test('saves a bound tab without a dialog and saves as through the save dialog', async () => {
    const file = path.join(folder, 'budget.qsum');
    await replaceEditorText(driver, 'rent = 1300\nfood = 300\nrent + food\n');
    await tabsBecome(driver, [
      { title: 'Untitled', active: false, dirty: false },
      { title: 'budget.qsum', active: true, dirty: true },
    ]);
    await pressPageKey(driver, 's');
    await tabsBecome(driver, [
      { title: 'Untitled', active: false, dirty: false },
      { title: 'budget.qsum', active: true, dirty: false },
    ]);
    // The file was read with CRLF line ends, and is written with them.
    assert.equal(fs.readFileSync(file, 'utf8'), 'rent = 1300\r\nfood = 300\r\nrent + food\r\n');
    assert.equal(await windowTitled('Save notebook', 500), undefined, 'no dialog for a tab bound to a file');

    const copy = path.join(folder, 'budget 2025.qsum');
    await replaceEditorText(driver, 'rent = 1400\n€ 5');
    await pressPageKey(driver, 'S', true);
    await chooseFile('Save notebook', copy);
    await tabsBecome(driver, [
      { title: 'Untitled', active: false, dirty: false },
      { title: 'budget 2025.qsum', active: true, dirty: false },
    ]);
    // The notebook's line ends go with it to its new file.
    assert.equal(fs.readFileSync(copy, 'utf8'), 'rent = 1400\r\n€ 5');
    assert.equal(fs.readFileSync(file, 'utf8'), 'rent = 1300\r\nfood = 300\r\nrent + food\r\n', 'the first file is left as it was');

    await clickTab(driver, 'Untitled');
    await replaceEditorText(driver, '// Groceries\nmilk = 2');
    await pressPageKey(driver, 's');
    const groceries = path.join(folder, 'groceries.qsum');
    await chooseFile('Save notebook', groceries);
    await tabsBecome(driver, [
      { title: 'groceries.qsum', active: true, dirty: false },
      { title: 'budget 2025.qsum', active: false, dirty: false },
    ]);
    assert.equal(fs.readFileSync(groceries, 'utf8'), '// Groceries\nmilk = 2');
    await replaceEditorText(driver, '// Shopping\nmilk = 3');
    assert.equal((await tabsShown(driver))[0].title, 'groceries.qsum', 'a saved tab keeps the file name as its title');
    assert.deepEqual(await recentFiles(driver), [groceries, copy, file]);
  });

  test('a cancelled dialog changes nothing; a failed open and a failed save are shown with their titles', async () => {
    const before = await tabsShown(driver);
    await pressPageKey(driver, 'o');
    await cancelDialog('Open notebook');
    await pressPageKey(driver, 'S', true);
    await cancelDialog('Save notebook');
    assert.deepEqual(await tabsShown(driver), before);

    const outside = fs.mkdtempSync(path.join(os.tmpdir(), 'quillsum-outside-'));
    const foreign = path.join(outside, 'foreign.qsum');
    fs.writeFileSync(foreign, 'not in the home folder');
    await pressPageKey(driver, 'o');
    await chooseFile('Open notebook', foreign);
    await dismissMessage('Open failed');
    assert.deepEqual(await tabsShown(driver), before);

    await pressPageKey(driver, 'S', true);
    await chooseFile('Save notebook', path.join(outside, 'escaped.qsum'));
    await dismissMessage('Save failed');
    assert.ok(!fs.existsSync(path.join(outside, 'escaped.qsum')));
    assert.deepEqual(await tabsShown(driver), before, 'the tab keeps its title and stays dirty');
    assert.equal(fs.readFileSync(path.join(folder, 'groceries.qsum'), 'utf8'), '// Groceries\nmilk = 2');
    fs.rmSync(outside, { recursive: true, force: true });
  });

  test('the tabs, their texts and files survive a restart of the program', async () => {
    const before = { tabs: await tabsShown(driver), text: await editorText(driver), stored: await storedSession(driver) };
    await program.stop();
    program = undefined;
    await start();
    assert.deepEqual(await tabsShown(driver), before.tabs);
    assert.equal(await editorText(driver), before.text);
    assert.deepEqual(await storedSession(driver), before.stored);
    assert.deepEqual(
      before.stored.tabs.map((tab) => tab.filePath),
      [path.join(folder, 'groceries.qsum'), path.join(folder, 'budget 2025.qsum')],
    );
  });

  test('the native tab menu and new-tab menu pop up for a right-click and act on their tab', async () => {
    const rightClick = (selector, title) =>
      driver.executeScript(
        `const target = [...document.querySelectorAll(arguments[0])].find((el) => arguments[1] === null || el.textContent.includes(arguments[1]));
         const box = target.getBoundingClientRect();
         target.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX: box.left + 5, clientY: box.top + 5 }));`,
        selector,
        title,
      );
    const noticeText = () => driver.executeScript(`return document.querySelector('.notebookFilePathNotice code')?.textContent ?? null;`);
    const chooseItem = async (downs) => {
      // The menu takes the keyboard once it is shown.
      await pause(700);
      pressGrabbedKeys(...Array(downs).fill('Down'), 'Return');
    };
    const before = await tabsShown(driver);

    // Save, Save As…, a separator, Show file path, Duplicate tab.
    await rightClick('.tabBarTab', 'budget 2025.qsum');
    await chooseItem(3);
    assert.equal(await waitFor(noticeText, 5000), path.join(folder, 'budget 2025.qsum'));
    await rightClick('.tabBarTab', 'budget 2025.qsum');
    await chooseItem(2);
    await cancelDialog('Save notebook');
    await rightClick('.tabBarTab', 'budget 2025.qsum');
    await chooseItem(4);
    await tabsBecome(driver, [
      { ...before[0], active: false },
      before[1],
      { title: 'rent = 1400', active: true, dirty: false },
    ]);

    // New tab, Reopen closed (nothing closed yet in this run, so it is disabled and skipped).
    await rightClick('.tabBarNewBtn', null);
    await chooseItem(1);
    await tabsBecome(driver, [
      { ...before[0], active: false },
      before[1],
      { title: 'rent = 1400', active: false, dirty: false },
      { title: 'Untitled', active: true, dirty: false },
    ]);
    assert.equal(await driver.executeScript('return document.querySelector(".tabBarContextMenu")'), null, 'no in-page menu in the host');
  });

  test('switching between two 10,000-line notebooks (figures printed)', async () => {
    // One variable each: every line's reply lists the names assigned above it.
    const first = ['a = 2', ...Array.from({ length: 9999 }, (_, i) => `a * ${i} + 1`)].join('\n');
    const second = ['b = 3', ...Array.from({ length: 9999 }, (_, i) => `b * ${i} kg in g # note`)].join('\n');
    await pressPageKey(driver, 't');
    await replaceEditorText(driver, first);
    await pressPageKey(driver, 't');
    await replaceEditorText(driver, second);
    const firstResult = () => driver.executeScript(`return document.querySelector('.cm-notebookResultGutterCell')?.textContent ?? null;`);
    assert.equal(await waitFor(async () => (await firstResult()) === '3', 10000), true, 'the second notebook has its results');
    const figures = [];
    for (let round = 0; round < 6; round += 1) {
      const [target, result] = round % 2 === 0 ? ['a = 2', '2'] : ['b = 3', '3'];
      const [textMs, resultsMs] = await driver.executeAsyncScript(
        `const [target, result, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
         const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
         const tab = [...document.querySelectorAll('.tabBarTab')].find((t) => t.querySelector('.tabBarTabTitle').textContent === target);
         const start = performance.now();
         tab.click();
         (async () => {
           let textAt = null;
           for (;;) {
             await frame();
             if (textAt === null && document.querySelector('.cm-line')?.textContent === target) textAt = performance.now();
             const shown = document.querySelector('.cm-notebookResultGutterCell')?.textContent === result;
             if (textAt !== null && shown) return done([textAt - start, performance.now() - start]);
             if (performance.now() - start > 20000) return done([textAt === null ? -1 : textAt - start, -1]);
           }
         })();`,
        target,
        result,
      );
      figures.push(`${Math.round(textMs)}/${Math.round(resultsMs)}`);
    }
    console.log(`# figure: tab click to the new text shown / to its results shown, ms (10,000 lines each, six switches): ${figures.join(', ')}`);
    const session = await driver.executeScript(`
      const text = localStorage.getItem('quillsum.appSession.v1');
      const start = performance.now();
      localStorage.setItem('quillsum.appSession.v1', JSON.stringify(JSON.parse(text)));
      return [text.length, performance.now() - start];`);
    console.log(`# figure: writing the session of ${session[0]} characters again: ${session[1].toFixed(1)} ms`);
    assert.ok(figures.every((figure) => !figure.includes('-1')), 'every switch showed its text and results');
  });

  test('a tab too large for the page storage is told once, and the other tabs are stored', async () => {
    await pressPageKey(driver, 't');
    await replaceEditorText(driver, '# the last text that fits');
    await waitFor(async () => (await storedSession(driver)).tabs.at(-1).content === '# the last text that fits');
    const fitting = await storedSession(driver);
    // The tab typed into last is the one that grows too large.
    const others = fitting.tabs.slice(0, -1).map((tab) => [tab.id, tab.content]);
    const storedTexts = async () => (await storedSession(driver)).tabs.map((tab) => [tab.id, tab.content]);
    const large = `# ${'x'.repeat(97)}\n`.repeat(60000);
    await replaceEditorText(driver, large);
    await dismissMessage('Session not stored');
    await replaceEditorText(driver, `${large}# more`);
    assert.equal(await windowTitled('Session not stored', 1500), undefined, 'told only once');
    assert.deepEqual(await storedTexts(), others, 'the other tabs are stored, the large one is not');
    await pressPageKey(driver, 't');
    assert.equal((await tabsShown(driver)).length, fitting.tabs.length + 1, 'the page works on');

    await program.stop();
    program = undefined;
    await start();
    assert.deepEqual((await storedTexts()).slice(0, others.length), others, 'the next start restores the other tabs');
    assert.equal((await tabsShown(driver)).length, others.length + 1, 'and the new tab, but not the large one');
  });
});
