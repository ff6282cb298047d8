// Two tabs typed into the real program with key events: a switch stores each
// tab's own text at once, no undo after a switch shows the other tab's text, and
// a kill right after a switch loses neither text.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { Key } from 'selenium-webdriver';
import { pause } from './desktop.js';
import { keyActions, pageShows, processesOf, programUnderTest, startShowing, waitFor } from './driver.js';

const { binary, skip } = programUnderTest();

const first = 'first = 1\nfirst * 2';
const second = 'second = 20\nsecond / 4';

describe('each tab keeps its own text in the Quillsum program', { skip }, () => {
  let program;
  let driver;

  const start = async () => {
    program = await startShowing(binary, pageShows.editor);
    driver = program.driver;
  };
  before(start);
  after(async () => program && program.stop());

  const { keys, chord } = keyActions(() => driver);
  const typeLines = async (text) => {
    const [head, ...rest] = text.split('\n');
    await keys(head, ...rest.flatMap((line) => [Key.ENTER, line]));
  };
  const editorText = () => driver.executeScript(`return document.querySelector('.cm-content').cmTile.root.view.state.doc.toString();`);
  const stored = () => driver.executeScript(`return JSON.parse(localStorage.getItem('quillsum.appSession.v1'));`);
  const clickTab = async (index) => (await driver.findElements({ css: '.tabBarTab' }))[index].click();
  const typed = (text) => waitFor(async () => (await editorText()) === text, 5000);

  test('two tabs typed and a switch: the session read at once holds each tab\'s own text', async () => {
    await driver.findElement({ css: '.cm-content' }).click();
    await typeLines(first);
    assert.ok(await typed(first), `first tab: ${JSON.stringify(await editorText())}`);
    await chord([Key.CONTROL], 't');
    await driver.findElement({ css: '.cm-content' }).click();
    await typeLines(second);
    assert.ok(await typed(second), `second tab: ${JSON.stringify(await editorText())}`);

    await clickTab(0);
    const session = await stored();
    assert.deepEqual(session.tabs.map((tab) => tab.content), [first, second]);
    assert.equal(session.activeTabId, session.tabs[0].id);
    assert.equal(await editorText(), first);
  });

  test('after a switch, no number of Ctrl+Z shows the other tab\'s text', async () => {
    const undoAll = async (other) => {
      const seen = [];
      for (let i = 0; i < 12; i += 1) {
        await chord([Key.CONTROL], 'z');
        seen.push(await editorText());
      }
      assert.deepEqual(seen.filter((text) => text.includes(other)), [], 'the other tab\'s text came back');
      return seen.at(-1);
    };
    const redoAll = async () => {
      for (let i = 0; i < 12; i += 1) await chord([Key.CONTROL, Key.SHIFT], 'z');
    };
    await driver.findElement({ css: '.cm-content' }).click();
    assert.equal(await undoAll('second'), '', 'undone back to the empty tab it was');
    await redoAll();
    assert.ok(await typed(first));

    await clickTab(1);
    await driver.findElement({ css: '.cm-content' }).click();
    assert.equal(await undoAll('first'), '');
    await redoAll();
    assert.ok(await typed(second));
    assert.deepEqual((await stored()).tabs.map((tab) => tab.content), [first, second]);
  });

  test('killed with SIGKILL right after a switch, the program starts again with each tab\'s own text', async () => {
    // The page storage reaches the disk a moment after a write: what was typed is given that moment, the switch is not.
    await pause(2000);
    await clickTab(0);
    const pids = processesOf(binary);
    assert.ok(pids.length > 0, 'the program is running');
    for (const pid of pids) process.kill(Number(pid), 'SIGKILL');
    assert.ok(await waitFor(() => processesOf(binary).length === 0, 10000), 'the program is gone');
    await program.stop().catch(() => {});
    program = undefined;

    await start();
    const session = await stored();
    assert.deepEqual(session.tabs.map((tab) => tab.content), [first, second]);
    const active = session.tabs.find((tab) => tab.id === session.activeTabId);
    assert.equal(await editorText(), active.content);
  });
});
