import { describe, expect, it } from 'vitest';
import { sessionNotKeptAsideText, sessionNotRestoredText, unreadableSessionPath } from '../../src/tabs/unreadableSession';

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
