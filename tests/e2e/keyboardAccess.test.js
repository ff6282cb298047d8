// The real program from the keyboard alone and as a screen reader reads it:
// real X key presses (xdotool), the page's geometry, and the accessibility
// tree on the AT-SPI bus (atspi.py).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import { startAccessibilitySession } from './accessibility.js';
import { pause } from './desktop.js';
import { pageShows, programUnderTest, programWindow as findProgramWindow, startShowing, waitFor } from './driver.js';

const { binary, skip } = programUnderTest();

function xdotool(...args) {
  return execFileSync('xdotool', args.map(String), { encoding: 'utf8' }).trim();
}

const setText = (driver, text) =>
  driver.executeScript(
    `const view = document.querySelector('.cm-content').cmTile.root.view;
     view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: arguments[0] }, selection: { anchor: 0 } });
     view.scrollDOM.scrollTop = 0;
     view.focus();`,
    text,
  );

// Whether the focused element's focus ring is drawn whole: the ring's box
// (the element's box grown by the outline's width and offset) lies inside the
// box of every ancestor that clips what overflows it.
const focusRingWhole = (driver) =>
  driver.executeScript(`
    const element = document.activeElement;
    const style = getComputedStyle(element);
    if (style.outlineStyle === 'none' || parseFloat(style.outlineWidth) === 0) return { element: element.className, ring: 'none' };
    const grow = parseFloat(style.outlineWidth) + parseFloat(style.outlineOffset);
    const box = element.getBoundingClientRect();
    const ring = { left: box.left - grow, top: box.top - grow, right: box.right + grow, bottom: box.bottom + grow };
    for (let parent = element.parentElement; parent; parent = parent.parentElement) {
      const clips = getComputedStyle(parent);
      if (clips.overflowX === 'visible' && clips.overflowY === 'visible') continue;
      const clip = parent.getBoundingClientRect();
      if (ring.left < clip.left || ring.top < clip.top || ring.right > clip.right || ring.bottom > clip.bottom) {
        return { element: element.className, clippedBy: parent.className };
      }
    }
    return { element: element.className, whole: true };`);

describe('the Quillsum program from the keyboard and through a screen reader', { skip }, () => {
  let session;
  let program;
  let driver;
  let programWindow;

  before(async () => {
    session = await startAccessibilitySession();
    program = await startShowing(binary, pageShows.tabBar, { env: session.env });
    driver = program.driver;
    programWindow = await findProgramWindow();
  });

  after(async () => {
    await program?.stop();
    session?.stop();
  });

  // Real keys into the window, which takes them with the pointer over it (no window manager here).
  const pressKeys = (window, ...keys) =>
    xdotool('mousemove', '--window', window, 300, 200, 'key', '--clearmodifiers', ...keys);

  test('the shortcuts dialog scrolls with Page Down, Page Up and the arrows', async () => {
    xdotool('windowsize', '--sync', programWindow, 800, 500);
    await pause(300);
    pressKeys(programWindow, 'ctrl+shift+h');
    // The list takes the focus as the dialog opens, so the keys scroll it.
    assert.ok(
      await waitFor(() =>
        driver.executeScript('return document.querySelector("dialog.helpDialog").open && document.activeElement.className'),
      ),
    );
    assert.equal(await driver.executeScript('return document.activeElement.className'), 'helpDialogScroll');
    // As a reader would, a moment after the list shows.
    await pause(300);
    const scrollTop = () => driver.executeScript('return document.querySelector(".helpDialogScroll").scrollTop');
    const scrolls = [
      { keys: ['Page_Down'], moved: (top, before) => top > before },
      { keys: ['Down', 'Down'], moved: (top, before) => top > before },
      { keys: ['Up'], moved: (top, before) => top < before },
      { keys: ['Page_Up'], moved: (top, before) => top < before },
    ];
    for (const { keys, moved } of scrolls) {
      const before = await scrollTop();
      pressKeys(programWindow, ...keys);
      // Moved that way, and come to rest: the engine scrolls smoothly.
      let last = null;
      const after = await waitFor(async () => {
        const top = await scrollTop();
        const resting = top === last;
        last = top;
        if (!resting) await pause(100);
        return resting && moved(top, before) && { top };
      }, 3000);
      const state = await driver.executeScript(
        `const scroll = document.querySelector('.helpDialogScroll');
         return { focused: document.activeElement.className, height: scroll.scrollHeight, shown: scroll.clientHeight };`,
      );
      assert.ok(after, `${keys.join(' ')} scrolls the list from ${before} (now ${await scrollTop()}, ${JSON.stringify(state)})`);
    }
    pressKeys(programWindow, 'Escape');
    assert.ok(await waitFor(() => driver.executeScript('return !document.querySelector("dialog.helpDialog").open')));
  });

  test('the focus ring shows whole around the tab, its close button, "+" and the dialog buttons', async () => {
    xdotool('windowsize', '--sync', programWindow, 800, 500);
    await driver.executeScript(`document.querySelectorAll('dialog[open]').forEach((d) => d.close());
      document.querySelector('.tabBarTab').focus();`);
    const seen = [];
    // Tab by Tab from the active tab through the tab bar's controls.
    for (let step = 0; step < 5; step += 1) {
      seen.push(await focusRingWhole(driver));
      pressKeys(programWindow, 'Tab');
      await pause(100);
    }
    assert.deepEqual(
      seen.map(({ element }) => element.split(' ')[0]),
      ['tabBarTab', 'tabBarTabClose', 'tabBarNewBtn', 'tabBarMenuBtn', 'tabBarMenuBtn'],
    );
    for (const ring of seen) assert.equal(ring.whole, true, JSON.stringify(ring));
  });

  test("after Ctrl+End on a wide notebook the cursor stands in view, above the horizontal scroll bar", async () => {
    xdotool('windowsize', '--sync', programWindow, 800, 500);
    // Short lines at the top, so the bar first shows only when the long last line comes into view.
    const lines = Array.from({ length: 80 }, (_, i) => `v${i} = ${i}`);
    lines.push(`wide = ${'1 + '.repeat(120)}1`);
    await setText(driver, lines.join('\n'));
    await pause(300);
    pressKeys(programWindow, 'ctrl+End');
    const place = await waitFor(async () => {
      const found = await driver.executeScript(`
        const view = document.querySelector('.cm-content').cmTile.root.view;
        const head = view.state.selection.main.head;
        const cursor = view.coordsAtPos(head);
        const bar = document.querySelector('.notebookPaneHScroll');
        return {
          atEnd: head === view.state.doc.length,
          barShown: getComputedStyle(bar).display !== 'none',
          cursorBottom: cursor && cursor.bottom,
          scrollerBottom: view.scrollDOM.getBoundingClientRect().bottom,
          barTop: bar.getBoundingClientRect().top,
        };`);
      return found.atEnd && found.barShown && found;
    });
    assert.ok(place, 'the cursor is at the end and the bar shows');
    // The bar's frame and the editor's scroll settle; then nothing is typed.
    await pause(500);
    const settled = await driver.executeScript(`
      const view = document.querySelector('.cm-content').cmTile.root.view;
      const cursor = view.coordsAtPos(view.state.selection.main.head);
      const scroller = view.scrollDOM.getBoundingClientRect();
      const bar = document.querySelector('.notebookPaneHScroll');
      return { cursorLeft: cursor.left, cursorBottom: cursor.bottom, scrollerBottom: scroller.bottom,
               barTop: bar.getBoundingClientRect().top,
               textLeft: document.querySelector('.cm-gutters').getBoundingClientRect().right,
               textRight: scroller.left + view.scrollDOM.clientWidth,
               offsets: [view.scrollDOM.scrollLeft, bar.scrollLeft] };`);
    const shown = JSON.stringify(settled);
    assert.ok(settled.cursorBottom <= settled.scrollerBottom + 0.5, `the line above the scroller's end: ${shown}`);
    assert.ok(settled.cursorBottom <= settled.barTop + 0.5, `the line above the bar: ${shown}`);
    // The end of the long line is far right: the text scrolls sideways to it, and the bar with it.
    assert.ok(settled.cursorLeft >= settled.textLeft && settled.cursorLeft <= settled.textRight, `the cursor in view: ${shown}`);
    assert.equal(settled.offsets[1], settled.offsets[0], shown);
  });

  test('at 600x400 the settings dialog shows its scroll bar and its last check box comes into view by Tab', async () => {
    xdotool('windowsize', '--sync', programWindow, 600, 400);
    await pause(300);
    pressKeys(programWindow, 'ctrl+comma');
    assert.ok(await waitFor(() => driver.executeScript('return document.querySelector("dialog.settingsDialog").open')));
    const region = await driver.executeScript(`
      const scroll = document.querySelector('.settingsDialogScroll');
      return { overflows: scroll.scrollHeight > scroll.clientHeight, barWidth: scroll.offsetWidth - scroll.clientWidth };`);
    assert.equal(region.overflows, true, 'the fields do not fit at this size');
    assert.ok(region.barWidth > 0, `a scroll bar that takes room and so shows (${region.barWidth} px)`);

    const checkBoxes = await driver.executeScript(
      `return document.querySelectorAll('.settingsDialog input[type="checkbox"]').length`,
    );
    let reached = null;
    for (let step = 0; step < 12 && !reached; step += 1) {
      pressKeys(programWindow, 'Tab');
      await pause(100);
      reached = await driver.executeScript(`
        const boxes = document.querySelectorAll('.settingsDialog input[type="checkbox"]');
        const last = boxes[boxes.length - 1];
        if (document.activeElement !== last) return null;
        const box = last.closest('.settingsDialogField').getBoundingClientRect();
        const scroll = document.querySelector('.settingsDialogScroll').getBoundingClientRect();
        return { top: box.top, bottom: box.bottom, scrollTop: scroll.top, scrollBottom: scroll.bottom };`);
    }
    assert.ok(checkBoxes > 0 && reached, 'Tab reaches the last check box');
    assert.ok(reached.top >= reached.scrollTop - 0.5 && reached.bottom <= reached.scrollBottom + 0.5, JSON.stringify(reached));
    pressKeys(programWindow, 'Escape');
    xdotool('windowsize', '--sync', programWindow, 800, 500);
  });

  test('a screen reader finds the editor by name, each line with its result or error, and each tab by its title', async () => {
    await setText(driver, 'price = 40\n# a note\nprice * 2\nmissing + 1');
    // The result column fills after the evaluation's pause.
    await waitFor(() =>
      driver.executeScript(`return [...document.querySelectorAll('.cm-notebookResultGutterCell')].some((c) => c.textContent === '80')`),
    );
    const tree = await waitFor(async () => {
      const nodes = await session.query('page');
      return nodes && nodes.some((node) => node.name === 'Line 3: 80') && nodes;
    }, 15000);
    assert.ok(tree, 'the page is on the accessibility bus with the results');

    const editor = tree.filter((node) => node.role === 'entry');
    assert.deepEqual(
      editor.map((node) => node.name),
      ['Notebook text'],
    );
    // The result column in line order, each row named after its line; the comment line has none.
    const rows = tree.filter((node) => /^Line \d+/.test(node.name));
    assert.deepEqual(
      rows.map((node) => node.name),
      ['Line 1: 40', 'Line 3: 80', 'Line 4, error: missing'],
    );
    // Nothing else of the gutters reaches the reader: no line numbers, no width spacer.
    assert.deepEqual(
      tree.filter((node) => [node.name, node.text].some((text) => /^([1-4]|0\.000)$/.test(text ?? ''))).map((node) => node.name || node.text),
      [],
    );


    // A second, empty tab beside the edited one: each tab is named by its title and, when it holds
    // unsaved changes, by that; not by its close button's name as well.
    pressKeys(programWindow, 'ctrl+t');
    await waitFor(() => driver.executeScript('return document.querySelectorAll(".tabBarTab").length === 2'));
    await waitFor(() => driver.executeScript('return document.querySelector(".tabBarTab--dirty") !== null'));
    const tabsNow = await waitFor(async () => {
      const tabs = (await session.query('page')).filter((node) => node.role === 'page tab');
      return tabs.length === 2 && tabs;
    });
    assert.deepEqual(
      tabsNow.map(({ name }) => name),
      ['price = 40, unsaved', 'Untitled 2'],
    );
  });
});
