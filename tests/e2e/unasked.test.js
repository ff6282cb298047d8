// Messages and questions the program raises by itself, while the user types into the
// notebook, take none of the keys: the storage-full warning raised on a keystroke, the
// start-up update check's failure, and the host's question about a page that stopped
// working. Each comes up under the typing and takes the keyboard only once it has stopped.
// Every key is pressed at the X server (xdotool, xkeys.py).
import assert from 'node:assert/strict';
import path from 'node:path';
import { describe, test } from 'node:test';
import { dismissMessage, pause, pressKeys, typeText, windowGone, windowTitled } from './desktop.js';
import { firstStartQuiet, programUnderTest, startProgram, startWithMarkedPage, takesKeys, topLevelWindows, waitFor } from './driver.js';
import { xKeyboard } from './xserver.js';

const { binary, skip } = programUnderTest();

const editorText = (driver) =>
  driver.executeScript(`return document.querySelector('.cm-content')?.cmTile.root.view.state.doc.toString() ?? null;`);

const shown = (title) => topLevelWindows().find((w) => w.name === title && w.width > 1);

// Presses each key at the X server with a typist's gap between them; gives whether the
// message of that title came up before the last key.
async function typeSlowly(keys, title, gapMs = 150) {
  const keyboard = xKeyboard();
  let cameUp = false;
  try {
    for (const key of keys) {
      cameUp ||= shown(title) !== undefined;
      await keyboard.press(key);
      await pause(gapMs);
    }
  } finally {
    keyboard.close();
  }
  return cameUp;
}

const letters = [...'abcdefghijklmnopqrstuvwxyz'];

describe('messages the user did not ask for, in the Quillsum program', { skip }, () => {
  test('the storage-full warning raised on a keystroke takes none of the keys typed after it', async () => {
    const data = path.join(process.env.XDG_DATA_HOME, 'storage-full');
    const program = await startProgram(binary, [], { env: { ...process.env, XDG_DATA_HOME: data } });
    const { driver } = program;
    try {
      await waitFor(() => driver.executeScript('return document.querySelector(".cm-content") !== null'));
      // Fill the page storage but for a few bytes, so that the session crosses its limit
      // a few keys into the typing.
      const room = await driver.executeScript(`
        const fits = (length) => {
          try { localStorage.setItem('quillsum.test.filler', 'x'.repeat(length)); return true; }
          catch { localStorage.removeItem('quillsum.test.filler'); return false; }
        };
        let low = 0;
        let high = 6 * 1024 * 1024;
        while (low < high) {
          const middle = Math.ceil((low + high) / 2);
          if (fits(middle)) low = middle; else high = middle - 1;
        }
        fits(low - 8);
        return low;`);
      assert.ok(room > 0, 'the storage took the filler');
      const main = await windowTitled('Quillsum');
      pressKeys(main, 'ctrl+End');
      const cameUp = await typeSlowly(letters, 'Session not stored');
      assert.ok(cameUp, `the warning came up under the typing: ${JSON.stringify(topLevelWindows())}`);
      const text = await waitFor(async () => ((await editorText(driver)) === letters.join('') ? letters.join('') : null), 5000);
      assert.equal(text ?? (await editorText(driver)), letters.join(''), 'every key reached the notebook');
      assert.ok(shown('Session not stored'), 'the warning is still there to be read');
      assert.ok(await waitFor(() => takesKeys(shown('Session not stored').id), 10000), 'it takes the keyboard once the typing stops');
      await driver.executeScript(`localStorage.removeItem('quillsum.test.filler');`);
      await dismissMessage('Session not stored');
    } finally {
      await program.stop();
    }
  });

  test('the start-up update check fails in a pause of the typing and takes none of the keys typed after it', async () => {
    // A fresh data folder: the start-up check is on, and the update server here is out of reach.
    const data = path.join(process.env.XDG_DATA_HOME, 'update-pause');
    const program = await startProgram(binary, [], { env: { ...process.env, XDG_DATA_HOME: data }, quietUpdates: false });
    const { driver } = program;
    try {
      await waitFor(() => driver.executeScript('return document.querySelector(".cm-content") !== null'));
      await waitFor(() => driver.executeScript(`return document.activeElement?.classList.contains('cm-content') === true`));
      const main = await windowTitled('Quillsum');
      typeText(main, 'a = 1');
      pressKeys(main, 'Return');
      const message = await windowTitled('Update failed', 10000);
      assert.ok(message, `the check fails in the pause: ${JSON.stringify(topLevelWindows())}`);
      await pause(200);
      const cameUp = await typeSlowly([...'b', 'space', 'equal', 'space', '2'], 'Update failed');
      assert.ok(cameUp);
      const expected = 'a = 1\nb = 2';
      const text = await waitFor(async () => ((await editorText(driver)) === expected ? expected : null), 5000);
      assert.equal(text ?? (await editorText(driver)), expected, 'every key reached the notebook');
      assert.ok(shown('Update failed'), 'the failure is still there to be read');
      await dismissMessage('Update failed');
    } finally {
      await program.stop();
    }
  });

  test('the question about a page that stopped working takes none of the keys typed as it appears', async () => {
    // A first start under the driver turns the start-up update check off.
    const data = path.join(process.env.XDG_DATA_HOME, 'lost-page-typing');
    await firstStartQuiet(binary, data);

    const { program, kill, printed } = startWithMarkedPage(binary, data);
    const title = 'Page stopped working';
    try {
      const main = await windowTitled('Quillsum', 20000);
      assert.ok(main, 'the window is shown');
      const firstProcess = await kill(null);
      assert.ok(await waitFor(() => /loading the page again/.test(printed()), 10000), printed());
      await kill(firstProcess);
      pressKeys(main, 'ctrl+End');
      // Words and blanks, as the question comes up and for a while after: a blank would answer it.
      const keyboard = xKeyboard();
      let appeared = null;
      try {
        const deadline = Date.now() + 20000;
        while (Date.now() < deadline && (appeared === null || Date.now() - appeared < 1200)) {
          for (const key of ['a', 'b', 'space', 'Return']) {
            if (appeared === null && shown(title)) appeared = Date.now();
            await keyboard.press(key);
            await pause(120);
          }
        }
      } finally {
        keyboard.close();
      }
      assert.ok(appeared, `the question came up under the typing: ${JSON.stringify(topLevelWindows())} ${printed()}`);
      const question = shown(title);
      assert.ok(question, `the question is still there to be read: ${JSON.stringify(topLevelWindows())} ${printed()}`);
      assert.ok(await waitFor(() => takesKeys(question.id), 10000), 'it takes the keyboard once the typing stops');
      pressKeys(question, 'alt+q');
      assert.ok(await waitFor(() => program.exitCode !== null, 10000), `Quit ends the program: ${printed()}`);
      assert.ok(await windowGone(title, 1000));
    } finally {
      if (program.exitCode === null) program.kill('SIGTERM');
    }
  });
});
