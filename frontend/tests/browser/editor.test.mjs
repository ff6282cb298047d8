// The editor's features in headless Chromium with a fake host: the result column, its width,
// completion, the key bindings, the search and go-to-line panels, and the language's colours.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { pasteIntoEditor, startBrowserHarness, watchForProblems } from './pageHarness.mjs';

// A host whose `evaluate_notebook` answers by simple rules, or by window.__replyFor when a test
// sets it; with window.__holdReplies the replies wait in window.__heldReplies until released.
function fakeHost() {
  window.__requests = [];
  const lineResult = (source, id, variables) => {
    const base = { id, lineNumber: id + 1, source, resultText: null, message: null, availableVariables: [...variables] };
    const assignment = /^([A-Za-z_]\w*) = (.+)$/.exec(source);
    const error = /^err(?: (.*))?$/.exec(source);
    if (source.trim() === '') return { ...base, kind: { type: 'empty' } };
    if (source.startsWith('#')) return { ...base, kind: { type: 'comment' } };
    if (source === 'both') return { ...base, kind: { type: 'error' }, resultText: 'r', message: 'm' };
    if (error) return { ...base, kind: { type: 'error' }, message: error[1] ?? null };
    if (assignment) return { ...base, kind: { type: 'assignment', name: assignment[1] }, resultText: assignment[2] };
    return { ...base, kind: { type: 'expression' }, resultText: source };
  };
  window.__defaultReply = (document) => {
    if (document === '') return { lines: [] };
    const variables = new Set();
    return {
      lines: document.split('\n').map((source, id) => {
        const line = lineResult(source, id, [...variables].sort());
        if (line.kind.type === 'assignment') variables.add(line.kind.name);
        return line;
      }),
    };
  };
  window.__heldReplies = [];
  window.isZenvel = true;
  window.__ZENVEL_INTERNALS__ = {
    invoke(cmd, args = {}) {
      // The menu bar and the update check of the host's start-up are not what these tests look at.
      if (cmd.startsWith('plugin:menu|') || cmd === 'plugin:resources|close' || cmd === 'plugin:updater|check') {
        return Promise.resolve(cmd === 'plugin:menu|new' ? [1, 'menu'] : null);
      }
      if (cmd !== 'evaluate_notebook') return Promise.reject(`Command ${cmd} not found`);
      window.__requests.push(args);
      const replyFor = window.__replyFor ?? window.__defaultReply;
      if (!window.__holdReplies) return Promise.resolve(replyFor(args.document));
      return new Promise((resolve) => window.__heldReplies.push({ document: args.document, resolve }));
    },
    transformCallback: () => 0,
    unregisterCallback() {},
    runCallback() {},
    metadata: { currentWindow: { label: 'main' }, currentWebview: { windowLabel: 'main', label: 'main' } },
  };
}

let harness;
before(async () => {
  harness = await startBrowserHarness();
});
after(async () => harness?.close());

async function openEditor({ storedWidth, permissions = [] } = {}) {
  const context = await harness.browser.newContext({ viewport: { width: 1100, height: 720 } });
  if (permissions.length) await context.grantPermissions(permissions, { origin: harness.server.url });
  await context.addInitScript(fakeHost);
  if (storedWidth !== undefined) {
    await context.addInitScript((width) => localStorage.setItem('quillsum.notebookResultGutterWidthPx', width), storedWidth);
  }
  const page = await context.newPage();
  const problems = watchForProblems(page);
  await page.goto(harness.server.url);
  await page.locator('.cm-editor').waitFor();
  await page.waitForFunction(() => window.__requests.length >= 1);
  const close = async () => {
    await context.close();
    problems.check();
  };
  return { page, close };
}

// Replaces the notebook and waits until the reply to the new text is shown.
async function setNotebook(page, text) {
  await page.locator('.cm-content').focus();
  await page.keyboard.press('Control+a');
  await pasteIntoEditor(page, text);
  await page.waitForFunction((expected) => window.__requests.at(-1)?.document === expected, text);
  await frames(page);
}

const frames = (page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

// The result column's rows in order: the cell's text and title, and whether the row is an error row.
const column = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('.cm-notebook-result-gutter > .cm-gutterElement')]
      .filter((row) => row.style.visibility !== 'hidden')
      .map((row) => {
        const cell = row.querySelector('.cm-notebookResultGutterCell');
        return [cell ? cell.textContent : null, cell?.getAttribute('title') ?? null, row.classList.contains('cm-notebookResultGutterRow--error')];
      }),
  );

const editorLines = (page) => page.evaluate(() => [...document.querySelectorAll('.cm-content .cm-line')].map((line) => line.textContent));
const cursorLine = (page) => page.evaluate(() => Number(document.querySelector('.cm-lineNumbers .cm-activeLineGutter')?.textContent));

describe('the result column', () => {
  it('shows each line`s message or result, error rows and tooltips, and copies a row on double-click', async () => {
    const { page, close } = await openEditor({ permissions: ['clipboard-read', 'clipboard-write'] });
    await setNotebook(page, 'a = 5\n# note\nerr x\nerr\n\nplain\nboth');
    assert.deepEqual(await column(page), [
      ['5', '5', false],
      [null, null, false],
      ['x', 'x', true],
      ['\u00a0', null, true],
      [null, null, false],
      ['plain', 'plain', false],
      ['m', 'm', true],
    ]);
    const marks = await page.evaluate(() => [...document.querySelectorAll('.cm-notebookErrorMark')].map((m) => m.textContent));
    assert.deepEqual(marks, ['x']);

    const rows = page.locator('.cm-notebook-result-gutter > .cm-gutterElement:not([style*="hidden"])');
    await rows.nth(0).locator('.cm-notebookResultGutterCell').dblclick();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '5');
    await rows.nth(3).dblclick();
    await rows.nth(1).dblclick();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '5', 'rows without text copy nothing');
    await rows.nth(5).dblclick();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'plain');
    await close();
  });

  it('shows what the rules give for replies with missing, extra, unordered, repeated or empty lines', async () => {
    const { page, close } = await openEditor();
    await page.evaluate(() => {
      const line = (lineNumber, resultText, type = 'expression') => ({
        id: lineNumber - 1, lineNumber, source: '', kind: { type }, resultText, message: type === 'error' ? 'gone' : null, availableVariables: [],
      });
      window.__replyFor = () => ({
        lines: [line(3, 'three'), line(1, 'one'), line(1, 'second one'), line(2, ''), line(4, 'gone', 'error'), line(9, 'nine'), line(0, 'zero')],
      });
    });
    await setNotebook(page, 'a\nb\nc\ngone\ne');
    assert.deepEqual(await column(page), [
      ['one', 'one', false],
      [null, null, false],
      ['three', 'three', false],
      ['gone', 'gone', true],
      [null, null, false],
    ]);
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.cm-notebookErrorMark')].map((m) => m.textContent)), ['gone']);
    await page.evaluate(() => {
      window.__replyFor = () => ({ lines: [] });
    });
    await setNotebook(page, 'a\nb');
    assert.deepEqual(await column(page), [[null, null, false], [null, null, false]]);
    await close();
  });

  it('redraws only the rows whose marker changed', async () => {
    const { page, close } = await openEditor();
    await setNotebook(page, 'a = 1\nb = 2\nc = 3');
    const cells = await page.evaluate(() => {
      window.__cells = [...document.querySelectorAll('.cm-notebookResultGutterCell')];
      return window.__cells.length;
    });
    assert.equal(cells, 3);
    await page.locator('.cm-content').press('Control+End');
    await page.keyboard.type('4');
    await page.waitForFunction(() => document.querySelectorAll('.cm-notebookResultGutterCell')[2]?.textContent === '34');
    const kept = await page.evaluate(() => [...document.querySelectorAll('.cm-notebookResultGutterCell')].map((cell, i) => cell === window.__cells[i]));
    assert.deepEqual(kept, [true, true, false]);
    await close();
  });

  for (const [stored, expected] of [['1000', 480], ['50', 125], ['200.7', 200], ['wide', 160]]) {
    it(`starts ${expected} px wide with the stored width ${JSON.stringify(stored)}`, async () => {
      const { page, close } = await openEditor({ storedWidth: stored });
      const width = await page.evaluate(() => document.querySelector('.cm-notebook-result-gutter').getBoundingClientRect().width);
      assert.equal(Math.round(width), expected);
      await close();
    });
  }

  it('is dragged by its handle, stops at both bounds and stores the width when the drag ends', async () => {
    const { page, close } = await openEditor();
    const handle = page.locator('.cm-notebook-result-gutter > .cm-notebook-result-gutter-resize[aria-hidden="true"]');
    const width = () => page.evaluate(() => Math.round(document.querySelector('.cm-notebook-result-gutter').getBoundingClientRect().width));
    const stored = () => page.evaluate(() => localStorage.getItem('quillsum.notebookResultGutterWidthPx'));
    const drag = async (dx) => {
      const box = await handle.boundingBox();
      const x = box.x + box.width / 2;
      const y = box.y + 40;
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + dx / 2, y);
      await page.mouse.move(x + dx, y);
      const during = await width();
      await page.mouse.up();
      return during;
    };
    assert.equal(await width(), 160);
    assert.equal(await stored(), null);
    assert.equal(await drag(40), 200);
    assert.equal(await stored(), '200');
    assert.equal(await drag(900), 480);
    assert.equal(await stored(), '480');
    assert.equal(await drag(-900), 125);
    assert.equal(await stored(), '125');

    // The handle comes back after the rows are drawn anew.
    await setNotebook(page, Array.from({ length: 200 }, (_, i) => `v${i} = ${i}`).join('\n'));
    await page.evaluate(() => {
      document.querySelector('.cm-scroller').scrollTop = 2000;
    });
    await frames(page);
    assert.equal(await page.evaluate(() => document.querySelector('.cm-notebook-result-gutter').lastElementChild.className), 'cm-notebook-result-gutter-resize');
    await close();
  });
});

describe('completion', () => {
  const openList = (page) => page.locator('.cm-tooltip-autocomplete');
  const listed = (page) =>
    page.evaluate(() =>
      [...document.querySelectorAll('.cm-tooltip-autocomplete > ul > *')].map((item) =>
        item.tagName === 'COMPLETION-SECTION'
          ? `[${item.textContent}]`
          : `${item.querySelector('.cm-completionLabel').textContent}:${[...item.querySelector('.cm-completionIcon').classList].at(-1)}`,
      ),
    );

  it('opens from two typed characters, or on request, with its sections, and Enter accepts', async () => {
    const { page, close } = await openEditor();
    await setNotebook(page, 'price = 1\nprices = 2\n');
    await page.locator('.cm-content').press('Control+End');
    await page.keyboard.type('p');
    await page.waitForTimeout(400);
    assert.equal(await openList(page).count(), 0, 'one character opens nothing');

    await page.keyboard.type('r');
    await openList(page).waitFor();
    assert.deepEqual(await listed(page), [
      '[Variables]',
      'price:cm-completionIcon-variable',
      'prices:cm-completionIcon-variable',
      '[This line]',
      'prev:cm-completionIcon-notebook',
    ]);
    // The list takes keys only once it has been open a moment.
    await page.waitForTimeout(150);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    assert.deepEqual(await editorLines(page), ['price = 1', 'prices = 2', 'prices']);
    await page.waitForTimeout(150);
    assert.equal(await openList(page).count(), 0);

    await page.keyboard.press('Enter');
    await page.keyboard.press('Control+Space');
    await page.waitForTimeout(300);
    assert.equal(await openList(page).count(), 0, 'nothing for a line the last reply does not have');
    await page.waitForFunction(() => window.__requests.at(-1).document.endsWith('prices\n'));
    await page.waitForTimeout(100);
    await page.keyboard.press('Control+Space');
    await openList(page).waitFor();
    await page.waitForTimeout(150);
    const all = await listed(page);
    assert.deepEqual(all.filter((entry) => entry.startsWith('[')), ['[Variables]', '[This line]', '[Functions]', '[Constants]']);
    assert.ok(all.includes('sqrt:cm-completionIcon-function') && all.includes('pi:cm-completionIcon-constant'), all.join(' '));
    await page.keyboard.press('Escape');
    await page.waitForTimeout(100);
    assert.equal(await openList(page).count(), 0);

    // A whole name typed closes the list, so Enter starts a new line.
    await page.keyboard.type('prices');
    await page.waitForTimeout(300);
    await page.keyboard.press('Enter');
    assert.deepEqual(await editorLines(page), ['price = 1', 'prices = 2', 'prices', 'prices', '']);
    await close();
  });
});

describe('the key bindings', () => {
  it('runs the editing keys', async () => {
    const { page, close } = await openEditor();
    const content = page.locator('.cm-content');
    const run = async (keys, expected, message) => {
      for (const key of keys) await page.keyboard.press(key);
      assert.deepEqual(await editorLines(page), expected, message);
    };
    await setNotebook(page, 'one\ntwo\nthree');
    await content.press('Control+Home');
    await run(['Control+Shift+D'], ['one', 'one', 'two', 'three'], 'Mod-Shift-d duplicates the line below');
    await run(['Control+z'], ['one', 'two', 'three'], 'Mod-z undoes');
    await run(['Control+y'], ['one', 'one', 'two', 'three'], 'Mod-y redoes');
    await run(['Control+z', 'Control+Shift+Z'], ['one', 'one', 'two', 'three'], 'Ctrl-Shift-z redoes');
    await run(['Control+z', 'Alt+ArrowDown'], ['two', 'one', 'three'], 'Alt-ArrowDown moves the line down');
    await run(['Shift+Alt+ArrowUp'], ['two', 'one', 'one', 'three'], 'Shift-Alt-ArrowUp copies it up');
    await run(['Control+Shift+K'], ['two', 'one', 'three'], 'Shift-Mod-k deletes it');
    await run(['Control+/'], ['two', '// one', 'three'], 'Mod-/ comments with "//"');
    await run(['Control+/'], ['two', 'one', 'three'], 'and uncomments');
    await run(['Tab'], ['two', '  one', 'three'], 'Tab indents');
    await run(['Control+]'], ['two', '    one', 'three'], 'Mod-] indents more');
    await run(['Control+['], ['two', '  one', 'three'], 'Mod-[ indents less');
    await run(['End', 'Enter', 'x'], ['two', '  one', '  x', 'three'], 'Enter keeps the indentation');
    await run(['Shift+Tab'], ['two', '  one', 'x', 'three'], 'Shift-Tab indents less');
    await run(['Shift+Enter', 'y'], ['two', '  one', 'x', 'y', 'three'], 'Shift-Enter starts one line');
    await run(['Backspace', 'Backspace'], ['two', '  one', 'x', 'three'], 'Backspace deletes');
    await run(['Control+Enter'], ['two', '  one', 'x', '', 'three'], 'Mod-Enter inserts a blank line after');
    await run(['Control+Alt+ArrowDown', 'z'], ['two', '  one', 'x', 'z', 'zthree'], 'Mod-Alt-ArrowDown adds a cursor below');
    await run(['Escape', 'Control+z', 'Control+z'], ['two', '  one', 'x', 'three'], 'Escape keeps one cursor');
    assert.equal(await cursorLine(page), 3);
    await close();
  });

  it('opens the find-and-replace panel with the selected text, finds, and closes on Escape', async () => {
    const { page, close } = await openEditor();
    await setNotebook(page, 'price = 2\nPrice * 2\nprice + prices');
    await page.locator('.cm-content').press('Control+Home');
    await page.keyboard.press('Shift+End');
    await page.keyboard.press('Shift+Home');
    await page.keyboard.down('Shift');
    for (let i = 0; i < 5; i += 1) await page.keyboard.press('ArrowRight');
    await page.keyboard.up('Shift');
    await page.keyboard.press('Control+f');
    const panel = page.locator('.cm-panels-bottom .cm-panel.cm-search');
    await panel.waitFor();
    const controls = await panel.evaluate((element) =>
      [...element.querySelectorAll('input, button, br, label, .cm-search-hit-count')].filter((c) => c.closest('label') === null || c.tagName === 'LABEL').map((c) => {
        if (c.tagName === 'BR') return 'br';
        if (c.classList.contains('cm-search-hit-count')) return `count:${c.textContent}`;
        if (c.tagName === 'LABEL') return `label:${c.textContent.trim()}:${c.querySelector('input').checked}`;
        if (c.tagName === 'INPUT') return `field:${c.placeholder}`;
        return `button:${c.textContent}${c.name === 'close' ? `:${c.getAttribute('aria-label')}` : ''}`;
      }),
    );
    assert.deepEqual(controls, [
      'field:Find', 'button:next', 'button:previous', 'button:all',
      'label:match case:false', 'label:regexp:false', 'label:by word:false', 'br',
      'field:Replace', 'button:replace', 'button:replace all', 'count:4 matches', 'button:×:close',
    ]);
    assert.equal(await panel.locator('input[name=search]').inputValue(), 'price');
    assert.equal(await page.evaluate(() => document.activeElement.name), 'search');
    // Case-insensitive and not whole-word: Price and the start of prices match too.
    await page.waitForFunction(() => document.querySelectorAll('.cm-searchMatch').length === 4);
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('.cm-searchMatch-selected').textContent(), 'Price');
    await page.keyboard.press('Shift+Enter');
    assert.equal(await cursorLine(page), 1);
    await page.keyboard.press('Escape');
    assert.equal(await panel.count(), 0);
    await close();
  });

  it('goes to a line from the go-to-line panel and closes it on other text', async () => {
    const { page, close } = await openEditor();
    await setNotebook(page, Array.from({ length: 10 }, (_, i) => `line ${i + 1}`).join('\n'));
    await page.locator('.cm-content').press('Control+Home');
    await page.keyboard.press('ArrowDown');
    const panel = page.locator('.cm-panel.cm-goto-line');
    const goTo = async (text) => {
      await page.keyboard.press('Control+Alt+g');
      await panel.waitFor();
      const prefilled = await panel.locator('input').inputValue();
      await panel.locator('input').fill(text);
      await page.keyboard.press('Enter');
      await panel.waitFor({ state: 'detached' });
      return prefilled;
    };
    assert.equal(await goTo('7'), '2');
    assert.equal(await cursorLine(page), 7);
    assert.equal(await goTo('-2'), '7');
    assert.equal(await cursorLine(page), 5);
    assert.equal(await goTo('99'), '5');
    assert.equal(await cursorLine(page), 10);
    await goTo('50%');
    assert.equal(await cursorLine(page), 5);
    await goTo('3:4');
    assert.equal(await cursorLine(page), 3);
    await page.keyboard.type('X');
    assert.equal((await editorLines(page))[2], 'lineX 3');
    await goTo('three');
    assert.equal(await cursorLine(page), 3);
    assert.ok(await panel.locator('button', { hasText: 'go' }).count() === 0);
    await close();
  });
});

describe('the notebook language', () => {
  it('colours tokens through the highlight style', async () => {
    const { page, close } = await openEditor();
    await setNotebook(page, 'total = $5 + 2kg * 10% # note');
    const styles = await page.evaluate(() => {
      const host = document.querySelector('.cm-notebook-host');
      const resolve = (property) => {
        const probe = document.createElement('span');
        probe.style.color = `var(${property})`;
        host.append(probe);
        const colour = getComputedStyle(probe).color;
        probe.remove();
        return colour;
      };
      const spans = [...document.querySelectorAll('.cm-line span')];
      const styleOf = (text) => {
        const span = spans.find((s) => s.textContent === text);
        const style = getComputedStyle(span);
        return [style.color, style.fontStyle, style.fontWeight];
      };
      return {
        variable: [styleOf('total')[0], resolve('--syn-variable')],
        operator: [styleOf('=')[0], resolve('--syn-operator')],
        currency: [styleOf('$')[0], resolve('--syn-currency')],
        number: [styleOf('5')[0], resolve('--syn-number')],
        unit: [styleOf('kg')[0], resolve('--syn-unit'), styleOf('kg')[2]],
        keyword: [styleOf('%')[0], resolve('--syn-keyword')],
        comment: [styleOf('# note')[0], resolve('--syn-comment'), styleOf('# note')[1]],
      };
    });
    for (const [name, [actual, expected]] of Object.entries(styles)) assert.equal(actual, expected, name);
    assert.equal(styles.unit[2], '500');
    assert.equal(styles.comment[2], 'italic');
    await close();
  });
});

describe('speed', () => {
  it('measures the column redraw for a 10,000-line reply and completion over 1,000 variables', async () => {
    const { page, close } = await openEditor();
    const variables = Array.from({ length: 1000 }, (_, i) => `name${i}`);
    const notebook = Array.from({ length: 10000 }, (_, i) => (i < 1000 ? `${variables[i]} = ${i}` : `name${i % 1000} * 2 + ${i}`)).join('\n');
    await page.evaluate(() => {
      window.__holdReplies = true;
    });
    await pasteIntoEditor(page, notebook);
    await page.waitForFunction(() => window.__heldReplies.length > 0, null, { timeout: 10000 });
    const redraws = [];
    for (let round = 0; round < 7; round += 1) {
      if (round > 0) {
        // A move to another line sends a new request after the wait.
        const held = await page.evaluate(() => window.__heldReplies.length);
        await page.keyboard.press(round % 2 ? 'ArrowUp' : 'ArrowDown');
        await page.waitForFunction((n) => window.__heldReplies.length > n, held);
      }
      // Each round's texts differ, so every visible row changes.
      redraws.push(
        await page.evaluate(async (round) => {
          const { document: text, resolve } = window.__heldReplies.at(-1);
          const reply = window.__defaultReply(text);
          for (const line of reply.lines) if (line.resultText !== null) line.resultText = `${line.resultText} #${round}`;
          const gutter = document.querySelector('.cm-notebook-result-gutter');
          const drawn = new Promise((done) => {
            new MutationObserver((_, observer) => {
              observer.disconnect();
              done(performance.now());
            }).observe(gutter, { childList: true, subtree: true, characterData: true });
          });
          const start = performance.now();
          resolve(reply);
          const end = await drawn;
          await new Promise((done) => requestAnimationFrame(done));
          const rows = gutter.querySelectorAll('.cm-notebookResultGutterCell');
          if (![...rows].some((cell) => cell.textContent.endsWith(`#${round}`))) throw new Error('the column did not change');
          return { redraw: end - start, frame: performance.now() - start };
        }, round),
      );
    }
    redraws.shift(); // the first also lays out the pasted notebook
    const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    console.log(
      `# figure: 10,000-line reply applied to the visible column: median ${median(redraws.map((r) => r.redraw)).toFixed(1)} ms ` +
        `(${redraws.map((r) => r.redraw.toFixed(1)).join(', ')}), to the next frame median ${median(redraws.map((r) => r.frame)).toFixed(1)} ms`,
    );

    await page.evaluate(() => {
      window.__holdReplies = false;
    });
    await page.locator('.cm-content').press('Control+End');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.__requests.at(-1).document.endsWith('\n'));
    await page.waitForTimeout(400);
    const completions = [];
    for (let round = 0; round < 5; round += 1) {
      await page.keyboard.type('na');
      // The component waits 50 ms before it asks the source; the answer is timed from then.
      const figure = await page.evaluate(
        () =>
          new Promise((done) => {
            const original = window.setTimeout;
            let asked = null;
            window.setTimeout = (callback, delay, ...rest) =>
              original(
                (...args) => {
                  if (delay === 50 && asked === null) asked = performance.now();
                  return callback(...args);
                },
                delay,
                ...rest,
              );
            const start = performance.now();
            new MutationObserver((_, observer) => {
              if (!document.querySelector('.cm-tooltip-autocomplete li')) return;
              observer.disconnect();
              window.setTimeout = original;
              const shown = performance.now();
              done({ total: shown - start, answer: asked === null ? NaN : shown - asked });
            }).observe(document.body, { childList: true, subtree: true });
            document.querySelector('.cm-content').dispatchEvent(new KeyboardEvent('keydown', { key: ' ', code: 'Space', ctrlKey: true, bubbles: true, cancelable: true }));
          }),
      );
      completions.push(figure);
      assert.ok((await page.locator('.cm-tooltip-autocomplete li').count()) > 0);
      await page.keyboard.press('Escape');
      await page.keyboard.press('Backspace');
      await page.keyboard.press('Backspace');
    }
    console.log(
      `# figure: completion over 10,000 lines and 1,000 variables, the source asked to the list shown: ` +
        `median ${median(completions.map((c) => c.answer)).toFixed(1)} ms (${completions.map((c) => c.answer.toFixed(1)).join(', ')}); ` +
        `from the key, with the component's 50 ms wait: median ${median(completions.map((c) => c.total)).toFixed(1)} ms`,
    );
    await close();
  });
});
