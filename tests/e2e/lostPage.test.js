// The program whose page keeps losing its web process: loaded again once by itself, then the
// user is asked, with real keys into the real question (xdotool).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { pause, pressKeys, windowGone, windowTitled } from './desktop.js';
import { markedWebProcess, processesOf, startProgram, topLevelWindows, waitFor } from './driver.js';

const binary = process.env.QUILLSUM_PROGRAM;
const skip = !binary ? 'QUILLSUM_PROGRAM is not set' : !fs.existsSync(binary) ? `${binary} is not built` : false;
const questionTitle = 'Page stopped working';

describe('the program, a page that loses its web process again straight after a reload', { skip }, () => {
  test('asks; Load Again loads the page, and Quit ends the program', async () => {
    // A first start under the driver turns the start-up update check off: its failure's dialog
    // would stand in front of the question.
    const data = path.join(process.env.XDG_DATA_HOME, 'lost-page');
    const first = await startProgram(binary, [], { env: { ...process.env, XDG_DATA_HOME: data } });
    await first.stop();
    await waitFor(() => processesOf(binary).length === 0, 10000);

    const mark = `QUILLSUM_LOST_PAGE_RUN=${path.basename(data)}-${process.pid}`;
    const program = spawn(binary, [], {
      env: { ...process.env, XDG_DATA_HOME: data, QUILLSUM_LOST_PAGE_RUN: mark.split('=')[1] },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let errors = '';
    program.stderr.on('data', (chunk) => {
      errors += chunk;
    });
    const kill = async (previous) => {
      const pid = await waitFor(() => {
        const now = markedWebProcess(mark);
        return now && now !== previous ? now : null;
      }, 20000);
      assert.ok(pid, `a web process to end: ${errors}`);
      // Ended while it is still starting, the process takes WebKit's launcher down with it: the
      // page has its time to load first, well inside the ten seconds that count as straight after.
      await pause(2500);
      process.kill(Number(pid), 'SIGKILL');
      return pid;
    };
    try {
      assert.ok(await windowTitled('Quillsum', 20000), 'the window is shown');
      const firstProcess = await kill(null);
      assert.ok(await waitFor(() => /loading the page again/.test(errors), 10000), errors);
      const secondProcess = await kill(firstProcess);
      const question = await windowTitled(questionTitle);
      assert.ok(question, `the question: ${JSON.stringify(topLevelWindows())} ${errors}`);
      pressKeys(question, 'Return');
      assert.ok(await windowGone(questionTitle), 'the question goes');
      await kill(secondProcess);
      const again = await windowTitled(questionTitle);
      assert.ok(again, `asked again: ${errors}`);
      pressKeys(again, 'alt+q');
      assert.ok(await waitFor(() => program.exitCode !== null, 10000), `the program ends: ${errors}`);
    } finally {
      if (program.exitCode === null) program.kill('SIGTERM');
    }
  });
});
