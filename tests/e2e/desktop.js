// Answers the program's native dialogs as a user would: real keys into real windows (xdotool).
import { execFileSync } from 'node:child_process';
import { takesKeys, topLevelWindows, waitFor } from './driver.js';

function xdotool(...args) {
  return execFileSync('xdotool', args.map(String), { encoding: 'utf8' });
}

const sleeper = new Int32Array(new SharedArrayBuffer(4));

// A dialog that came unasked takes keys only a moment after it appears; a user reads it first.
function untilItTakesKeys(window, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  while (!takesKeys(window.id) && Date.now() < deadline) Atomics.wait(sleeper, 0, 0, 50);
}

/** Waits for a top-level window with this title and gives it, or none after the timeout. */
export async function windowTitled(title, timeoutMs = 15000) {
  return waitFor(() => topLevelWindows().find((w) => w.name === title && w.width > 1), timeoutMs);
}

/** Waits until no window of this title is left on screen. */
export async function windowGone(title, timeoutMs = 15000) {
  return waitFor(() => !topLevelWindows().some((w) => w.name === title && w.width > 1), timeoutMs);
}

/** Gives the window the keyboard focus and presses the keys, e.g. ['ctrl+l'] or ['Return']. */
export function pressKeys(window, ...keys) {
  untilItTakesKeys(window);
  xdotool('windowfocus', '--sync', window.id);
  for (const key of keys) xdotool('key', '--clearmodifiers', key);
}

export function typeText(window, text) {
  untilItTakesKeys(window);
  xdotool('windowfocus', '--sync', window.id);
  xdotool('type', '--delay', 5, text);
}

/** Keys for whatever holds the keyboard now, such as a pop-up menu and its grab. */
export function pressGrabbedKeys(...keys) {
  for (const key of keys) xdotool('key', '--clearmodifiers', key);
}

export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function enterPath(chooser, path) {
  pressKeys(chooser, 'ctrl+l', 'ctrl+a');
  typeText(chooser, path);
}

/** Answers a file chooser with a full path typed into its location field. */
export async function chooseFile(title, path) {
  const chooser = await windowTitled(title);
  if (!chooser) throw new Error(`no dialog "${title}": ${JSON.stringify(topLevelWindows())}`);
  // The chooser lays itself out before it takes keys.
  await pause(300);
  for (let attempt = 0; attempt < 2; attempt += 1) {
    enterPath(chooser, path);
    // The location field completes what is typed for a moment; a Return before that is taken by it.
    await pause(500);
    pressKeys(chooser, 'Return');
    if (await windowGone(title, 5000)) return;
  }
  throw new Error(`the dialog "${title}" did not take ${path}`);
}

/** Cancels a file chooser with Escape. */
export async function cancelDialog(title) {
  const chooser = await windowTitled(title);
  if (!chooser) throw new Error(`no dialog "${title}"`);
  await pause(300);
  pressKeys(chooser, 'Escape');
  if (!(await windowGone(title))) throw new Error(`the dialog "${title}" stayed`);
}

/** Dismisses a message dialog with its default button. */
export async function dismissMessage(title) {
  const dialog = await windowTitled(title);
  if (!dialog) throw new Error(`no message "${title}": ${JSON.stringify(topLevelWindows())}`);
  await pause(200);
  pressKeys(dialog, 'Return');
  if (!(await windowGone(title))) throw new Error(`the message "${title}" stayed`);
}
