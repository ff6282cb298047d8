// A program without an update server shows nothing at start-up, and says why there is
// nothing to check when the user asks, from the menu and from the settings button.
// The menu is operated through the accessibility bus (atspi.py), the button by a click.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startAccessibilitySession } from './accessibility.js';
import { dismissMessage, pause, windowTitled } from './desktop.js';
import { pageShows, programUnderTest, startShowing, topLevelWindows, waitFor } from './driver.js';

const { binary, skip } = programUnderTest();

const title = 'No update check';
const why = /has no update server, so there is nothing to check/;

describe('the Quillsum program built without an update server', { skip }, () => {
  let session;
  let program;
  let driver;

  before(async () => {
    session = await startAccessibilitySession();
    // A fresh data folder: the start-up check is on.
    const env = { ...session.env, ZENVEL_UPDATER_ENDPOINT: '', XDG_DATA_HOME: path.join(process.env.XDG_DATA_HOME, 'no-server') };
    program = await startShowing(binary, pageShows.editor, { env, quietUpdates: false });
    driver = program.driver;
  });
  after(async () => {
    await program?.stop();
    session?.stop();
  });

  const messageSaysWhy = async () => {
    // The page's own dialogs are on the bus as dialogs too.
    const shown = await waitFor(
      async () => (await session.query('alerts')).find((alert) => why.test(alert.texts.join('\n'))),
      15000,
    );
    assert.ok(shown, `a message that says why: ${JSON.stringify(await session.query('alerts'))}`);
    assert.ok(await windowTitled(title, 1000), 'titled so');
    await dismissMessage(title);
  };

  test('shows nothing at start-up', async () => {
    assert.equal(
      await driver.executeScript(`return JSON.parse(localStorage.getItem('quillsum.appSettings.v1') ?? '{}').checkUpdatesOnStartup !== false`),
      true,
      'the start-up check is on',
    );
    // Longer than the start-up check's wait for a pause in the typing and its failure would take.
    await pause(6000);
    assert.deepEqual(await session.query('alerts'), []);
    const updateTitles = ['Update failed', 'No update', title, 'Update available'];
    assert.deepEqual(topLevelWindows().filter((w) => updateTitles.includes(w.name)), []);
  });

  test('"Check for Updates…" from the menu says why there is nothing to check', async () => {
    assert.deepEqual(await session.query('activate', 'Quillsum', 'Check for Updates…'), { done: true });
    await messageSaysWhy();
  });

  test('the settings dialog’s button says so too, and its hint says which builds check', async () => {
    const window = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Quillsum$'], { encoding: 'utf8' }).split('\n')[0];
    execFileSync('xdotool', ['windowfocus', '--sync', window, 'key', 'ctrl+comma']);
    assert.ok(
      await waitFor(() => driver.executeScript(`return document.querySelector('dialog.settingsDialog')?.open === true`), 20000),
      'the settings dialog opens',
    );
    const hint = await driver.executeScript(
      `return [...document.querySelectorAll('.settingsDialogCheckboxHint')].map((hint) => hint.textContent).find((text) => /update/.test(text)) ?? null`,
    );
    assert.match(hint ?? '', /builds made with an update server/);
    const button = await driver.findElement({ xpath: `//button[normalize-space()='Check for updates…']` });
    await button.click();
    await messageSaysWhy();
  });
});
