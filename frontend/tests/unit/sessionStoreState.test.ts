import { describe, expect, it } from 'vitest';
import { sessionNotStoredText, tabsNotKeptText } from '../../src/session/sessionTexts';
import { afterSessionWrite, initialSessionStore, type SessionStoreState } from '../../src/session/sessionStoreState';
import type { SessionWrite } from '../../src/session/sessionWriter';
import type { NotebookTab } from '../../src/tabs/notebookTabs';

const tab = (id: string): NotebookTab => ({ id, title: `T${id}`, content: id, baseline: '' });
const stored = (...notKept: string[]): SessionWrite => ({ stored: true, notKept: notKept.map(tab), closedNotKept: 0 });
const refused: SessionWrite = { stored: false, failure: new Error('quota'), notKept: [] };

/** The texts a row of writes tells, from a fresh store. */
function told(writes: Array<[SessionWrite, quiet?: boolean]>): Array<string | null> {
  let store: SessionStoreState = initialSessionStore(null);
  return writes.map(([written, quiet = false]) => {
    const outcome = afterSessionWrite(store, written, quiet);
    store = outcome.store;
    return outcome.tell;
  });
}

describe('what a session write tells', () => {
  it.each<[name: string, writes: Array<[SessionWrite, quiet?: boolean]>, expected: Array<string | null>]>([
    ['a tab not kept, once, until it was kept in between', [[stored('a')], [stored('a')], [stored()], [stored('a')]], [
      tabsNotKeptText(['Ta'], true), null, null, tabsNotKeptText(['Ta'], true),
    ]],
    ['a second tab not kept, named with the first', [[stored('a')], [stored('a', 'b')]], [
      tabsNotKeptText(['Ta'], true), tabsNotKeptText(['Ta', 'Tb'], true),
    ]],
    ['a refusal once in a row, again after a stored write', [[refused], [refused], [stored()], [refused]], [
      sessionNotStoredText('quota'), null, null, sessionNotStoredText('quota'),
    ]],
    // A quiet write (the page going) tells nothing and leaves a new loss to be told by the next write.
    ['nothing when quiet, the new loss told by the next write', [[stored('a'), true], [stored('a')]], [
      null, tabsNotKeptText(['Ta'], true),
    ]],
  ])('%s', (_name, writes, expected) => {
    expect(told(writes)).toEqual(expected);
  });
});
