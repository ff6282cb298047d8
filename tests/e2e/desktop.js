// Answers the program's native dialogs as a user would: real keys into real windows (xdotool).
import { execFileSync } from 'node:child_process';
import { topLevelWindows, waitFor } from './driver.js';

function xdotool(...args) {
  return execFileSync('xdotool', args.map(String), { encoding: 'utf8' });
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
  xdotool('windowfocus', '--sync', window.id);
  for (const key of keys) xdotool('key', '--clearmodifiers', key);
}

export function typeText(window, text) {
  xdotool('windowfocus', '--sync', window.id);
  xdotool('type', '--delay', 5, text);
}

/** Answers a file chooser with a full path typed into its location field. */
export async function chooseFile(title, path) {
  const t00 = Date.now();
  const chooser = await windowTitled(title);
  if (process.env.E2E_DEBUG) console.log('# chooser shown after', Date.now() - t00);
  if (!chooser) throw new Error(`no dialog "${title}": ${JSON.stringify(topLevelWindows())}`);
  // The chooser lays itself out before it takes keys.
  await new Promise((resolve) => setTimeout(resolve, 300));
  pressKeys(chooser, 'ctrl+l');
  pressKeys(chooser, 'ctrl+a');
  typeText(chooser, path);
  // The location field completes what is typed for a moment; Return before that is taken by it.
  await new Promise((resolve) => setTimeout(resolve, 500));
  pressKeys(chooser, 'Return');
  const t0 = Date.now();
  const gone = await windowGone(title, 5000);
  if (process.env.E2E_DEBUG) {
    console.log('# chooser', title, 'gone', gone, Date.now() - t0);
    execFileSync('import', ['-window', 'root', '/tmp/q12/shot.png']);
  }
  if (!gone) {
    // Once more: a slow chooser may have missed the first keys.
    pressKeys(chooser, 'ctrl+l', 'ctrl+a');
    typeText(chooser, path);
    pressKeys(chooser, 'Return');
    await windowGone(title);
  }
}

/** Cancels a file chooser with Escape. */
export async function cancelDialog(title) {
  const chooser = await windowTitled(title);
  if (!chooser) throw new Error(`no dialog "${title}"`);
  await new Promise((resolve) => setTimeout(resolve, 300));
  pressKeys(chooser, 'Escape');
  await windowGone(title);
}

/** Dismisses a message dialog with its default button. */
export async function dismissMessage(title) {
  const dialog = await windowTitled(title);
  if (!dialog) throw new Error(`no message "${title}": ${JSON.stringify(topLevelWindows())}`);
  await new Promise((resolve) => setTimeout(resolve, 200));
  pressKeys(dialog, 'Return');
  await windowGone(title);
}
