// A dialog whose page lost its web process goes with it: a path chosen in a
// save dialog that nobody is left to write to is never taken as saved. Real
// keys at the X server (xdotool), the real file chooser, a real kill. The
// program runs without the driver, which waits for good on a page that died.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';
import { pause, pressKeys, typeText, windowGone, windowTitled } from './desktop.js';
import { firstStartQuiet, programUnderTest, startMarked, topLevelWindows, waitFor } from './driver.js';
import { markedWindowReady } from './pageProbes.js';

const { binary, skip } = programUnderTest();

describe('the program, a dialog open when its page loses its web process', { skip }, () => {
  test('the save dialog goes with the page, and nothing is written', async () => {
    // A first start under the driver turns the start-up update check off: its message would
    // stand in front of the save dialog.
    const data = path.join(process.env.XDG_DATA_HOME, 'page-lost-dialogs');
    await firstStartQuiet(binary, data);

    const started = startMarked(binary, data, 'QUILLSUM_PAGE_LOST_DIALOGS_RUN');
    const { program, printed } = started;
    const target = path.join(os.homedir(), 'kept = 5.qsum');
    try {
      const { main, web } = await markedWindowReady(started);
      typeText(main, 'kept = 5');
      await pause(500);
      pressKeys(main, 'ctrl+s');
      const chooser = await windowTitled('Save notebook');
      assert.ok(chooser, `the save dialog is shown: ${JSON.stringify(topLevelWindows())}`);

      process.kill(Number(web), 'SIGKILL');
      assert.ok(await waitFor(() => /loading the page again/.test(printed()), 10000), printed());
      assert.ok(await windowGone('Save notebook', 10000), `the dialog goes with its page: ${JSON.stringify(topLevelWindows())}`);
      await pause(1000);
      assert.equal(fs.existsSync(target), false, 'nothing is written');
      assert.ok(await windowTitled('Quillsum'), 'the window stays');
    } finally {
      if (program.exitCode === null) program.kill('SIGTERM');
      await waitFor(() => program.exitCode !== null, 10000);
      fs.rmSync(target, { force: true });
    }
  });
});
