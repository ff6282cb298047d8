// The GTK host end to end: the test host (real backend, dispatch and access
// check, a small page) driven through WebKitWebDriver.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pause, pressKeys, windowGone, windowTitled } from './desktop.js';
import { invokeInPage, markedWebProcess, processesOf, startProgram, topLevelWindows, waitFor } from './driver.js';

const binary = process.env.ZENVEL_TEST_HOST;

describe('zenvel GTK host', { skip: binary ? false : 'ZENVEL_TEST_HOST is not set' }, () => {
  let program;
  let driver;

  before(async () => {
    program = await startProgram(binary);
    driver = program.driver;
  });
  after(async () => program && program.stop());

  test('opens the window "main" with its title and size, and the page sees the host', async () => {
    const window = await waitFor(() => topLevelWindows().find((w) => w.name === 'Quillsum'));
    assert.ok(window, 'a top-level window titled "Quillsum": ' + JSON.stringify(topLevelWindows()));
    assert.deepEqual([window.width, window.height], [1100, 720]);
    const rect = await driver.manage().window().getRect();
    assert.deepEqual([rect.width, rect.height], [1100, 720]);
    assert.equal(await driver.getCurrentUrl(), 'zenvel://localhost/index.html');
    const page = await driver.executeScript(
      'return { flag: window.isZenvel, metadata: window.__ZENVEL_INTERNALS__.metadata, title: document.title }',
    );
    assert.deepEqual(page, {
      flag: true,
      metadata: { currentWindow: { label: 'main' }, currentWebview: { windowLabel: 'main', label: 'main' } },
      title: 'zenvel test page',
    });
  });

  test('the window keeps its minimum size of 600 × 400 and resizes above it', async () => {
    const window = driver.manage().window();
    try {
      await window.setRect({ width: 300, height: 200 });
      const clamped = await window.getRect();
      assert.deepEqual([clamped.width, clamped.height], [600, 400]);
      await window.setRect({ width: 900, height: 650 });
      const free = await window.getRect();
      assert.deepEqual([free.width, free.height], [900, 650]);
    } finally {
      await window.setRect({ width: 1100, height: 720 });
    }
  });

  test('a page call reaches handle_invoke through the access check and comes back', async () => {
    const reply = await invokeInPage(driver, 'evaluate_notebook', { document: 'price = 12.50\nprice * 2' });
    assert.ok(reply.ok, JSON.stringify(reply));
    assert.deepEqual(reply.ok.lines.map((line) => line.resultText), ['12.5', '25']);
    const bad = await invokeInPage(driver, 'evaluate_notebook', { activeLineIndex: 1 });
    assert.equal(typeof bad.err, 'string');
    assert.match(bad.err, /document/);
    const unknown = await invokeInPage(driver, 'echo', { text: 'é"\\\n' });
    assert.deepEqual(unknown, { ok: { text: 'é"\\\n' } });
    // The same calls as text: the body as JSON text, failures as invoke gives them.
    const asText = (cmd, args) =>
      driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         window.__ZENVEL_INTERNALS__.invokeText(arguments[0], arguments[1]).then((ok) => done({ ok }), (err) => done({ err }));`,
        cmd,
        args,
      );
    const text = await asText('evaluate_notebook', { document: 'price = 12.50\nprice * 2' });
    assert.equal(typeof text.ok, 'string');
    assert.match(text.ok, /^\{"lines":\[\{"id":0,"lineNumber":1,"source":"price = 12.50",/);
    assert.deepEqual(JSON.parse(text.ok), reply.ok);
    assert.deepEqual(await asText('evaluate_notebook', { activeLineIndex: 1 }), bad);
    // A few characters past ASCII travel as escapes: the same JSON value.
    const echoed = await asText('echo', { text: 'é"\\\n' });
    assert.equal(echoed.ok, '{"text":"\\u00e9\\"\\\\\\n"}');
    assert.deepEqual(JSON.parse(echoed.ok), { text: 'é"\\\n' });
  });

  test('the scheme serves assets with their type, 404 for unknown keys, and checks calls sent as fetch', async () => {
    const result = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const probe = async (path) => {
        const response = await fetch(path);
        return [response.status, response.headers.get('Content-Type'), (await response.text()).length > 0];
      };
      const call = async (cmd) => {
        const response = await fetch('zenvel://localhost/.zenvel/invoke', {
          method: 'POST', body: JSON.stringify({ cmd, payload: { document: '2*3' } }) });
        return JSON.parse(await response.text());
      };
      (async () => ({
        index: await probe('zenvel://localhost/'),
        script: await probe('/bench.js'),
        missing: await probe('/assets/missing.js'),
        allowed: await call('evaluate_notebook'),
        refused: await call('forbidden_echo'),
      }))().then(done, (err) => done({ err: String(err) }));`);
    assert.deepEqual(result.index, [200, 'text/html', true]);
    assert.deepEqual(result.script, [200, 'text/javascript', true]);
    assert.equal(result.missing[0], 404);
    assert.equal(result.allowed.ok.lines[0].resultText, '6');
    assert.match(String(result.refused.err), /forbidden_echo/);
  });

  test('a refused command is rejected before any handler runs', async () => {
    const refused = await invokeInPage(driver, 'forbidden_echo', { text: 'x' });
    assert.equal(typeof refused.err, 'string');
    assert.match(refused.err, /forbidden_echo/);
    const service = await invokeInPage(driver, 'plugin:window|set_title', { title: 'x' });
    assert.match(String(service.err), /set_title/);
    const seen = await invokeInPage(driver, 'seen_commands', {});
    assert.ok(seen.ok.includes('evaluate_notebook'), 'granted calls are recorded: ' + JSON.stringify(seen.ok));
    assert.ok(!seen.ok.includes('forbidden_echo'), 'the refused call reached the handler');
  });

  test('bytes payloads, answers from the pool and host-to-page callbacks', async () => {
    assert.deepEqual(await invokeInPage(driver, 'echo', new Uint8Array([0, 1, 2, 255])), { ok: 4 });
    assert.deepEqual(await invokeInPage(driver, 'plugin:testhost|answer_later', { value: { n: 7 } }), {
      ok: { n: 7 },
    });
    const delivered = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const internals = window.__ZENVEL_INTERNALS__;
      const got = [];
      const id = internals.transformCallback((value) => got.push(value), true);
      internals.invoke('plugin:testhost|call_back', { id, value: { menu: 'copy', text: '</script>\\u2028' } })
        .then(() => internals.invoke('plugin:testhost|call_back', { id, value: 'again' }))
        .then(() => setTimeout(() => done(got), 300), (err) => done({ err }));`);
    assert.deepEqual(delivered, [{ menu: 'copy', text: '</script>\u2028' }], 'a once callback runs exactly once');
  });

  test('a menu item reaches its page callback and the predefined Copy copies the selection', async () => {
    const setUp = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const internals = window.__ZENVEL_INTERNALS__;
      window.menuActions = [];
      const handler = internals.transformCallback((id) => window.menuActions.push(id));
      (async () => {
        const [menu] = await internals.invoke('plugin:menu|new', { kind: 'Menu', options: {} });
        await internals.invoke('plugin:menu|append', { rid: menu, items: [{ kind: 'Submenu', options: {
          text: 'Edit',
          items: [
            { kind: 'MenuItem', options: { id: 'e2e-item', text: 'E2E Item' }, handler },
            { kind: 'Predefined', options: { item: 'Copy', text: 'Copy' } },
          ] } }] });
        await internals.invoke('plugin:menu|set_as_app_menu', { rid: menu });
        const range = document.createRange();
        range.selectNodeContents(document.getElementById('text'));
        getSelection().removeAllRanges();
        getSelection().addRange(range);
      })().then(() => done({ ok: true }), (err) => done({ err: String(err) }));`);
    assert.deepEqual(setUp, { ok: true });

    assert.deepEqual(await invokeInPage(driver, 'plugin:testhost|activate_menu_item', { label: 'E2E Item' }), {
      ok: true,
    });
    const actions = await waitFor(async () => {
      const got = await driver.executeScript('return window.menuActions');
      return got.length ? got : null;
    });
    assert.deepEqual(actions, ['e2e-item']);

    assert.deepEqual(await invokeInPage(driver, 'plugin:testhost|activate_menu_item', { label: 'Copy' }), {
      ok: true,
    });
    const copied = await waitFor(async () => {
      const text = (await invokeInPage(driver, 'plugin:testhost|clipboard_text', {})).ok;
      return text === 'quillsum copy check' ? text : null;
    });
    assert.equal(copied, 'quillsum copy check');
  });

  describe('loads outside the program are blocked', () => {
    let server;
    let hits = [];
    let base;
    before(async () => {
      server = http.createServer((request, response) => {
        hits.push(request.url);
        response.end('<p>remote</p>');
      });
      await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
      base = `http://127.0.0.1:${server.address().port}`;
    });
    after(() => new Promise((resolve) => server.close(resolve)));

    test('main frame, subframe and new window stay local', async () => {
      hits = [];
      await driver.executeScript(`
        const base = arguments[0];
        const local = document.createElement('iframe');
        local.id = 'local';
        local.src = 'zenvel://localhost/frame.html';
        document.body.appendChild(local);
        const remote = document.createElement('iframe');
        remote.src = base + '/subframe';
        document.body.appendChild(remote);
        window.openResult = window.open(base + '/popup');
        const image = new Image();
        image.src = base + '/image-control';
        document.body.appendChild(image);
        setTimeout(() => { location.href = base + '/main-frame'; }, 200);`, base);
      await waitFor(() => hits.includes('/image-control'));
      await new Promise((resolve) => setTimeout(resolve, 1000));
      assert.deepEqual(hits, ['/image-control'], 'only the image (not a navigation) reached the server');
      assert.equal(await driver.getCurrentUrl(), 'zenvel://localhost/index.html');
      const state = await driver.executeScript(`
        const frame = document.getElementById('local');
        return { frame: frame.contentDocument && frame.contentDocument.body.textContent.trim(),
                 popup: window.openResult === null };`);
      assert.deepEqual(state, { frame: 'local frame', popup: true });
      const windows = await driver.getAllWindowHandles();
      assert.equal(windows.length, 1);
    });
  });

  // Last: it ends the process.
  test('workers stuck for good hold up neither other calls nor the end of the process', async () => {
    const fifo = path.join(os.homedir(), 'stuck.fifo');
    fs.rmSync(fifo, { force: true });
    execFileSync('mkfifo', [fifo]);
    const notebook = path.join(os.homedir(), 'stuck-test.qsum');
    fs.writeFileSync(notebook, '1 + 1\n');
    // Three of the four workers wait in the kernel for good.
    for (let i = 0; i < 3; i++) {
      assert.deepEqual(await invokeInPage(driver, 'plugin:testhost|block_worker', { path: fifo }), { ok: null });
    }
    // The fourth still serves the pool, and file reads refuse the FIFO at once.
    for (let i = 0; i < 4; i++) {
      const refused = await invokeInPage(driver, 'plugin:fs|read_text_file', { path: fifo });
      assert.match(refused.err.message, /not a regular file/);
      assert.equal(refused.err.kind, 'not_a_file');
    }
    assert.deepEqual(await invokeInPage(driver, 'plugin:fs|read_text_file', { path: notebook }), { ok: '1 + 1\n' });
    assert.deepEqual(await invokeInPage(driver, 'plugin:testhost|answer_later', { value: 3 }), { ok: 3 });

    // All four stuck, then the last window closes: the process still ends.
    await invokeInPage(driver, 'plugin:testhost|block_worker', { path: fifo });
    assert.ok(processesOf(binary).length >= 1, 'the test host is running');
    // The window may be gone before the answer reaches the driver.
    await invokeInPage(driver, 'plugin:testhost|quit', {}).catch(() => {});
    const gone = await waitFor(() => processesOf(binary).length === 0, 10000);
    assert.ok(gone, 'still running: ' + processesOf(binary).join(' '));
    fs.rmSync(fifo, { force: true });
  });
});

// Without the driver, which cannot follow a page whose process has gone: the test host
// started on a page that reports each load, and its web process killed under it.
describe('zenvel GTK host, a page whose web process ends', { skip: binary ? false : 'ZENVEL_TEST_HOST is not set' }, () => {
  const lostPageTitle = 'Page stopped working';
  test('is loaded again once; lost again straight after, the user is asked, and loading again or quitting follows the answer', async () => {
    const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'zenvel-lost-page-'));
    fs.writeFileSync(
      path.join(scratch, 'loads.html'),
      `<!doctype html><meta charset="utf-8"><script>
         const loads = Number(localStorage.getItem('loads') ?? 0) + 1;
         localStorage.setItem('loads', String(loads));
         window.__ZENVEL_INTERNALS__.invoke('plugin:testhost|report', { line: 'loaded ' + loads });
       </script>`,
    );
    // Marks this host's processes, the web process among them, apart from any other; its own
    // data folder keeps it from handing over to the host the other tests drive.
    const run = path.basename(scratch);
    const mark = `ZENVEL_LOST_PAGE_RUN=${run}`;
    const host = spawn(binary, ['loads.html'], {
      env: {
        ...process.env,
        ZENVEL_TEST_HOST_ASSETS: scratch,
        XDG_DATA_HOME: path.join(scratch, 'data'),
        ZENVEL_LOST_PAGE_RUN: run,
      },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let output = '';
    let errors = '';
    host.stdout.on('data', (chunk) => {
      output += chunk;
    });
    host.stderr.on('data', (chunk) => {
      errors += chunk;
    });
    const webProcess = () => markedWebProcess(mark);
    try {
      assert.ok(await waitFor(() => output.includes('loaded 1'), 20000), `the first load: ${output} ${errors}`);
      const first = webProcess();
      assert.ok(first, 'the web process is found');
      process.kill(Number(first), 'SIGKILL');
      assert.ok(await waitFor(() => output.includes('loaded 2'), 20000), `loaded again: ${output} ${errors}`);
      assert.match(errors, /the page's web process ended \(crashed\); loading the page again/);
      const second = await waitFor(() => webProcess(), 5000);
      assert.ok(second && second !== first, 'a new web process');
      process.kill(Number(second), 'SIGKILL');
      // Not loaded again without the user's say: a page that crashes as it loads would loop.
      const question = await windowTitled(lostPageTitle);
      assert.ok(question, `the question is shown: ${JSON.stringify(topLevelWindows())} ${errors}`);
      assert.match(errors, /asking whether to load it again/);
      await pause(1500);
      assert.doesNotMatch(output, /loaded 3/);
      assert.equal(host.exitCode, null, 'the host is still running');

      // Its default button loads the page again.
      pressKeys(question, 'Return');
      assert.ok(await windowGone(lostPageTitle), 'the question goes');
      assert.ok(await waitFor(() => output.includes('loaded 3'), 20000), `loaded again as asked: ${output} ${errors}`);

      // Lost once more straight after: asked again, and Quit ends the host.
      const third = await waitFor(() => { const pid = webProcess(); return pid && pid !== second ? pid : null; }, 5000);
      assert.ok(third, 'a third web process');
      process.kill(Number(third), 'SIGKILL');
      const again = await windowTitled(lostPageTitle);
      assert.ok(again, `asked again: ${JSON.stringify(topLevelWindows())} ${errors}`);
      pressKeys(again, 'alt+q');
      assert.ok(await waitFor(() => host.exitCode !== null, 10000), `the host ends: ${errors}`);
      assert.doesNotMatch(output, /loaded 4/);
    } finally {
      host.kill('SIGTERM');
      await new Promise((resolve) => (host.exitCode !== null ? resolve() : host.on('exit', resolve)));
      fs.rmSync(scratch, { recursive: true, force: true });
    }
  });
});

// Real key presses at the X server the moment the window maps, before the page is there.
describe('zenvel GTK host, keys typed before the page can take them', { skip: binary ? false : 'ZENVEL_TEST_HOST is not set' }, () => {
  const pages = {
    // The field takes the keyboard well after the page has loaded.
    'late-field.html': `<!doctype html><meta charset="utf-8"><input id="field"><script>
       const field = document.getElementById('field');
       field.addEventListener('input', () =>
         window.__ZENVEL_INTERNALS__.invoke('plugin:testhost|report', { line: 'field ' + JSON.stringify(field.value) }));
       setTimeout(() => field.focus(), 1500);
     </script>`,
    // No field at all: the keys still arrive, at the page itself.
    'no-field.html': `<!doctype html><meta charset="utf-8"><script>
       let keys = '';
       window.addEventListener('keydown', (event) => {
         keys += event.key === 'Backspace' ? '<' : event.key;
         window.__ZENVEL_INTERNALS__.invoke('plugin:testhost|report', { line: 'keys ' + JSON.stringify(keys) });
       });
     </script>`,
  };
  const cases = [
    { page: 'late-field.html', expected: 'field "abd"' },
    { page: 'no-field.html', expected: 'keys "abc<d"' },
  ];
  for (const { page, expected } of cases) {
    test(`${page}: every key reaches the page, in order`, async () => {
      const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'zenvel-early-keys-'));
      fs.writeFileSync(path.join(scratch, page), pages[page]);
      const host = spawn(binary, [page], {
        env: { ...process.env, ZENVEL_TEST_HOST_ASSETS: scratch, XDG_DATA_HOME: path.join(scratch, 'data') },
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      let output = '';
      host.stdout.on('data', (chunk) => {
        output += chunk;
      });
      try {
        const mapped = await waitFor(() => {
          try {
            return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Quillsum$'], { encoding: 'utf8' }).split('\n')[0];
          } catch {
            return null;
          }
        }, 20000);
        assert.ok(mapped, 'the window maps');
        execFileSync('xdotool', ['windowfocus', mapped]);
        execFileSync('xdotool', ['key', '--delay', '30', 'a', 'b', 'c', 'BackSpace', 'd']);
        assert.ok(await waitFor(() => output.includes(expected), 15000), `${expected} in: ${output}`);
      } finally {
        host.kill('SIGTERM');
        await new Promise((resolve) => (host.exitCode !== null ? resolve() : host.on('exit', resolve)));
        fs.rmSync(scratch, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      }
    });
  }
});
