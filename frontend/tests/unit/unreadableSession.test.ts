import { afterEach, describe, expect, it } from 'vitest';
import { unreadableSessionKey } from '../../src/session/storedForm';
import {
  keepUnreadableSessionFile,
  sessionNotKeptAsideText,
  sessionNotRestoredText,
  unreadableSessionPath,
} from '../../src/session/unreadableSession';
import { removeFakeHost } from './fakeHost';

/** A host with a home folder whose file writes go into `files`, or fail with `refusal`. */
function installFileHost(files: Map<string, string>, refusal?: string) {
  window.isZenvel = true;
  window.__ZENVEL_INTERNALS__ = {
    invoke: async (cmd, args) => {
      const given = args as Record<string, unknown>;
      if (cmd === 'plugin:path|resolve_directory') return '/home/u';
      if (cmd === 'plugin:fs|write_text_file') {
        if (refusal !== undefined) throw refusal;
        files.set(String(given.path), String(given.contents));
        return null;
      }
      throw `Command ${cmd} not found`;
    },
    transformCallback: () => 0,
    unregisterCallback: () => {},
    runCallback: () => {},
    metadata: { currentWindow: { label: 'main' }, currentWebview: { windowLabel: 'main', label: 'main' } },
  };
}

describe('the kept copy of a damaged session', () => {
  it.each([
    ['/home/u', '/home/u/Quillsum unreadable session 2026-03-04 05-06-07.json'],
    ['/home/u/', '/home/u/Quillsum unreadable session 2026-03-04 05-06-07.json'],
  ])('goes into the home folder %s under a name with its time', (home, expected) => {
    expect(unreadableSessionPath(home, new Date(2026, 2, 4, 5, 6, 7))).toBe(expected);
  });

  it('tells where the copy is, or that none could be made and why', () => {
    expect(sessionNotRestoredText('/home/u/x.json')).toMatch(/could not all be restored.*is in the file \/home\/u\/x\.json\.$/);
    expect(sessionNotRestoredText(null)).toMatch(/kept in the page storage under quillsum\.appSession\.v1\.unreadable\.$/);
    expect(sessionNotKeptAsideText('disk full')).toMatch(/No copy of the stored session could be made \(disk full\), so it is left as it is/);
  });
});

describe('keeping a damaged session as a file', () => {
  afterEach(() => {
    removeFakeHost();
    window.localStorage.clear();
  });
  const damaged = '{"tabs":[{"id":"a","title":"a","content":"rent = 1';

  it('gives the storage copy\'s room back once the file holds the text', async () => {
    window.localStorage.setItem(unreadableSessionKey, damaged);
    const files = new Map<string, string>();
    installFileHost(files);
    const path = await keepUnreadableSessionFile({ text: damaged, keptInStorage: true }, new Date(2026, 2, 4, 5, 6, 7));
    expect(files.get(path)).toBe(damaged);
    expect(window.localStorage.getItem(unreadableSessionKey)).toBeNull();
  });

  it('keeps the storage copy when the file cannot be written', async () => {
    window.localStorage.setItem(unreadableSessionKey, damaged);
    installFileHost(new Map(), 'failed to write /home/u/x.json: No space left on device');
    await expect(keepUnreadableSessionFile({ text: damaged, keptInStorage: true }, new Date())).rejects.toMatch(/No space left/);
    expect(window.localStorage.getItem(unreadableSessionKey)).toBe(damaged);
  });

  it('leaves alone a storage copy that is not of this session', async () => {
    // The copy of this one did not fit; what is under the key is an older one's.
    window.localStorage.setItem(unreadableSessionKey, 'older');
    installFileHost(new Map());
    await keepUnreadableSessionFile({ text: damaged, keptInStorage: false }, new Date());
    expect(window.localStorage.getItem(unreadableSessionKey)).toBe('older');
  });
});
