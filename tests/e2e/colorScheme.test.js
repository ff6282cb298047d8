// The whole window in the colour scheme the page applies: the GTK menu bar and
// the native dialogs beside the page, read from the X server's pixels, with
// the desktop's dark style preference coming from a settings portal on the
// program's session bus. Screenshots of each state go to QUILLSUM_SCREENSHOTS
// (a fresh temporary folder when that is not set).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startAccessibilitySession } from './accessibility.js';
import { dismissMessage, windowTitled } from './desktop.js';
import { programUnderTest, programWindow, startProgram, waitFor } from './driver.js';

const { binary, skip } = programUnderTest();
const portalScript = path.join(path.dirname(fileURLToPath(import.meta.url)), 'settings_portal.py');
const shots = process.env.QUILLSUM_SCREENSHOTS ?? fs.mkdtempSync(path.join(os.tmpdir(), 'quillsum-shots-'));
const settingsKey = 'quillsum.appSettings.v1';

// One window's pixels from the X server, as {width, height, at(x, y) -> [r, g, b]}.
function windowPixels(id) {
  const ppm = execFileSync('import', ['-window', id, '-depth', '8', 'ppm:-'], { maxBuffer: 64 << 20 });
  const header = ppm.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  if (!header) throw new Error('import gave no picture');
  const [whole, width, height] = [header[0], Number(header[1]), Number(header[2])];
  const at = (x, y) => {
    const offset = whole.length + (y * width + x) * 3;
    return [ppm[offset], ppm[offset + 1], ppm[offset + 2]];
  };
  return { width, height, at };
}

const brightness = ([r, g, b]) => Math.round(0.2126 * r + 0.7152 * g + 0.0722 * b);

function saveShot(id, name) {
  const file = path.join(shots, `${name}.png`);
  execFileSync('import', ['-window', id, file]);
  return file;
}

// The desktop's settings portal, told the preference from here.
async function startPortal(env, scheme) {
  const portal = spawn('/usr/bin/python3', [portalScript, scheme], { env, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = [];
  let waiting = null;
  portal.stdout.setEncoding('utf8');
  portal.stdout.on('data', (text) => {
    lines.push(...text.split('\n').filter(Boolean));
    waiting?.();
  });
  const next = (word) =>
    waitFor(async () => {
      const index = lines.indexOf(word);
      if (index >= 0) {
        lines.splice(index, 1);
        return true;
      }
      await new Promise((resolve) => {
        waiting = resolve;
        setTimeout(resolve, 200);
      });
      return false;
    }, 10000);
  assert.ok(await next('ready'), 'the settings portal owns its name');
  return {
    async prefer(word) {
      portal.stdin.write(`${word}\n`);
      assert.ok(await next('changed'), `the portal announced ${word}`);
    },
    stop() {
      portal.kill();
    },
  };
}

describe('the window in the colour scheme of the page and of the desktop', { skip }, () => {
  let session;
  let portal;
  let program;
  let driver;
  let windowId;

  before(async () => {
    session = await startAccessibilitySession();
    portal = await startPortal(session.env, 'light');
    program = await startProgram(binary, [], { env: session.env });
    driver = program.driver;
    windowId = await programWindow(15000);
    assert.ok(windowId, 'the program window is on screen');
    // The menu bar is the page's: it stands once the page has set it.
    assert.ok(await waitFor(async () => (await session.query('menus')).bar !== null, 15000), 'a menu bar');
  });

  after(async () => {
    await program?.stop();
    portal?.stop();
    session?.stop();
  });

  // The menu bar's empty right end, in its own background colour, and the page's root class.
  const menuBarBrightness = () => {
    const pixels = windowPixels(windowId);
    return brightness(pixels.at(pixels.width - 6, 6));
  };
  const pageDark = () => driver.executeScript('return document.documentElement.classList.contains("dark")');
  const waitForScheme = async (dark) => {
    const matches = await waitFor(async () => {
      const menuDark = menuBarBrightness() < 128;
      return menuDark === dark && (await pageDark()) === dark;
    }, 10000);
    return matches === true;
  };
  const applySetting = async (colorScheme) => {
    await driver.executeScript(
      `const stored = JSON.parse(localStorage.getItem(arguments[0]) ?? '{}');
       localStorage.setItem(arguments[0], JSON.stringify({ ...stored, colorScheme: arguments[1] }));`,
      settingsKey,
      colorScheme,
    );
    await driver.navigate().refresh();
    await waitFor(() => driver.executeScript('return document.readyState === "complete"'));
  };

  test('"Automatic (system)" follows the desktop\'s dark style as it changes', async () => {
    assert.ok(await waitForScheme(false), `light menu bar and page (menu bar ${menuBarBrightness()})`);
    saveShot(windowId, 'auto-light');

    await portal.prefer('dark');
    assert.ok(await waitForScheme(true), `dark menu bar and page (menu bar ${menuBarBrightness()})`);
    saveShot(windowId, 'auto-dark');

    await portal.prefer('light');
    assert.ok(await waitForScheme(false), `light again (menu bar ${menuBarBrightness()})`);
  });

  const chosen = [
    { scheme: 'dark', desktop: 'light', dark: true },
    { scheme: 'light', desktop: 'dark', dark: false },
  ];
  for (const { scheme, desktop, dark } of chosen) {
    test(`"${scheme}" holds for the menu bar and the native messages on a ${desktop} desktop`, async () => {
      await portal.prefer(desktop);
      await applySetting(scheme);
      assert.ok(await waitForScheme(dark), `menu bar ${menuBarBrightness()}, page dark: ${await pageDark()}`);
      saveShot(windowId, `${scheme}-on-${desktop}-desktop`);

      const title = `In ${scheme}`;
      await driver.executeScript(
        `window.__ZENVEL_INTERNALS__.invoke('plugin:dialog|message', { message: 'A message', title: arguments[0] })`,
        title,
      );
      const message = await windowTitled(title);
      assert.ok(message, 'the message is on screen');
      // Its first frame may come a moment after it maps.
      const shade = await waitFor(() => {
        const pixels = windowPixels(message.id);
        const value = brightness(pixels.at(Math.floor(pixels.width / 2), 8));
        return (value < 128) === dark;
      }, 5000);
      saveShot(message.id, `message-${scheme}`);
      assert.ok(shade, `the message's background in ${scheme}`);
      await dismissMessage(title);
    });
  }
});
