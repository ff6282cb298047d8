// The caret after a lost page: the page loaded again once its web process was
// killed puts the cursor and the selection back where they were, so typing goes
// on where it stopped. Real keys at the X server (xdotool), a real kill; the
// program runs without the driver, which waits for good on a page that died, so
// the stored session is read where the web view keeps it on disk.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { pause, pressKeys, typeText } from './desktop.js';
import { firstStartQuiet, markedWebProcess, programUnderTest, startMarked, waitFor } from './driver.js';
import { markedWindowReady } from './pageProbes.js';

const { binary, skip } = programUnderTest();

// The page's stored session as the web view has written it to its data folder (an SQLite
// file of UTF-16 values), or none while it has not.
const readStored = `
import sqlite3, sys
try:
    db = sqlite3.connect(sys.argv[1], timeout=5)
    row = db.execute('SELECT value FROM ItemTable WHERE key = ?', (sys.argv[2],)).fetchone()
    sys.stdout.write(bytes(row[0]).decode('utf-16-le') if row else '')
except sqlite3.Error:
    pass
`;

function storedSession(data) {
  const file = path.join(data, 'marrowfidget.quillsum.zenvel', 'localstorage', 'zenvel_localhost_0.localstorage');
  if (!fs.existsSync(file)) return null;
  const text = execFileSync('/usr/bin/python3', ['-c', readStored, file, 'quillsum.appSession.v1'], { encoding: 'utf8' });
  return text === '' ? null : JSON.parse(text);
}

const storedText = (data) => storedSession(data)?.tabs[0]?.content ?? null;

describe('the program, typing on after its page lost its web process', { skip }, () => {
  test('the cursor and the selection are where they were: the typed text goes there', async () => {
    // A first start under the driver turns the start-up update check off: its message would
    // take the keys.
    const data = path.join(process.env.XDG_DATA_HOME, 'lost-page-caret');
    await firstStartQuiet(binary, data);

    const started = startMarked(binary, data, 'QUILLSUM_LOST_PAGE_CARET_RUN');
    const { program, mark, printed } = started;
    try {
      const { main, web } = await markedWindowReady(started);
      typeText(main, 'one = 1');
      pressKeys(main, 'Return');
      typeText(main, 'two = 2');
      pressKeys(main, 'shift+Left');
      // The kill comes once the text is stored, and the selection's move after it has had its time.
      const typed = await waitFor(() => storedText(data) === 'one = 1\ntwo = 2', 20000);
      assert.ok(typed, `stored before the kill: ${JSON.stringify(storedSession(data))}`);
      await pause(1500);

      process.kill(Number(web), 'SIGKILL');
      assert.ok(await waitFor(() => /loading the page again/.test(printed()), 10000), printed());
      const again = await waitFor(() => {
        const now = markedWebProcess(mark);
        return now && now !== web ? now : null;
      }, 20000);
      assert.ok(again, `a web process for the page loaded again: ${printed()}`);
      // The page has its time to load and take the keyboard again.
      await pause(4000);
      typeText(main, '5');
      pressKeys(main, 'Return');
      typeText(main, 'three = 3');
      const expected = 'one = 1\ntwo = 5\nthree = 3';
      await waitFor(() => storedText(data) === expected, 20000);
      assert.equal(storedText(data), expected);
    } finally {
      if (program.exitCode === null) program.kill('SIGTERM');
      await waitFor(() => program.exitCode !== null, 10000);
    }
  });
});
