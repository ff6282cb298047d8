// The page's clients of the host services against a recording stand-in for
// the host: the command keys and arguments they send, what they make of the
// answers, and the callbacks they keep and drop. Run: node --test zenvel/tests/js
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../../..');
// The page's own tool chain strips the types.
const { transformWithOxc } = await import(pathToFileURL(join(root, 'frontend', 'node_modules', 'vite', 'dist', 'node', 'index.js')).href);

// Each client compiled to an ES module next to the others, imports given their ".js".
const out = mkdtempSync(join(tmpdir(), 'zenvel-clients-'));
process.on('exit', () => rmSync(out, { recursive: true, force: true }));
for (const name of readdirSync(join(root, 'zenvel', 'js')).filter((file) => file.endsWith('.ts'))) {
  const source = readFileSync(join(root, 'zenvel', 'js', name), 'utf8');
  const { code: outputText } = await transformWithOxc(source, name, { lang: 'ts', target: 'es2022' });
  writeFileSync(join(out, name.replace(/\.ts$/, '.js')), outputText.replace(/from ['"](\.\/[\w-]+)['"]/g, "from '$1.js'"));
}

// The host: records each call and answers from `answers`, keyed by command.
const calls = [];
const callbacks = new Map();
let nextCallback = 1;
let nextRid = 100;
const answers = {
  'plugin:menu|new': (args) => [nextRid++, args.options?.id ?? `made-${nextRid}`],
  'plugin:app|version': () => '0.2.4',
  'plugin:dialog|open': () => '/home/u/budget.qsum',
  'plugin:dialog|ask': () => true,
  'plugin:fs|read_text_file': () => 'rent = 1200\n',
  // "caf", the Latin-1 é, a NUL and 0xFF: bytes no text reply could carry.
  'plugin:fs|read_file': () => 'Y2Fm6QD/',
  'plugin:updater|check': () => ({ rid: 7, version: '0.3.0', currentVersion: '0.2.4', body: 'Notes' }),
  'plugin:window|scale_factor': () => 2,
};
const listeners = {};
globalThis.window = {
  isZenvel: true,
  addEventListener: (type, listener) => {
    listeners[type] = listener;
  },
  __ZENVEL_INTERNALS__: {
    metadata: { currentWindow: { label: 'main' }, currentWebview: { windowLabel: 'main', label: 'main' } },
    invoke: async (cmd, args) => {
      calls.push({ cmd, args: JSON.parse(JSON.stringify(args ?? {})) });
      return answers[cmd] ? answers[cmd](args) : null;
    },
    transformCallback: (fn) => {
      const id = nextCallback++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback: (id) => callbacks.delete(id),
  },
};
const load = (name) => import(pathToFileURL(join(out, `${name}.js`)).href);
const take = () => calls.splice(0);

test('a pop-up menu of new items and predefined items, closed whole afterwards', async () => {
  const { Menu, MenuItem, PredefinedMenuItem } = await load('menu');
  take();
  const chosen = [];
  const toggle = await MenuItem.new({ id: 'editor-copy-smart-toggle', text: 'Copy with result', action: (id) => chosen.push(id) });
  const cut = await PredefinedMenuItem.new({ item: 'Cut' });
  const separator = await PredefinedMenuItem.new({ item: 'Separator' });
  const menu = await Menu.new({ items: [cut, separator, toggle] });
  const made = take();
  assert.deepEqual(made.map((call) => call.args.kind), ['MenuItem', 'Predefined', 'Predefined', 'Menu']);
  assert.deepEqual(made[0].args.options, { id: 'editor-copy-smart-toggle', text: 'Copy with result' });
  assert.deepEqual(made[1].args.options, { item: 'Cut' });
  assert.deepEqual(made[3].args.options.items, [{ rid: cut.rid }, { rid: separator.rid }, { rid: toggle.rid }]);

  // The host calls the item's callback with its id.
  callbacks.get(made[0].args.handler)('editor-copy-smart-toggle');
  assert.deepEqual(chosen, ['editor-copy-smart-toggle']);

  // Without a position the pop-up goes where the page's pointer last was.
  listeners.contextmenu({ clientX: 31, clientY: 47 });
  await menu.popup();
  assert.deepEqual(take(), [{ cmd: 'plugin:menu|popup', args: { rid: menu.rid, window: 'main', at: { x: 31, y: 47 } } }]);

  await menu.close();
  const closed = take().map((call) => call.args.rid).sort();
  assert.deepEqual(closed, [menu.rid, cut.rid, separator.rid, toggle.rid].sort());
  assert.ok(!callbacks.has(made[0].args.handler));
  await menu.close();
  assert.deepEqual(take(), [], 'a second close sends nothing');
});

test('an application menu given inline, with a submenu, accelerators and a disabled item', async () => {
  const { Menu } = await load('menu');
  take();
  const opened = [];
  const menu = await Menu.new({
    items: [
      {
        text: 'File',
        items: [
          { id: 'file-open', text: 'Open…', accelerator: 'CmdOrCtrl+O', action: (id) => opened.push(id) },
          { text: 'Open Recent', items: [{ id: 'file-open-recent-empty', text: 'Empty', enabled: false }] },
          { item: 'Separator' },
        ],
      },
      { text: 'Edit', items: [{ item: 'Undo' }, { item: 'SelectAll' }] },
    ],
  });
  const [made] = take();
  assert.equal(made.cmd, 'plugin:menu|new');
  const file = made.args.options.items[0];
  assert.equal(file.kind, 'Submenu');
  assert.equal(file.options.text, 'File');
  const [open, recent, separator] = file.options.items;
  assert.equal(open.kind, 'MenuItem');
  assert.deepEqual(open.options, { id: 'file-open', text: 'Open…', accelerator: 'CmdOrCtrl+O' });
  assert.equal(typeof open.handler, 'number');
  assert.deepEqual(recent.options.items[0], {
    kind: 'MenuItem',
    options: { id: 'file-open-recent-empty', text: 'Empty', enabled: false },
  });
  assert.deepEqual(separator, { kind: 'Predefined', options: { item: 'Separator' } });
  assert.deepEqual(made.args.options.items[1].options.items.map((item) => item.options.item), ['Undo', 'SelectAll']);

  callbacks.get(open.handler)('file-open');
  assert.deepEqual(opened, ['file-open']);
  await menu.setAsAppMenu();
  assert.deepEqual(take(), [{ cmd: 'plugin:menu|set_as_app_menu', args: { rid: menu.rid } }]);
  await menu.close();
  assert.ok(!callbacks.has(open.handler), 'inline items drop their callbacks with the menu');
});

test('dialogs, files, application information, updater and window', async () => {
  const dialog = await load('dialog');
  const fs = await load('fs');
  const app = await load('app');
  const updater = await load('updater');
  const { getCurrentWindow } = await load('window');
  const processClient = await load('process');
  const opener = await load('opener');
  take();

  const filters = [{ name: 'Quillsum notebook', extensions: ['qsum'] }];
  assert.equal(await dialog.open({ multiple: false, directory: false, filters, title: 'Open notebook' }), '/home/u/budget.qsum');
  await dialog.message('Disk full', { title: 'Save failed', kind: 'error' });
  assert.equal(await dialog.ask('Close "a" with unsaved changes?', { title: 'Unsaved changes', kind: 'warning', okLabel: 'Close tab', cancelLabel: 'Cancel' }), true);
  assert.equal(await fs.readTextFile('/home/u/budget.qsum'), 'rent = 1200\n');
  assert.deepEqual([...(await fs.readFile('/home/u/latin1.qsum'))], [0x63, 0x61, 0x66, 0xe9, 0x00, 0xff]);
  await fs.writeTextFile('/home/u/budget.qsum', 'rent = 1500\n');
  assert.equal(await app.getVersion(), '0.2.4');
  assert.equal(await getCurrentWindow().scaleFactor(), 2);
  await processClient.relaunch();
  await opener.openUrl('https://quillsum.example/');
  assert.deepEqual(take(), [
    { cmd: 'plugin:dialog|open', args: { options: { multiple: false, directory: false, filters, title: 'Open notebook' } } },
    { cmd: 'plugin:dialog|message', args: { message: 'Disk full', title: 'Save failed', kind: 'error' } },
    { cmd: 'plugin:dialog|ask', args: { message: 'Close "a" with unsaved changes?', title: 'Unsaved changes', kind: 'warning', okLabel: 'Close tab', cancelLabel: 'Cancel' } },
    { cmd: 'plugin:fs|read_text_file', args: { path: '/home/u/budget.qsum' } },
    { cmd: 'plugin:fs|read_file', args: { path: '/home/u/latin1.qsum' } },
    { cmd: 'plugin:fs|write_text_file', args: { path: '/home/u/budget.qsum', contents: 'rent = 1500\n' } },
    { cmd: 'plugin:app|version', args: {} },
    { cmd: 'plugin:window|scale_factor', args: { label: 'main' } },
    { cmd: 'plugin:process|restart', args: {} },
    { cmd: 'plugin:opener|open_url', args: { url: 'https://quillsum.example/' } },
  ]);

  const update = await updater.check();
  assert.equal(update.version, '0.3.0');
  assert.equal(update.body, 'Notes');
  await update.downloadAndInstall();
  assert.deepEqual(take().slice(1), [{ cmd: 'plugin:updater|download_and_install', args: { rid: 7 } }]);

  // A program with nothing to check says why, as a failure of its own kind.
  const offering = answers['plugin:updater|check'];
  answers['plugin:updater|check'] = () => ({ unavailable: 'This build of Quillsum has no update server.' });
  try {
    await assert.rejects(updater.check(), (failure) => {
      assert.ok(failure instanceof updater.UpdatesUnavailable);
      assert.equal(failure.message, 'This build of Quillsum has no update server.');
      return true;
    });
  } finally {
    answers['plugin:updater|check'] = offering;
  }
  assert.deepEqual(take(), [{ cmd: 'plugin:updater|check', args: {} }]);
});

test('file failures read as the host\'s text and name their kind, whatever the text says', async () => {
  const fs = await load('fs');
  const path = '/home/u/budget.qsum';
  const gone = { kind: 'not_found', message: `failed to open ${path}: Datei oder Verzeichnis nicht gefunden` };
  const cases = [
    ['a file gone, in German', gone, gone.message, 'not_found'],
    ['a folder in its place', { kind: 'not_a_file', message: `failed to read ${path}: Is a directory` }, `failed to read ${path}: Is a directory`, 'not_a_file'],
    // English words that name a kind are no kind: only the host's kind is.
    ['a refusal before the service', `Command plugin:fs|read_file not allowed: No such file or directory`, `Command plugin:fs|read_file not allowed: No such file or directory`, 'failed'],
  ];
  const calls = {
    'plugin:fs|read_file': () => fs.readFile(path),
    'plugin:fs|read_text_file': () => fs.readTextFile(path),
    'plugin:fs|write_text_file': () => fs.writeTextFile(path, 'rent = 1500\n'),
  };
  const kept = { ...answers };
  try {
    for (const [label, rejection, text, kind] of cases) {
      for (const [cmd, call] of Object.entries(calls)) {
        answers[cmd] = () => {
          throw rejection;
        };
        const failure = await call().then(() => assert.fail(`${label}, ${cmd}: no failure`), (error) => error);
        assert.equal(String(failure), text, `${label}, ${cmd}`);
        assert.equal(typeof rejection === 'string' ? failure : failure.message, text, `${label}, ${cmd}`);
        assert.equal(fs.fileErrorKind(failure), kind, `${label}, ${cmd}`);
      }
    }
  } finally {
    for (const cmd of Object.keys(calls)) delete answers[cmd];
    Object.assign(answers, kept);
  }
  take();
});
