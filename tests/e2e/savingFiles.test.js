// The real program saves a notebook whatever language the system speaks and
// keeps what its file is: under a German locale a file deleted since it was
// read is written without a question, a folder in its place fails the save
// with the system's own reason, and a file with a second name or reached
// through a link is written where it is. Keys go in at the X server; the
// message's text is read through the accessibility bus.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startAccessibilitySession } from './accessibility.js';
import { chooseFile, pause, pressKeys, windowGone, windowTitled } from './desktop.js';
import { programUnderTest, waitFor } from './driver.js';
import { becomes, contents, startInWindow, typeLineAtEnd } from './pageProbes.js';

const { binary, skip } = programUnderTest();

const german = 'de_DE.UTF-8';

const activeTab = (driver) =>
  driver.executeScript(`
    const tab = document.querySelector('.tabBarTab[aria-selected="true"]');
    return { title: tab.querySelector('.tabBarTabTitle').textContent, dirty: tab.classList.contains('tabBarTab--dirty') };`);

describe('the Quillsum program saving under a German locale', { skip }, () => {
  const folder = path.join(os.homedir(), 'saving');
  let session;
  let program;
  let driver;
  let main;

  before(async () => {
    fs.mkdirSync(folder, { recursive: true });
    session = await startAccessibilitySession();
    const env = { ...session.env, LANG: german, LC_ALL: german, LANGUAGE: 'de' };
    ({ program, driver, main } = await startInWindow(binary, { env }));
  });

  after(async () => {
    await program?.stop();
    session?.stop();
  });

  async function openFile(file) {
    pressKeys(main, 'ctrl+o');
    await chooseFile('Open notebook', file);
    await becomes(async () => (await activeTab(driver)).title, path.basename(file), 'the active tab');
  }

  const typeLine = (line) => typeLineAtEnd(driver, main, line);

  // The texts of the message or question dialogs shown now.
  const shownTexts = async () => (await session.query('alerts')).map((alert) => alert.texts.join('\n'));

  test('the locale is German: the system tells a missing file in German', async () => {
    // The program's own process takes the locale from its environment, as GTK does; the web
    // view's error texts are not ours, so the check is the host's own: a read of a missing file.
    const answer = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.__ZENVEL_INTERNALS__.invoke('plugin:fs|read_file', { path: arguments[0] }).then(done, done);`,
      path.join(folder, 'none.qsum'),
    );
    assert.equal(answer.kind, 'not_found');
    assert.match(answer.message, /Datei oder Verzeichnis nicht gefunden/);
  });

  const cases = [
    {
      name: 'a file deleted since it was read is written without a question',
      file: 'deleted.qsum',
      replace: (file) => fs.unlinkSync(file),
      saved: true,
    },
    {
      name: 'a folder in the file’s place fails the save with the system’s reason, asking nothing',
      file: 'folder.qsum',
      replace: (file) => {
        fs.unlinkSync(file);
        fs.mkdirSync(file);
      },
      saved: false,
    },
  ];
  for (const { name, file: base, replace, saved } of cases) {
    test(name, async () => {
      const file = path.join(folder, base);
      fs.writeFileSync(file, 'gone = 1\n');
      await openFile(file);
      await typeLine('kept = 2');
      replace(file);
      pressKeys(main, 'ctrl+s');

      assert.equal(await windowTitled('File changed', 2000), undefined, 'no question');
      if (saved) {
        await waitFor(() => fs.existsSync(file), 10000);
        assert.equal(contents(file), 'gone = 1\n\nkept = 2');
        await becomes(async () => (await activeTab(driver)).dirty, false, 'the tab once written');
        return;
      }
      const message = await windowTitled('Save failed');
      assert.ok(message, 'the save failed');
      await pause(200);
      assert.deepEqual(await shownTexts(), [`failed to write ${file}: Ist ein Verzeichnis`]);
      pressKeys(message, 'Return');
      assert.ok(await windowGone('Save failed'), 'the message is dismissed');
      assert.ok(fs.statSync(file).isDirectory(), 'the folder stays');
      assert.deepEqual(await activeTab(driver), { title: base, dirty: true }, 'the tab keeps its text, unsaved');
    });
  }

  test('a file with a second name, or reached through a link, is written where it is, its mode kept', async () => {
    const file = path.join(folder, 'linked.qsum');
    const second = path.join(folder, 'second-name.qsum');
    const link = path.join(folder, 'link.qsum');
    fs.writeFileSync(file, 'a = 1\n');
    fs.chmodSync(file, 0o640);
    fs.linkSync(file, second);
    fs.symlinkSync(file, link);
    const { ino } = fs.statSync(file);

    await openFile(second);
    await typeLine('b = 2');
    pressKeys(main, 'ctrl+s');
    await waitFor(() => contents(file).endsWith('b = 2'), 10000);
    assert.equal(contents(file), 'a = 1\n\nb = 2', 'the other name holds the saved text');

    await openFile(link);
    await typeLine('c = 3');
    pressKeys(main, 'ctrl+s');
    await waitFor(() => contents(file).endsWith('c = 3'), 10000);
    assert.equal(contents(second), 'a = 1\n\nb = 2\nc = 3');
    assert.ok(fs.lstatSync(link).isSymbolicLink(), 'the link stays a link');
    const after = fs.statSync(file);
    assert.deepEqual([after.ino, after.nlink, after.mode & 0o777], [ino, 2, 0o640]);
  });
});
