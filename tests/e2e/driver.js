// Starts a program under WebKitWebDriver and gives a selenium session on it.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { Capabilities, WebDriver } from 'selenium-webdriver';
import http from 'selenium-webdriver/http/index.js';
import remote from 'selenium-webdriver/remote/index.js';

const DRIVER = '/usr/bin/WebKitWebDriver';

// Each test file runs the program on a data folder of its own, so that no file
// starts with the notebooks and settings another one stored.
if (process.env.XDG_DATA_HOME) {
  fs.mkdirSync(process.env.XDG_DATA_HOME, { recursive: true });
  process.env.XDG_DATA_HOME = fs.mkdtempSync(`${process.env.XDG_DATA_HOME}/run-`);
}

// The program looks for updates where this says; a build of its own has no update server. Here
// it is an https address where nothing listens, so that the start-up check runs and fails as
// it does when the server is out of reach. A test may give another, or '' for none.
process.env.ZENVEL_UPDATER_ENDPOINT ??= 'https://127.0.0.1:1/downloads/latest.json';

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/**
 * Starts the program. Its start-up update check finds no update server here
 * and says so in a message dialog, which would stand in front of the window:
 * unless `quietUpdates` is false, that dialog is closed and the check switched
 * off for the program's later starts.
 */
export async function startProgram(binary, args = [], { env, quietUpdates = true } = {}) {
  let session = await beginSession(binary, args, env);
  if (!session) {
    console.error(`${binary} did not start within ${sessionDeadlineMs} ms; starting it again`);
    session = await beginSession(binary, args, env);
  }
  if (!session) throw new Error(`${binary} did not start within ${sessionDeadlineMs} ms, twice`);
  const { driver, service } = session;
  if (quietUpdates) await quietStartupUpdateCheck(driver);
  return {
    driver,
    async stop() {
      try {
        await driver.quit();
      } finally {
        await service.kill();
      }
    },
  };
}

// What the page shows once it is ready for a test: its tab bar, its editor, or a
// finished load (for tests that read no part of the page first).
export const pageShows = {
  tabBar: 'return document.querySelector(".tabBarTab") !== null',
  editor: 'return document.querySelector(".cm-content") !== null',
  loaded: 'return document.readyState === "complete"',
};

// Starts the program (as startProgram) and gives it a while to show what `ready`
// (one of pageShows) waits for, so that no test acts on a page still loading.
export async function startShowing(binary, ready, { args = [], ...options } = {}) {
  const program = await startProgram(binary, args, options);
  await waitFor(() => program.driver.executeScript(ready));
  return program;
}

// A first start under the driver on the data folder `data`, ended at once: it turns the
// start-up update check off there, whose message would stand in front of what a later start
// without the driver shows.
export async function firstStartQuiet(binary, data) {
  const first = await startProgram(binary, [], { env: { ...process.env, XDG_DATA_HOME: data } });
  await first.stop();
  await waitFor(() => processesOf(binary).length === 0, 10000);
}

// Starts the program itself once more, without the driver, and gives its exit code and what
// it printed once it has ended.
export async function runToEnd(binary, env) {
  const child = spawn(binary, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let errors = '';
  child.stderr.on('data', (chunk) => {
    errors += chunk;
  });
  const code = await new Promise((resolve) => child.on('exit', resolve));
  return { code, errors };
}

// The program under test, and why a test file is skipped when there is none.
export function programUnderTest() {
  const binary = process.env.QUILLSUM_PROGRAM;
  const skip = !binary ? 'QUILLSUM_PROGRAM is not set' : !fs.existsSync(binary) ? `${binary} is not built` : false;
  return { binary, skip };
}

// Now and then, right after an earlier instance quit, the X server under test
// turns the program's connection away ("cannot open a display"), and the
// driver then waits for the program forever: a session that has not begun
// after this long is given up, and startProgram tries once more.
const sessionDeadlineMs = 30000;

// With QUILLSUM_PROGRAM_LOG set, the driver's and so the program's output is added to that
// file (the sanitizer stage reads its reports there); otherwise it is dropped.
function programOutput() {
  const log = process.env.QUILLSUM_PROGRAM_LOG;
  return log ? fs.openSync(log, 'a') : null;
}

async function beginSession(binary, args, env) {
  const port = await freePort();
  const output = programOutput();
  const service = new remote.DriverService(DRIVER, {
    hostname: '127.0.0.1',
    port,
    args: ['--port=' + port],
    env,
    stdio: output === null ? 'ignore' : ['ignore', output, output],
  });
  let url;
  try {
    url = await service.start(20000);
  } finally {
    // The driver has its own copy once it runs.
    if (output !== null) fs.closeSync(output);
  }
  const executor = new http.Executor(new http.HttpClient(url));
  const capabilities = new Capabilities({ 'webkitgtk:browserOptions': { binary, args } });
  const driver = WebDriver.createSession(executor, capabilities);
  const begun = driver.getSession().then(
    () => 'started',
    (error) => error,
  );
  let timer;
  const deadline = new Promise((resolve) => {
    timer = setTimeout(() => resolve('late'), sessionDeadlineMs);
  });
  const outcome = await Promise.race([begun, deadline]);
  clearTimeout(timer);
  if (outcome === 'started') return { driver, service };
  await service.kill();
  if (outcome === 'late') return null;
  throw outcome;
}

const settingsKey = 'quillsum.appSettings.v1';

async function quietStartupUpdateCheck(driver) {
  await waitFor(() => driver.executeScript('return document.readyState === "complete"'));
  const wasChecking = await driver.executeScript(
    `const stored = JSON.parse(localStorage.getItem(arguments[0]) ?? 'null') ?? {};
     const checking = stored.checkUpdatesOnStartup !== false;
     localStorage.setItem(arguments[0], JSON.stringify({ ...stored, checkUpdatesOnStartup: false }));
     return checking;`,
    settingsKey,
  );
  if (!wasChecking) return;
  const dialog = await waitFor(() => visibleWindow('^Update failed$'), 10000);
  if (dialog) {
    await waitFor(() => takesKeys(dialog), 10000);
    execFileSync('xdotool', ['windowfocus', '--sync', dialog, 'key', 'Escape']);
  }
  await waitFor(() => !visibleWindow('^Update failed$'), 5000);
}

/**
 * Whether a window takes the keyboard (xprop from x11-utils): a dialog the program raised by
 * itself does not until the typing into its window has stopped.
 */
export function takesKeys(id) {
  try {
    const hints = execFileSync('xprop', ['-id', id, 'WM_HINTS'], { encoding: 'utf8' });
    const input = hints.match(/accepts input or input focus: (\w+)/);
    return !input || input[1] === 'True';
  } catch {
    return true;
  }
}

// The id of a shown window whose title matches, or none (xdotool).
function visibleWindow(title) {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', title], { encoding: 'utf8' }).split('\n')[0] || null;
  } catch {
    return null;
  }
}

// Runs invoke in the page and gives {ok} or {err}, never throwing for a rejected call.
export async function invokeInPage(driver, cmd, args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const [cmd, args, asBytes] = arguments;
     const payload = asBytes ? new Uint8Array(args) : args;
     window.__ZENVEL_INTERNALS__.invoke(cmd, payload).then((ok) => done({ ok }), (err) => done({ err }));`,
    cmd,
    args instanceof Uint8Array ? Array.from(args) : args,
    args instanceof Uint8Array,
  );
}

/** The X window id of the program's main window once it shows, or none after the timeout. */
export function programWindow(timeoutMs = 10000) {
  return waitFor(() => visibleWindow('^Quillsum$'), timeoutMs);
}

// The top-level X windows as {id, name, width, height} (xwininfo from x11-utils). A busy
// X server can refuse a new connection for a moment (seen under the sanitizer builds, between
// one program's end and the next one's start): that is asked again for up to two seconds, and
// a display that stays unreachable still fails.
export function topLevelWindows() {
  const tree = xwininfoTree();
  const windows = [];
  for (const line of tree.split('\n')) {
    const match = line.match(/(0x[0-9a-f]+) "([^"]*)": \([^)]*\)\s+(\d+)x(\d+)/);
    if (match) windows.push({ id: match[1], name: match[2], width: Number(match[3]), height: Number(match[4]) });
  }
  return windows;
}

function xwininfoTree() {
  for (let attempt = 1; ; attempt += 1) {
    try {
      return execFileSync('xwininfo', ['-root', '-children'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    } catch (failure) {
      const refused = String(failure.stderr ?? '').includes('unable to open display');
      if (!refused || attempt >= 20) throw failure;
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 100);
    }
  }
}

// The sizes of the icons a window offers the window manager, e.g. ['32x32'] (xprop from x11-utils).
export function windowIconSizes(id) {
  const text = execFileSync('xprop', ['-id', id, '_NET_WM_ICON'], { encoding: 'utf8', maxBuffer: 64 << 20 });
  return [...text.matchAll(/Icon \((\d+) x (\d+)\)/g)].map((m) => `${m[1]}x${m[2]}`);
}

// Keys and chords sent as input actions (a chord sent to an element leaves its modifiers held);
// `current` gives the driver of the session running now.
export function keyActions(current) {
  const keys = (...sequence) => current().actions({ async: true }).sendKeys(...sequence).perform();
  const chord = async (modifiers, key) => {
    let actions = current().actions({ async: true });
    for (const modifier of modifiers) actions = actions.keyDown(modifier);
    actions = actions.sendKeys(key);
    for (const modifier of [...modifiers].reverse()) actions = actions.keyUp(modifier);
    await actions.perform();
  };
  return { keys, chord };
}

export async function waitFor(condition, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) return value;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// The ids of the processes whose executable is binary.
export function processesOf(binary) {
  const target = fs.realpathSync(binary);
  return fs.readdirSync('/proc').filter((pid) => {
    if (!/^\d+$/.test(pid)) return false;
    try {
      return fs.readlinkSync(`/proc/${pid}/exe`) === target;
    } catch {
      return false;
    }
  });
}

function parentOf(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
}

/** The process of binary that this script started (through the driver), or none: others may run beside it. */
export function ownProcessOf(binary) {
  return processesOf(binary).find((pid) => {
    try {
      for (let each = Number(pid); each > 1; each = parentOf(each)) {
        if (each === process.pid) return true;
      }
    } catch {
      // The process ended while its line was read.
    }
    return false;
  });
}

/** The web process of a run marked so (NAME=value) in its environment, or none. */
export function markedWebProcess(mark) {
  return fs.readdirSync('/proc').find((pid) => {
    try {
      return (
        fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('WebKitWebProcess') &&
        fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(mark)
      );
    } catch {
      return false;
    }
  });
}

/**
 * Starts the program itself, without the driver, on a data folder, its web process marked in
 * its environment so that a test can end it: `kill(previous)` waits for a web process other
 * than `previous`, gives its page time to load (a process ended while still starting takes
 * WebKit's launcher down with it) and ends it, giving its id; `printed()` is what the program
 * printed so far.
 */
export function startWithMarkedPage(binary, data, loadMs = 2500) {
  const { program, mark, printed } = startMarked(binary, data, 'QUILLSUM_LOST_PAGE_RUN');
  const kill = async (previous) => {
    const pid = await waitFor(() => {
      const now = markedWebProcess(mark);
      return now && now !== previous ? now : null;
    }, 20000);
    if (!pid) throw new Error(`no web process to end: ${printed()}`);
    await new Promise((resolve) => setTimeout(resolve, loadMs));
    process.kill(Number(pid), 'SIGKILL');
    return pid;
  };
  return { program, kill, printed };
}

/**
 * Starts the program itself, without the driver, on a data folder, with `name` set in its
 * environment to a value of this run's own: `mark` (NAME=value) finds its web process with
 * markedWebProcess; `printed()` is what the program printed so far.
 */
export function startMarked(binary, data, name) {
  const value = `${path.basename(data)}-${process.pid}`;
  const program = spawn(binary, [], { env: { ...process.env, XDG_DATA_HOME: data, [name]: value }, stdio: ['ignore', 'ignore', 'pipe'] });
  let errors = '';
  program.stderr.on('data', (chunk) => {
    errors += chunk;
  });
  return { program, mark: `${name}=${value}`, printed: () => errors };
}

/**
 * Reloads the page with `text` stored under `key` after the page's own write on leaving, as a
 * damaged stored record is met at start-up; whether the page started again with a tab.
 */
export async function restartPageOn(driver, key, text, timeoutMs = 30000) {
  await driver.executeScript(
    `window.leftPage = true;
     window.addEventListener('pagehide', () => localStorage.setItem(arguments[0], arguments[1]));
     location.reload();`,
    key,
    text,
  );
  return waitFor(async () => {
    try {
      return await driver.executeScript('return window.leftPage !== true && document.querySelector(".tabBarTab") !== null');
    } catch {
      return false;
    }
  }, timeoutMs);
}
