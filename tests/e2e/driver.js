// Starts a program under WebKitWebDriver and gives a selenium session on it.
import { execFileSync } from 'node:child_process';
import net from 'node:net';
import { Capabilities, WebDriver } from 'selenium-webdriver';
import http from 'selenium-webdriver/http/index.js';
import remote from 'selenium-webdriver/remote/index.js';

const DRIVER = '/usr/bin/WebKitWebDriver';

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

export async function startProgram(binary, args = [], { env } = {}) {
  const port = await freePort();
  const service = new remote.DriverService(DRIVER, { hostname: '127.0.0.1', port, args: ['--port=' + port], env });
  const url = await service.start(20000);
  const executor = new http.Executor(new http.HttpClient(url));
  const capabilities = new Capabilities({ 'webkitgtk:browserOptions': { binary, args } });
  const driver = await WebDriver.createSession(executor, capabilities);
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

// The top-level X windows as {id, name, width, height} (xwininfo from x11-utils).
export function topLevelWindows() {
  const tree = execFileSync('xwininfo', ['-root', '-children'], { encoding: 'utf8' });
  const windows = [];
  for (const line of tree.split('\n')) {
    const match = line.match(/(0x[0-9a-f]+) "([^"]*)": \([^)]*\)\s+(\d+)x(\d+)/);
    if (match) windows.push({ id: match[1], name: match[2], width: Number(match[3]), height: Number(match[4]) });
  }
  return windows;
}

// The sizes of the icons a window offers the window manager, e.g. ['32x32'] (xprop from x11-utils).
export function windowIconSizes(id) {
  const text = execFileSync('xprop', ['-id', id, '_NET_WM_ICON'], { encoding: 'utf8', maxBuffer: 64 << 20 });
  return [...text.matchAll(/Icon \((\d+) x (\d+)\)/g)].map((m) => `${m[1]}x${m[2]}`);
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
