// Keys typed the moment the window appears, before the page has its editor, all reach the
// notebook in the order they were typed: real key presses at the X server (xdotool).
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { promisify } from 'node:util';
import { windowTitled } from './desktop.js';
import { processesOf, startProgram, topLevelWindows, waitFor } from './driver.js';

const binary = process.env.QUILLSUM_PROGRAM;
const run = promisify(execFile);

// The program's window once it is mapped, polled as closely as a child process allows.
async function mappedWindow(timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const found = await run('xdotool', ['search', '--onlyvisible', '--name', '^Quillsum$']).then(
      ({ stdout }) => stdout.split('\n')[0],
      () => '',
    );
    if (found) return found;
  }
  return null;
}

const editorText = 'return [...document.querySelectorAll(".cm-content .cm-line")].map((line) => line.textContent).join("\\n")';

describe('keys typed as the window appears', { skip: binary ? false : 'QUILLSUM_PROGRAM is not set' }, () => {
  test('all reach the notebook, Return and BackSpace among them, in order', async () => {
    // A first start, whose settings turn the start-up update check off: its failure's dialog
    // would take the keys.
    const first = path.join(process.env.XDG_DATA_HOME, 'first');
    const program = await startProgram(binary, [], { env: { ...process.env, XDG_DATA_HOME: first } });
    await program.stop();
    await waitFor(() => processesOf(binary).length === 0, 10000);

    const starting = startProgram(binary, [], { env: { ...process.env, XDG_DATA_HOME: first }, quietUpdates: false });
    const window = await mappedWindow();
    assert.ok(window, 'the window maps');
    // No window manager here: the window gets the keyboard as one would give it.
    await run('xdotool', ['windowfocus', window]);
    await run('xdotool', ['key', '--delay', '30', 'a', 'b', 'c', 'Return', 'd', 'e', 'BackSpace', 'f', 'g', 'h']);
    const started = await starting;
    try {
      const expected = 'abc\ndfgh';
      const text = await waitFor(async () => {
        const now = await started.driver.executeScript(editorText).catch(() => null);
        return now === expected ? now : null;
      }, 15000);
      assert.equal(text ?? (await started.driver.executeScript(editorText)), expected);
    } finally {
      await started.stop();
    }
  });

  test('typing on while the start-up update check fails: every key reaches the notebook, the failure is told once the typing stops', async () => {
    // A fresh data folder: the start-up check is on, and with no update server here it fails.
    const fresh = path.join(process.env.XDG_DATA_HOME, 'typing-through-the-check');
    const starting = startProgram(binary, [], { env: { ...process.env, XDG_DATA_HOME: fresh }, quietUpdates: false });
    const window = await mappedWindow();
    assert.ok(window, 'the window maps');
    await run('xdotool', ['windowfocus', window]);
    // About four seconds of typing: the check fails well within them.
    const typed = 'rent is due on the first and the water bill on the tenth so plan ahead ';
    await run('xdotool', ['type', '--delay', '55', typed]);
    const typingEnded = Date.now();
    const started = await starting;
    try {
      const message = await windowTitled('Update failed', 15000);
      assert.ok(message, `the failure is told: ${JSON.stringify(topLevelWindows())}`);
      assert.ok(Date.now() - typingEnded >= 1000, 'not before the typing has paused');
      assert.equal(await started.driver.executeScript(editorText), typed);
    } finally {
      await started.stop();
    }
  });
});
