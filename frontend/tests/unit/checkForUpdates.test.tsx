import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SettingsDialog } from '../../src/settings/SettingsDialog';
import {
  checkForUpdates,
  checkForUpdatesAtStartup,
  hostUpdateCheck,
  productDomain,
  startUpQuietMs,
  type CheckForUpdatesOptions,
} from '../../src/update/checkForUpdates';
import { removeFakeHost } from './fakeHost';
import { InPage, pageCommands, pageState, withDialogOpen } from './pageHarness';

interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

type Answers = Partial<Record<string, (args: Record<string, unknown>) => unknown>>;

const offered = { rid: 5, version: '0.3.0', currentVersion: '0.2.4', body: 'Faster sums.', date: null };

/** A host that records every call (and the install's moment) and answers from the table; a throw rejects. */
function installHost(answers: Answers, log: string[] = []): Call[] {
  const calls: Call[] = [];
  window.isZenvel = true;
  window.__ZENVEL_INTERNALS__ = {
    invoke: async (cmd, args) => {
      const recorded = { cmd, args: (args ?? {}) as Record<string, unknown> };
      calls.push(recorded);
      log.push(cmd);
      const answer = answers[cmd];
      return answer ? answer(recorded.args) : null;
    },
    transformCallback: () => 0,
    unregisterCallback: () => {},
    runCallback: () => {},
    metadata: { currentWindow: { label: 'main' }, currentWebview: { windowLabel: 'main', label: 'main' } },
  };
  return calls;
}

const dialogs = (calls: Call[]) =>
  calls
    .filter((call) => call.cmd.startsWith('plugin:dialog|'))
    .map((call) => ({ cmd: call.cmd, message: call.args.message, title: call.args.title, kind: call.args.kind }));

const fail = (failure: unknown) => () => {
  throw failure;
};

afterEach(removeFakeHost);

describe('checkForUpdates', () => {
  it('tells of no update unless silent', async () => {
    for (const [options, shown] of [
      [{}, [{ cmd: 'plugin:dialog|message', message: 'You are running the latest version of Quillsum.', title: 'No update', kind: 'info' }]],
      [{ silentIfLatest: false }, [{ cmd: 'plugin:dialog|message', message: 'You are running the latest version of Quillsum.', title: 'No update', kind: 'info' }]],
      [{ silentIfLatest: true }, []],
    ] as Array<[CheckForUpdatesOptions, unknown[]]>) {
      const calls = installHost({ 'plugin:updater|check': () => null });
      await checkForUpdates(options);
      expect(calls[0].cmd).toBe('plugin:updater|check');
      expect(dialogs(calls)).toEqual(shown);
      expect(calls.map((call) => call.cmd)).not.toContain('plugin:updater|download_and_install');
    }
  });

  it('asks with the version and the notes part', async () => {
    const cases: Array<[unknown, string]> = [
      [undefined, 'Version 0.3.0 is available.\n\nDownload and install now?'],
      [null, 'Version 0.3.0 is available.\n\nDownload and install now?'],
      ['', 'Version 0.3.0 is available.\n\nDownload and install now?'],
      ['Faster sums.', 'Version 0.3.0 is available.\n\nFaster sums.\n\nDownload and install now?'],
      ['Line one\nLine two', 'Version 0.3.0 is available.\n\nLine one\nLine two\n\nDownload and install now?'],
    ];
    for (const [body, question] of cases) {
      const calls = installHost({
        'plugin:updater|check': () => ({ ...offered, body }),
        'plugin:dialog|ask': () => false,
      });
      await checkForUpdates({ silentIfLatest: true });
      expect(dialogs(calls)).toEqual([{ cmd: 'plugin:dialog|ask', message: question, title: 'Update available', kind: 'info' }]);
    }
  });

  it('declining writes nothing, installs nothing and closes the offer', async () => {
    const beforeInstall = vi.fn();
    const calls = installHost({ 'plugin:updater|check': () => offered, 'plugin:dialog|ask': () => false });
    await checkForUpdates({ beforeInstall });
    expect(beforeInstall).not.toHaveBeenCalled();
    expect(calls).toEqual([
      { cmd: 'plugin:updater|check', args: {} },
      expect.objectContaining({ cmd: 'plugin:dialog|ask' }),
      { cmd: 'plugin:resources|close', args: { rid: 5 } },
    ]);
  });

  it('on yes saves first, then installs the update that was found, then restarts', async () => {
    const log: string[] = [];
    const calls = installHost(
      { 'plugin:updater|check': () => offered, 'plugin:dialog|ask': () => true },
      log,
    );
    await checkForUpdates({ beforeInstall: () => void log.push('beforeInstall') });
    expect(log).toEqual([
      'plugin:updater|check',
      'plugin:dialog|ask',
      'beforeInstall',
      'plugin:updater|download_and_install',
      'plugin:resources|close',
      'plugin:process|restart',
    ]);
    expect(calls.find((call) => call.cmd === 'plugin:updater|download_and_install')?.args).toEqual({ rid: 5 });
  });

  it('waits for an asynchronous beforeInstall before downloading', async () => {
    const log: string[] = [];
    installHost({ 'plugin:updater|check': () => offered, 'plugin:dialog|ask': () => true }, log);
    await checkForUpdates({
      beforeInstall: async () => {
        await new Promise((resolve) => setTimeout(resolve, 5));
        log.push('saved');
      },
    });
    expect(log.indexOf('saved')).toBeLessThan(log.indexOf('plugin:updater|download_and_install'));
  });

  it('reports every failure once with its text, or the 404 text', async () => {
    const notFound = `Update package not found on the update server (404). Please download the latest version manually from ${productDomain} or try again later.`;
    const answering = (step: string, failure: unknown): Answers => ({
      'plugin:updater|check': step === 'check' ? fail(failure) : () => offered,
      'plugin:dialog|ask': step === 'ask' ? fail(failure) : () => true,
      'plugin:updater|download_and_install': step === 'install' ? fail(failure) : () => null,
      'plugin:process|restart': step === 'restart' ? fail(failure) : () => null,
    });
    const cases: Array<[string, string, unknown, string]> = [
      ['check, a text', 'check', 'the update server could not be reached', 'the update server could not be reached'],
      ['check, an error object', 'check', new Error('certificate could not be verified'), 'certificate could not be verified'],
      ['check, neither', 'check', { code: 7 }, 'Update failed'],
      ['check, 404', 'check', 'the update server answered HTTP 404 for https://x/latest.json', notFound],
      ['404 inside a longer number', 'install', 'request 140457 failed', notFound],
      ['404 in an error object', 'install', new Error('HTTP 404'), notFound],
      ['no 404 when split', 'install', 'error 40 4', 'error 40 4'],
      ['the question', 'ask', 'no dialog', 'no dialog'],
      ['beforeInstall', 'beforeInstall', new Error('storage full'), 'storage full'],
      ['download and install', 'install', "the update's signature does not match", "the update's signature does not match"],
      ['restart', 'restart', 'failed to restart: Permission denied', 'failed to restart: Permission denied'],
    ];
    for (const [what, step, failure, text] of cases) {
      const calls = installHost(answering(step, failure));
      const beforeInstall = step === 'beforeInstall' ? fail(failure) : () => {};
      await expect(checkForUpdates({ beforeInstall }), what).resolves.toBeUndefined();
      const shown = dialogs(calls).filter((call) => call.cmd === 'plugin:dialog|message');
      expect(shown, what).toEqual([{ cmd: 'plugin:dialog|message', message: text, title: 'Update failed', kind: 'error' }]);
      if (step !== 'restart') expect(calls.map((call) => call.cmd), what).not.toContain('plugin:process|restart');
      const closed = calls.filter((call) => call.cmd === 'plugin:resources|close').map((call) => call.args);
      expect(closed, `${what}: the offer is closed once it was found`).toEqual(step === 'check' ? [] : [{ rid: 5 }]);
    }
  });

  it('still reports the failure when the offer cannot be closed either', async () => {
    const calls = installHost({
      'plugin:updater|check': () => offered,
      'plugin:dialog|ask': () => true,
      'plugin:updater|download_and_install': fail("the update's signature does not match"),
      'plugin:resources|close': fail('no such resource'),
    });
    await checkForUpdates();
    expect(dialogs(calls).filter((call) => call.cmd === 'plugin:dialog|message')).toEqual([
      { cmd: 'plugin:dialog|message', message: "the update's signature does not match", title: 'Update failed', kind: 'error' },
    ]);
  });

  it('shows a failure of the silent start-up check too', async () => {
    const calls = installHost({ 'plugin:updater|check': fail('the update server could not be reached') });
    await checkForUpdatesAtStartup(true, () => {});
    expect(dialogs(calls)).toEqual([
      { cmd: 'plugin:dialog|message', message: 'the update server could not be reached', title: 'Update failed', kind: 'error' },
    ]);
  });
});

describe('a program with nothing to check', () => {
  const why = "Quillsum was installed by your system's package manager, which also brings its updates.";

  it('says why to the user who asks, and nothing at start-up', async () => {
    for (const [what, run, shown] of [
      ['the menu or the button', () => checkForUpdates({}), [{ cmd: 'plugin:dialog|message', message: why, title: 'No update check', kind: 'info' }]],
      ['start-up', () => checkForUpdatesAtStartup(true, () => {}), []],
    ] as Array<[string, () => Promise<void>, unknown[]]>) {
      const calls = installHost({ 'plugin:updater|check': () => ({ unavailable: why }) });
      await run();
      expect(dialogs(calls), what).toEqual(shown);
      expect(calls.map((call) => call.cmd), what).not.toContain('plugin:updater|download_and_install');
      removeFakeHost();
    }
  });
});

describe('who asked for the check', () => {
  const unprompted = (calls: Call[]) =>
    calls.filter((call) => call.cmd.startsWith('plugin:dialog|')).map((call) => call.args.unprompted === true);

  it("marks the start-up check's messages and questions as raised unasked, and the user's own checks not", async () => {
    for (const answers of [
      { 'plugin:updater|check': fail('the update server could not be reached') },
      { 'plugin:updater|check': () => offered, 'plugin:dialog|ask': () => false },
    ] as Answers[]) {
      let calls = installHost(answers);
      await checkForUpdatesAtStartup(true, () => {});
      expect(unprompted(calls)).toEqual([true]);
      removeFakeHost();
      calls = installHost(answers);
      await checkForUpdates();
      expect(unprompted(calls)).toEqual([false]);
      removeFakeHost();
    }
  });
});

describe('the start-up check while the user types', () => {
  afterEach(() => vi.useRealTimers());

  const typeKey = () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }));

  it('shows its failure, or its offer, only once the typing has paused', async () => {
    vi.useFakeTimers();
    for (const [answers, shown] of [
      [{ 'plugin:updater|check': fail('the update server could not be reached') }, 'plugin:dialog|message'],
      [{ 'plugin:updater|check': () => offered, 'plugin:dialog|ask': () => false }, 'plugin:dialog|ask'],
    ] as Array<[Answers, string]>) {
      const calls = installHost(answers);
      const checking = checkForUpdatesAtStartup(true, () => {});
      // A key every 400 ms for 3 s: no dialog may come up under the typing.
      for (let elapsed = 0; elapsed < 3000; elapsed += 400) {
        await vi.advanceTimersByTimeAsync(400);
        typeKey();
        expect(dialogs(calls)).toEqual([]);
      }
      await vi.advanceTimersByTimeAsync(startUpQuietMs - 100);
      expect(dialogs(calls)).toEqual([]);
      await vi.advanceTimersByTimeAsync(100);
      expect(dialogs(calls).map((call) => call.cmd)).toEqual([shown]);
      await checking;
      removeFakeHost();
    }
  });

  it('shows the quiet time after the start when nothing is typed, and then leaves the keys alone', async () => {
    vi.useFakeTimers();
    const calls = installHost({ 'plugin:updater|check': fail('the update server could not be reached') });
    const checking = checkForUpdatesAtStartup(true, () => {});
    await vi.advanceTimersByTimeAsync(startUpQuietMs - 1);
    expect(dialogs(calls)).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await checking;
    expect(dialogs(calls).map((call) => call.cmd)).toEqual(['plugin:dialog|message']);
    // Once the check is over, it no longer watches.
    const listening = vi.spyOn(window, 'setTimeout');
    typeKey();
    expect(listening).not.toHaveBeenCalled();
  });

  it('waits for no typing in the checks the user asks for', async () => {
    vi.useFakeTimers();
    const calls = installHost({ 'plugin:updater|check': fail('the update server could not be reached') });
    typeKey();
    await checkForUpdates();
    expect(dialogs(calls).map((call) => call.cmd)).toEqual(['plugin:dialog|message']);
  });
});

describe('the callers', () => {
  it('check at start-up only in the host with the setting on, silently', async () => {
    let calls = installHost({ 'plugin:updater|check': () => null });
    await checkForUpdatesAtStartup(false, () => {});
    expect(calls).toEqual([]);
    await checkForUpdatesAtStartup(true, () => {});
    expect(calls.map((call) => call.cmd)).toEqual(['plugin:updater|check']);
    removeFakeHost();
    await expect(checkForUpdatesAtStartup(true, () => {})).resolves.toBeUndefined();
    calls = installHost({});
    expect(hostUpdateCheck(() => {})).toBeTypeOf('function');
    removeFakeHost();
    expect(hostUpdateCheck(() => {})).toBeUndefined();
  });

  it("the settings dialog's button checks, not silently, in the host only", async () => {
    const container = document.createElement('div');
    document.body.append(container);
    const root = createRoot(container);
    const render = () =>
      act(() =>
        root.render(
          <InPage
            state={withDialogOpen(pageState(), 'settings', true)}
            commands={pageCommands({ checkForUpdates: hostUpdateCheck(() => {}) })}
          >
            <SettingsDialog />
          </InPage>,
        ),
      );
    const button = () =>
      [...container.querySelectorAll('button')].find((candidate) => candidate.textContent === 'Check for updates…');

    render();
    expect(button()).toBeUndefined();

    const calls = installHost({ 'plugin:updater|check': () => null });
    render();
    await act(async () => {
      button()!.click();
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    await vi.waitFor(() => expect(dialogs(calls)).toHaveLength(1));
    expect(dialogs(calls)[0].message).toBe('You are running the latest version of Quillsum.');
    act(() => root.unmount());
    container.remove();
  });

  it('names the default web site in the 404 text', () => {
    expect(productDomain).toBe(process.env.QUILLSUM_PRODUCT_DOMAIN || 'quillsum.example');
  });
});
