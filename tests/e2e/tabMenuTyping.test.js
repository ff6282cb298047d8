// Typing after a tab's menu in the real program: the right-click menus of a tab
// and of the "+" button are the host's pop-ups, opened with the real pointer and
// closed with real keys (xdotool); what is typed next lands at the editor's cursor.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import { pause, pressGrabbedKeys, pressKeys, typeText } from './desktop.js';
import { programUnderTest, waitFor } from './driver.js';
import { editorText, startInWindow } from './pageProbes.js';

const { binary, skip } = programUnderTest();

function xdotool(...args) {
  return execFileSync('xdotool', args.map(String), { encoding: 'utf8' }).trim();
}

const tabCount = (driver) => driver.executeScript(`return document.querySelectorAll('.tabBarTab').length;`);

describe('typing after a tab menu of the Quillsum program', { skip }, () => {
  let program;
  let driver;
  let main;
  // Page coordinates plus this offset give the X window's coordinates.
  let offset;

  before(async () => {
    ({ program, driver, main } = await startInWindow(binary));
    await driver.executeScript(`window.addEventListener('mousemove', (event) => { window.__pointer = [event.clientX, event.clientY]; });`);
    xdotool('mousemove', '--window', main.id, 300, 300);
    const [x, y] = await waitFor(() => driver.executeScript('return window.__pointer ?? null'));
    offset = { x: 300 - x, y: 300 - y };
  });

  after(async () => {
    await program?.stop();
  });

  const rightClick = async (selector) => {
    const box = await driver.executeScript(
      `const { left, top, right, bottom } = document.querySelectorAll(arguments[0])[arguments[1]].getBoundingClientRect();
       return { left, top, right, bottom };`,
      ...selector,
    );
    xdotool('mousemove', '--window', main.id, Math.round((box.left + box.right) / 2 + offset.x), Math.round((box.top + box.bottom) / 2 + offset.y));
    xdotool('click', 3);
    // The pop-up takes the keyboard once it is mapped.
    await pause(700);
  };

  // Every case starts from one empty tab: emptied, a new tab closes without a question.
  const oneEmptyTab = async () => {
    for (;;) {
      pressKeys(main, 'ctrl+a', 'BackSpace');
      assert.ok(await waitFor(async () => (await editorText(driver)) === ''), 'the tab is emptied');
      if ((await tabCount(driver)) === 1) return;
      pressKeys(main, 'ctrl+w');
      await pause(300);
    }
  };

  // Two tabs, the second active with its cursor at the end of its second line.
  const twoTabs = async () => {
    typeText(main, 'one');
    pressKeys(main, 'ctrl+t');
    assert.ok(await waitFor(async () => (await tabCount(driver)) === 2), 'a second tab');
    typeText(main, 'abc');
    pressKeys(main, 'Return');
    typeText(main, '55.9');
    assert.ok(await waitFor(async () => (await editorText(driver)) === 'abc\n55.9'), 'the second tab holds its text');
  };

  const firstTab = ['.tabBarTab', 0];
  const secondTab = ['.tabBarTab', 1];
  const newTabButton = ['.tabBarNewBtn', 0];

  // Each row: the menu's button, how the menu goes, and the second tab's text after XYZ is typed.
  const cases = [
    ['a background tab, Escape', firstTab, async () => pressGrabbedKeys('Escape')],
    ['the active tab, Escape', secondTab, async () => pressGrabbedKeys('Escape')],
    ['the new-tab button, Escape', newTabButton, async () => pressGrabbedKeys('Escape')],
    [
      'a background tab, a press outside the menu',
      firstTab,
      async () => {
        xdotool('mousemove', '--window', main.id, 640 + offset.x, 10 + offset.y);
        xdotool('click', 1);
      },
    ],
  ];

  for (const [name, button, close] of cases) {
    test(`after the menu of ${name}, typed text lands at the cursor and is undone at once`, async () => {
      await oneEmptyTab();
      await twoTabs();
      await rightClick(button);
      await close();
      typeText(main, 'XYZ');
      assert.ok(await waitFor(async () => (await editorText(driver)) === 'abc\n55.9XYZ', 5000), `typed at the cursor: ${JSON.stringify(await editorText(driver))}`);
      pressKeys(main, 'ctrl+z');
      assert.ok(await waitFor(async () => (await editorText(driver)) === 'abc\n55.9', 5000), `undone: ${JSON.stringify(await editorText(driver))}`);
    });
  }

  test("after the new tab's menu and Ctrl+W, the first tab takes the keys at its own cursor", async () => {
    await oneEmptyTab();
    typeText(main, 'first');
    pressKeys(main, 'ctrl+Home', 'ctrl+t');
    assert.ok(await waitFor(async () => (await tabCount(driver)) === 2), 'a second tab');
    await rightClick(secondTab);
    pressGrabbedKeys('Escape');
    pressKeys(main, 'ctrl+w');
    assert.ok(await waitFor(async () => (await tabCount(driver)) === 1), 'the new tab closes');
    typeText(main, 'X');
    assert.ok(await waitFor(async () => (await editorText(driver)) === 'Xfirst', 5000), `typed at the cursor: ${JSON.stringify(await editorText(driver))}`);
  });
});
