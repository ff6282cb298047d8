// Tabs, the tab bar and its in-page menus, the session and the global keys, in browser mode and with a fake host.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fakeHost, startBrowserHarness, watchForProblems } from './pageHarness.mjs';

const sessionKey = 'quillsum.appSession.v1';
let shown;

before(async () => {
  shown = await startBrowserHarness();
});

after(async () => {
  await shown?.close();
});

/** Opens the page; `session` is stored first when given, `clock` installs fake timers. */
async function openPage({ session, withHost = false, clock = false, viewport = { width: 1100, height: 720 } } = {}) {
  const context = await shown.browser.newContext({ viewport });
  if (withHost) await context.addInitScript(fakeHost, { refuseDocumentsWith: 'fail' });
  const page = await context.newPage();
  const problems = watchForProblems(page);
  const dialogs = [];
  page.on('dialog', async (dialog) => {
    dialogs.push({ type: dialog.type(), message: dialog.message() });
    if (dialog.type() === 'confirm') await (page.confirmAnswer ? dialog.accept() : dialog.dismiss());
    else await dialog.accept();
  });
  if (clock) await page.clock.install();
  // Stored before the page's script runs, on the first load only: the page writes its own session when it goes.
  if (session) {
    await context.addInitScript(([key, text]) => {
      if (sessionStorage.getItem('seeded')) return;
      sessionStorage.setItem('seeded', '1');
      localStorage.setItem(key, text);
    }, [sessionKey, JSON.stringify(session)]);
  }
  await page.goto(shown.server.url);
  await page.locator('.cm-editor').waitFor();
  const close = async () => {
    await context.close();
    problems.check();
  };
  return { page, dialogs, close };
}

const titles = (page) => page.locator('.tabBarTabTitle').allTextContents();
const activeTitle = (page) => page.locator('.tabBarTab--active .tabBarTabTitle').textContent();
const editorText = (page) => page.evaluate(() => document.querySelector('.cm-content').cmTile.root.view.state.doc.toString());
const tab = (page, title) => page.locator('.tabBarTab', { has: page.locator(`.tabBarTabTitle:text-is("${title}")`) });
async function storedSession(page) {
  await settled(page);
  return page.evaluate((key) => JSON.parse(localStorage.getItem(key)), sessionKey);
}

// The page's effects (the session is written in one) run after the frame that shows a change.
async function settled(page) {
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 50))));
}

async function replaceEditorText(page, text) {
  await page.evaluate((pasted) => {
    const view = document.querySelector('.cm-content').cmTile.root.view;
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: pasted } });
  }, text);
}

function fourTabs() {
  const tabs = ['one', 'two', 'three', 'four'].map((name) => ({ id: `id-${name}`, title: name, content: `// ${name}`, baseline: `// ${name}` }));
  return { tabs, activeTabId: 'id-one', closedTabs: [] };
}

describe('the tab bar in browser mode', () => {
  it('has its elements, roles, labels and classes', async () => {
    const session = fourTabs();
    session.tabs[1] = { ...session.tabs[1], content: 'edited' };
    const { page, close } = await openPage({ session });
    const bar = await page.evaluate(() => {
      const tablist = document.querySelector('section.editorPane > .tabBar');
      return {
        first: document.querySelector('section.editorPane').firstElementChild === tablist,
        role: tablist.getAttribute('role'),
        label: tablist.getAttribute('aria-label'),
        tabs: [...tablist.querySelectorAll('.tabBarScroll > [role="tab"]')].map((tab) => ({
          className: tab.className,
          selected: tab.getAttribute('aria-selected'),
          tabIndex: tab.tabIndex,
          draggable: tab.draggable,
          tooltip: tab.querySelector('.tabBarTabLabel').title,
          dot: tab.querySelector('.tabBarTabLabel > .tabBarDirtyDot[aria-hidden="true"]')?.textContent ?? null,
          close: [tab.querySelector('button.tabBarTabClose').textContent, tab.querySelector('button.tabBarTabClose').getAttribute('aria-label')],
        })),
        buttons: [...tablist.querySelectorAll(':scope > button')].map((button) => [
          button.className,
          button.textContent,
          button.getAttribute('aria-label'),
          button.title,
          button.getAttribute('aria-haspopup'),
          button.getAttribute('aria-expanded'),
        ]),
      };
    });
    assert.equal(bar.first, true);
    assert.equal(bar.role, 'tablist');
    assert.equal(bar.label, 'Notebook tabs');
    assert.deepEqual(bar.tabs.slice(0, 2), [
      { className: 'tabBarTab tabBarTab--active', selected: 'true', tabIndex: 0, draggable: true, tooltip: 'one', dot: null, close: ['×', 'Close one'] },
      { className: 'tabBarTab tabBarTab--dirty', selected: 'false', tabIndex: -1, draggable: true, tooltip: 'two', dot: '•', close: ['×', 'Close two'] },
    ]);
    assert.deepEqual(bar.buttons, [
      ['tabBarNewBtn', '+', 'Tab menu', 'New tab menu', 'menu', 'false'],
      ['tabBarMenuBtn', 'Settings', null, 'Settings (Ctrl+, or ⌘,)', null, null],
      ['tabBarMenuBtn', 'Shortcuts', null, 'Keyboard shortcuts (Ctrl+Shift+H or ⌘⇧H)', null, null],
    ]);
    await page.locator('.tabBarMenuBtn', { hasText: 'Settings' }).click();
    assert.equal(await page.evaluate(() => document.querySelector('dialog.settingsDialog').open), true);
    await close();
  });

  it('with more tabs than fit, keeps the active tab in view and gives every visible part of a tab its clicks', async () => {
    const tabs = Array.from({ length: 24 }, (_, index) => ({ id: `id-${index}`, title: `notebook ${index}`, content: '', baseline: '' }));
    for (const viewport of [{ width: 1100, height: 720 }, { width: 600, height: 400 }]) {
      const { page, close } = await openPage({ session: { tabs, activeTabId: 'id-23', closedTabs: [] }, viewport });
      // Where the active tab lies in the strip, and what the pointer meets at the lowest row of it and of its close button.
      const strip = () =>
        page.evaluate(() => {
          const scroll = document.querySelector('.tabBarScroll').getBoundingClientRect();
          const tab = document.querySelector('.tabBarTab--active');
          const box = tab.getBoundingClientRect();
          const close = tab.querySelector('.tabBarTabClose').getBoundingClientRect();
          return {
            inView: box.left >= scroll.left - 0.5 && box.right <= scroll.right + 0.5,
            bottomOfTab: tab.contains(document.elementFromPoint(box.left + 4, box.bottom - 1)),
            bottomOfClose: document.elementFromPoint((close.left + close.right) / 2, close.bottom - 1)?.className,
          };
        });
      const expected = { inView: true, bottomOfTab: true, bottomOfClose: 'tabBarTabClose' };
      assert.deepEqual(await strip(), expected, `the active tab restored at ${viewport.width} x ${viewport.height}`);
      assert.ok(await page.evaluate(() => document.querySelector('.tabBarScroll').scrollLeft > 0), 'the strip is scrolled to it');

      await page.locator('.cm-content').click();
      await page.keyboard.press('Control+t');
      assert.equal(await activeTitle(page), 'Untitled');
      assert.deepEqual(await strip(), expected, 'a new tab');

      // Clicked where it shows, at its lowest row, the tab beside it is chosen and scrolled into view.
      const neighbour = page.locator('.tabBarTab').nth(23);
      const box = await neighbour.boundingBox();
      await page.mouse.click(box.x + 6, box.y + box.height - 1);
      assert.equal(await activeTitle(page), 'notebook 23');
      assert.deepEqual(await strip(), expected, 'a tab chosen by a click');

      await tab(page, 'notebook 0').evaluate((element) => element.click());
      assert.equal(await page.evaluate(() => document.querySelector('.tabBarScroll').scrollLeft), 0, 'the first tab');
      await close();
    }
  });

  it('reorders by drag and drop and ignores drops that carry no tab index', async () => {
    const { page, close } = await openPage({ session: fourTabs() });
    await tab(page, 'one').dragTo(tab(page, 'three'));
    assert.deepEqual(await titles(page), ['two', 'one', 'three', 'four']);
    await tab(page, 'two').dragTo(tab(page, 'one'));
    assert.deepEqual(await titles(page), ['two', 'one', 'three', 'four'], 'onto the right-hand neighbour');
    assert.equal(await activeTitle(page), 'one');
    for (const text of ['0', 'word', '7', '4', '-1', '1.5', '']) {
      await page.evaluate((carried) => {
        const data = new DataTransfer();
        data.setData('text/plain', carried);
        document.querySelectorAll('.tabBarTab')[0].dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
      }, text);
    }
    assert.deepEqual(await titles(page), ['two', 'one', 'three', 'four'], 'a drop on itself and drops of text that is no tab index');
    assert.deepEqual((await storedSession(page)).tabs.map((t) => t.title), ['two', 'one', 'three', 'four']);
    await close();
  });

  it('closes with the close button and the middle button without selecting, asking first for unsaved text', async () => {
    const session = fourTabs();
    session.tabs[3] = { ...session.tabs[3], content: 'unsaved' };
    const { page, dialogs, close } = await openPage({ session });
    await tab(page, 'two').locator('.tabBarTabClose').click();
    assert.deepEqual(await titles(page), ['one', 'three', 'four']);
    assert.equal(await activeTitle(page), 'one');
    await tab(page, 'three').click({ button: 'middle' });
    assert.deepEqual(await titles(page), ['one', 'four']);
    assert.equal(await activeTitle(page), 'one');
    assert.deepEqual(dialogs, [], 'clean tabs close without a question');

    await tab(page, 'four').click({ button: 'middle' });
    assert.deepEqual(dialogs, [{ type: 'confirm', message: 'Close "four" with unsaved changes?' }]);
    assert.deepEqual(await titles(page), ['one', 'four'], 'refused: the tab stays');
    page.confirmAnswer = true;
    await tab(page, 'four').click({ button: 'middle' });
    assert.deepEqual(await titles(page), ['one']);
    const stored = await storedSession(page);
    assert.deepEqual(stored.closedTabs.map((t) => [t.title, t.content]), [['four', 'unsaved'], ['three', '// three'], ['two', '// two']]);
    await close();
  });

  it('offers only "Duplicate tab" for a tab without a file, and "Show file path" for one with a file', async () => {
    const session = fourTabs();
    session.tabs[2] = { ...session.tabs[2], title: 'three.qsum', filePath: '/home/u/three.qsum' };
    const { page, close } = await openPage({ session });
    const menu = page.locator('.tabBar > .tabBarContextMenu[role="menu"]');
    const items = () =>
      menu.evaluate((element) => [...element.children].map((child) => (child.matches('.tabBarContextMenuSep') ? '---' : `${child.getAttribute('role')}:${child.textContent}`)));
    await tab(page, 'two').click({ button: 'right' });
    assert.deepEqual(await items(), ['menuitem:Duplicate tab']);
    await page.locator('.tabBarContextMenuItem', { hasText: 'Duplicate tab' }).click();
    assert.equal(await menu.count(), 0, 'choosing an item closes the menu');
    assert.deepEqual(await titles(page), ['one', 'two', 'two', 'three.qsum', 'four'], 'the copy is titled from its first line');
    assert.equal(await page.locator('.tabBarTab').nth(2).getAttribute('aria-selected'), 'true');
    assert.equal(await editorText(page), '// two');

    await tab(page, 'three.qsum').click({ button: 'right' });
    assert.deepEqual(await items(), ['---', 'menuitem:Show file path', 'menuitem:Duplicate tab']);
    const box = await menu.boundingBox();
    assert.ok(box.width >= 100, 'at least 10rem wide');
    await page.keyboard.press('Escape');
    assert.equal(await menu.count(), 0, 'Escape closes the menu');
    await tab(page, 'one').click({ button: 'right' });
    await page.locator('.cm-content').click();
    assert.equal(await menu.count(), 0, 'a press outside closes the menu');
    await close();
  });

  it('gives the keyboard back to the editor with its selection as it was, however a tab menu goes', async () => {
    const session = fourTabs();
    session.tabs[2] = { ...session.tabs[2], title: 'three.qsum', filePath: '/home/u/three.qsum' };
    const { page, close } = await openPage({ session });
    const item = (label) => page.locator('.tabBarContextMenuItem', { hasText: label });
    // Each row: the menu's button, and how the menu goes.
    const cases = [
      ['a background tab, Escape', () => tab(page, 'two'), () => page.keyboard.press('Escape')],
      ['the active tab, Escape', () => tab(page, 'one'), () => page.keyboard.press('Escape')],
      ['a background tab, a press on the tab bar outside it', () => tab(page, 'two'), () => page.locator('.tabBar').click({ position: { x: 2, y: 2 } })],
      ["a bound tab's Show file path", () => tab(page, 'three.qsum'), () => item('Show file path').click()],
      ['the new-tab button, Escape', () => page.locator('.tabBarNewBtn'), () => page.keyboard.press('Escape')],
      ['the new-tab button, a second right-click', () => page.locator('.tabBarNewBtn'), () => page.locator('.tabBarNewBtn').click({ button: 'right' })],
    ];
    await page.locator('.cm-content').click();
    for (const [name, button, closeMenu] of cases) {
      // "one" selected, its anchor at the line's end.
      await page.keyboard.press('End');
      await page.keyboard.press('Shift+ArrowLeft');
      await page.keyboard.press('Shift+ArrowLeft');
      await page.keyboard.press('Shift+ArrowLeft');
      await button().click({ button: 'right' });
      await closeMenu();
      assert.equal(await page.locator('.tabBarContextMenu').count(), 0, `${name}: the menu is gone`);
      await page.keyboard.type('X');
      assert.equal(await editorText(page), '// X', `${name}: typed over the selection`);
      await page.keyboard.press('Control+z');
      assert.equal(await editorText(page), '// one', `${name}: undone at once`);
    }
    await close();
  });

  it('toggles the new-tab menu, whose "Reopen closed" is disabled while nothing can be reopened', async () => {
    const { page, close } = await openPage({ session: fourTabs() });
    const button = page.locator('.tabBarNewBtn');
    const menu = page.locator('.tabBar > .tabBarContextMenu[role="menu"]');
    const reopen = menu.locator('.tabBarContextMenuItem', { hasText: 'Reopen closed' });
    await button.click({ button: 'right' });
    assert.equal(await button.getAttribute('aria-expanded'), 'true');
    assert.deepEqual(await menu.locator('[role="menuitem"]').allTextContents(), ['New tab', 'Reopen closed']);
    assert.equal(await reopen.isDisabled(), true);
    const [buttonBox, menuBox] = [await button.boundingBox(), await menu.boundingBox()];
    assert.equal(Math.round(menuBox.x), Math.round(buttonBox.x));
    assert.equal(Math.round(menuBox.y), Math.round(buttonBox.y + buttonBox.height + 4));
    await button.click({ button: 'right' });
    assert.equal(await menu.count(), 0, 'the second right-click closes it');
    assert.equal(await button.getAttribute('aria-expanded'), 'false');

    await tab(page, 'two').locator('.tabBarTabClose').click();
    await button.click({ button: 'right' });
    assert.equal(await reopen.isDisabled(), false);
    await reopen.click();
    assert.deepEqual(await titles(page), ['one', 'three', 'four', 'two']);
    assert.equal(await activeTitle(page), 'two');
    await button.click();
    assert.deepEqual(await titles(page), ['one', 'three', 'four', 'two', 'Untitled']);
    assert.equal(await editorText(page), '');
    await close();
  });

  it('shows a tab\'s file path for 6 seconds after the last change of path', async () => {
    const session = fourTabs();
    session.tabs[0] = { ...session.tabs[0], title: 'a.qsum', filePath: '/home/u/a.qsum' };
    session.tabs[1] = { ...session.tabs[1], title: 'b.qsum', filePath: '/home/u/b.qsum' };
    const { page, close } = await openPage({ session, clock: true });
    const notice = page.locator('section.editorPane > .notebookFilePathNotice[role="status"][aria-live="polite"]');
    const showPath = async (title) => {
      await tab(page, title).click({ button: 'right' });
      await page.locator('.tabBarContextMenuItem', { hasText: 'Show file path' }).click();
    };
    await showPath('a.qsum');
    assert.deepEqual(
      await notice.evaluate((element) => [...element.childNodes].map((node) => `${node.nodeName}:${node.textContent}`)),
      ['SPAN:Path:', '#text: ', 'CODE:/home/u/a.qsum'],
    );
    assert.deepEqual(
      await notice.evaluate((element) => [element.previousElementSibling.className, element.nextElementSibling.className]),
      ['notebookGlobalError', 'notebookPaneScrollShell'],
      'between the error box and the editor',
    );
    await page.clock.runFor(4000);
    await showPath('a.qsum');
    await page.clock.runFor(2100);
    assert.equal(await notice.count(), 0, 'showing the same path again does not restart the timer');

    await showPath('a.qsum');
    await page.clock.runFor(4000);
    await showPath('b.qsum');
    await page.clock.runFor(5000);
    assert.equal(await notice.locator('code').textContent(), '/home/u/b.qsum', 'another path shows for a full 6 seconds');
    await page.clock.runFor(1100);
    assert.equal(await notice.count(), 0);
    await close();
  });
});

describe('tabs and the session', () => {
  it('restores tabs, texts and titles after a reload, and follows the first line once shown again', async () => {
    const { page, close } = await openPage();
    assert.deepEqual(await titles(page), ['Untitled']);
    const first = await storedSession(page);
    assert.deepEqual(first, { tabs: [{ id: first.activeTabId, title: 'Untitled', content: '', baseline: '' }], activeTabId: first.activeTabId, closedTabs: [] }, 'written at start-up');
    assert.match(first.activeTabId, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    await page.locator('.cm-content').click();
    await page.keyboard.type('// Groceries');
    assert.deepEqual(await titles(page), ['Groceries']);
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Delete');
    assert.deepEqual(await titles(page), ['Groceries'], 'an empty first line leaves the title');
    await page.keyboard.type('milk = 2');
    await page.locator('.tabBarNewBtn').click();
    await page.locator('.cm-content').click();
    await page.keyboard.type('second');
    assert.deepEqual(await titles(page), ['milk = 2', 'second']);
    assert.equal((await storedSession(page)).tabs[1].content, 'second', 'typing is stored at once');

    await page.reload();
    await page.locator('.cm-editor').waitFor();
    assert.deepEqual(await titles(page), ['milk = 2', 'second']);
    assert.equal(await activeTitle(page), 'second');
    assert.equal(await editorText(page), 'second');
    await page.locator('.tabBarNewBtn').click();
    assert.deepEqual(await titles(page), ['milk = 2', 'second', 'Untitled'], 'the counter starts again with the page');
    assert.equal(await page.locator('.tabBarTab--dirty').count(), 2, 'typed tabs are dirty, the new one clean');

    const stored = await storedSession(page);
    stored.tabs[0].title = 'stored title';
    stored.activeTabId = stored.tabs[1].id;
    await page.evaluate(([key, text]) => {
      localStorage.setItem(key, text);
      // Keeps the page from writing its own session over this one as it goes.
      Storage.prototype.setItem = () => {};
    }, [sessionKey, JSON.stringify(stored)]);
    await page.reload();
    await page.locator('.cm-editor').waitFor();
    assert.deepEqual(await titles(page), ['stored title', 'second', 'Untitled'], 'a restored title stays at start-up');
    await tab(page, 'stored title').click();
    assert.deepEqual(await titles(page), ['milk = 2', 'second', 'Untitled'], 'and follows the first line once shown');
    await close();
  });

  it('takes Ctrl+T, Ctrl+W, Ctrl+Shift+T and Ctrl+Shift+H, and leaves Ctrl+O and Ctrl+S to the browser', async () => {
    const { page, close } = await openPage({ session: fourTabs() });
    await page.locator('.cm-content').click();
    await page.keyboard.press('Control+t');
    assert.deepEqual(await titles(page), ['one', 'two', 'three', 'four', 'Untitled']);
    await page.keyboard.press('Control+w');
    await page.keyboard.press('Control+w');
    assert.deepEqual(await titles(page), ['one', 'two', 'three']);
    assert.equal(await activeTitle(page), 'three');
    await page.keyboard.press('Control+Shift+T');
    assert.deepEqual(await titles(page), ['one', 'two', 'three', 'four'], 'reopens and makes no new tab');
    await page.keyboard.press('Control+Shift+W');
    assert.equal((await titles(page)).length, 4, 'Ctrl+Shift+W closes nothing');

    const prevented = await page.evaluate(() => {
      const seen = [];
      const listener = (event) => seen.push(`${event.key}:${event.defaultPrevented}`);
      window.addEventListener('keydown', listener);
      const press = (key, shiftKey = false) =>
        document.querySelector('.cm-content').dispatchEvent(new KeyboardEvent('keydown', { key, ctrlKey: true, shiftKey, bubbles: true, cancelable: true }));
      press('T');
      press('W');
      press('o');
      press('s');
      press('S', true);
      press('H', true);
      window.removeEventListener('keydown', listener);
      return seen;
    });
    assert.deepEqual(prevented, ['T:false', 'W:false', 'o:false', 's:false', 'S:false', 'H:true']);
    assert.equal((await titles(page)).length, 4, 'Ctrl and "T" or "W" without Shift act on no tab');
    await close();
  });

  it('keeps the error text of each tab and shows the active one', async () => {
    const session = {
      tabs: [
        { id: 'bad', title: 'bad', content: 'fail here', baseline: 'fail here' },
        { id: 'good', title: 'good', content: '1+1', baseline: '1+1' },
      ],
      activeTabId: 'bad',
      closedTabs: [],
    };
    const { page, close } = await openPage({ session, withHost: true });
    const box = page.locator('.notebookGlobalError[role="alert"] > pre.notebookGlobalErrorPre');
    await box.waitFor();
    assert.equal(await box.textContent(), 'refused: fail here');
    await tab(page, 'good').click();
    assert.equal(await box.count(), 0, 'gone at once when another tab becomes active');
    await tab(page, 'bad').click();
    assert.equal(await box.textContent(), 'refused: fail here', 'back with its tab');
    await replaceEditorText(page, 'mended');
    await page.waitForFunction(() => !document.querySelector('.notebookGlobalError'));
    await close();
  });

  it('shows a tab again with its cursor, scroll position and horizontal bar, and keeps undo inside each tab', async () => {
    const long = ['// long', ...Array.from({ length: 300 }, (_, i) => `line ${i + 1}`), `wide = ${'9'.repeat(400)}`, 'end'].join('\n');
    const session = {
      tabs: [
        { id: 'long', title: 'long', content: long, baseline: long },
        { id: 'short', title: 'short', content: 'short', baseline: 'short' },
      ],
      activeTabId: 'long',
      closedTabs: [],
    };
    const { page, close } = await openPage({ session });
    // The scroll position as the user sees it too: where the cursor stands in the scroller.
    const where = () =>
      page.evaluate(() => {
        const view = document.querySelector('.cm-content').cmTile.root.view;
        const scroller = view.scrollDOM;
        const head = view.state.selection.main.head;
        return {
          head,
          cursorTop: Math.round(view.coordsAtPos(head).top - scroller.getBoundingClientRect().top),
          top: Math.round(scroller.scrollTop),
          left: Math.round(scroller.scrollLeft),
          bar: getComputedStyle(document.querySelector('.notebookPaneHScroll')).display !== 'none',
        };
      });
    await page.locator('.cm-content').click();
    await page.keyboard.press('Control+End');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('End');
    await page.keyboard.type('!');
    await settled(page);
    const left = await where();
    assert.ok(left.head > long.length - 10 && left.cursorTop > 100 && left.left > 1000 && left.bar, JSON.stringify(left));

    await tab(page, 'short').click();
    await settled(page);
    const { head, top, left: sideways, bar } = await where();
    assert.deepEqual({ head, top, sideways, bar }, { head: 0, top: 0, sideways: 0, bar: false });
    await page.locator('.cm-content').click();
    await page.keyboard.type(' typed');
    for (let i = 0; i < 5; i += 1) await page.keyboard.press('Control+z');
    assert.equal(await editorText(page), 'short', 'undo goes no further than the tab\'s own text');

    await tab(page, 'long').click();
    await settled(page);
    // Less than a line away: near the end, heights of lines never drawn are estimates.
    const back = await where();
    assert.ok(Math.abs(back.cursorTop - left.cursorTop) < 18, JSON.stringify({ back, left }));
    assert.deepEqual({ ...back, cursorTop: left.cursorTop, top: left.top }, left);
    for (let i = 0; i < 5; i += 1) await page.keyboard.press('Control+z');
    assert.equal(await editorText(page), long);
    assert.deepEqual((await storedSession(page)).tabs.map((t) => t.content), [long, 'short']);
    await close();
  });

  it('names the tab too large to store at once, stores the others, and works on', async () => {
    const { page, dialogs, close } = await openPage({ session: fourTabs() });
    const large = `${'x'.repeat(99)}\n`.repeat(120000);
    await replaceEditorText(page, large);
    await replaceEditorText(page, `${large}more`);
    await settled(page);
    assert.equal(dialogs.length, 1, JSON.stringify(dialogs.map((d) => d.message.slice(0, 80))));
    assert.equal(dialogs[0].type, 'alert');
    assert.match(dialogs[0].message, /^The page storage is full: the latest text of this tab is not kept for the next start: "x{99}"\./);
    const without = await storedSession(page);
    assert.deepEqual(without.tabs.map((t) => t.title), ['two', 'three', 'four'], 'the other tabs are stored');
    assert.equal(without.activeTabId, 'id-two');

    await page.locator('.tabBarNewBtn').click();
    assert.equal((await titles(page)).length, 5, 'the page works on');
    await settled(page);
    assert.equal(dialogs.length, 1, 'told once');
    await page.locator('.tabBarTab').first().click();
    await replaceEditorText(page, 'small again');
    const stored = await storedSession(page);
    assert.deepEqual(stored.tabs.map((t) => t.title), ['small again', 'two', 'three', 'four', 'Untitled'], 'stored again once it fits');
    await replaceEditorText(page, large);
    await settled(page);
    assert.equal(dialogs.length, 2, 'told again after it had been stored');
    await close();
  });
});
