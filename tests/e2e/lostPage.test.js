// The program whose page keeps losing its web process: loaded again once by itself, then the
// user is asked, with real keys into the real question (xdotool).
import assert from 'node:assert/strict';
import path from 'node:path';
import { describe, test } from 'node:test';
import { pressKeys, windowGone, windowTitled } from './desktop.js';
import { firstStartQuiet, programUnderTest, startWithMarkedPage, topLevelWindows, waitFor } from './driver.js';

const { binary, skip } = programUnderTest();
const questionTitle = 'Page stopped working';

describe('the program, a page that loses its web process again straight after a reload', { skip }, () => {
  test('asks; Load Again loads the page, and Quit ends the program', async () => {
    // A first start under the driver turns the start-up update check off: its failure's dialog
    // would stand in front of the question.
    const data = path.join(process.env.XDG_DATA_HOME, 'lost-page');
    await firstStartQuiet(binary, data);

    // The page has its time to load first, well inside the ten seconds that count as straight after.
    const { program, kill, printed } = startWithMarkedPage(binary, data);
    try {
      assert.ok(await windowTitled('Quillsum', 20000), 'the window is shown');
      const firstProcess = await kill(null);
      assert.ok(await waitFor(() => /loading the page again/.test(printed()), 10000), printed());
      const secondProcess = await kill(firstProcess);
      const question = await windowTitled(questionTitle);
      assert.ok(question, `the question: ${JSON.stringify(topLevelWindows())} ${printed()}`);
      pressKeys(question, 'Return');
      assert.ok(await windowGone(questionTitle), 'the question goes');
      await kill(secondProcess);
      const again = await windowTitled(questionTitle);
      assert.ok(again, `asked again: ${printed()}`);
      pressKeys(again, 'alt+q');
      assert.ok(await waitFor(() => program.exitCode !== null, 10000), `the program ends: ${printed()}`);
    } finally {
      if (program.exitCode === null) program.kill('SIGTERM');
    }
  });
});
