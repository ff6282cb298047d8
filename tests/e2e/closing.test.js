// Keys typed right before the program is closed are kept: the close comes while they are
// still on their way to the page (real key presses at the X server, then at once the window
// manager's close or the desktop's signal), and the next start shows the whole text.
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { processesOf, programUnderTest, startProgram, waitFor } from './driver.js';

const { binary, skip } = programUnderTest();
const run = promisify(execFile);
const closer = path.join(path.dirname(fileURLToPath(import.meta.url)), 'xclose.py');

const editorText = (driver) =>
  driver.executeScript(`return document.querySelector('.cm-content')?.cmTile.root.view.state.doc.toString() ?? null;`);

// The text typed and the X key names that type it on a US keyboard: more keys at once than
// a fast typist has on their way, which the page takes one by one.
const typed = 'x = 42 - 7\ny = x - 5';
const keyNames = { ' ': 'space', '=': 'equal', '-': 'minus', '\n': 'Return' };
const keys = [...typed].map((c) => keyNames[c] ?? c);

const ways = [
  { how: 'closed by the window manager (Alt+F4)', close: 'delete' },
  { how: 'ended by SIGTERM', close: 'TERM' },
  { how: 'ended by SIGHUP', close: 'HUP' },
];

describe('keys typed right before the program ends', { skip }, () => {
  for (const { how, close } of ways) {
    test(`are all kept when it is ${how}`, async () => {
      const env = { ...process.env, XDG_DATA_HOME: path.join(process.env.XDG_DATA_HOME, `closing-${close}`) };
      const program = await startProgram(binary, [], { env });
      try {
        assert.ok(await waitFor(async () => (await editorText(program.driver)) === ''), 'the editor is there, empty');
        const [pid] = processesOf(binary);
        const window = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Quillsum$'], { encoding: 'utf8' })
          .split('\n')[0];
        // No window manager here: the window gets the keyboard as one would give it.
        await run('xdotool', ['windowfocus', '--sync', window]);
        await run('python3', [closer, close, close === 'delete' ? window : pid, ...keys]);
        assert.ok(await waitFor(() => processesOf(binary).length === 0, 15000), 'the program ends');
      } finally {
        await program.stop().catch(() => {});
      }

      const again = await startProgram(binary, [], { env });
      try {
        const seen = await waitFor(async () => (await editorText(again.driver)) === typed, 5000);
        assert.ok(seen, `the whole text comes back: ${JSON.stringify(await editorText(again.driver))}`);
      } finally {
        await again.stop();
      }
    });
  }
});
