// What one key typed into a 100,000-line notebook costs the session store:
// the stored text made whole from scratch, against the writer, which escapes
// only the active tab's text again. Run: npm run bench
import { bench, describe } from 'vitest';
import { SessionWriter, webKitStorageQuota, type SessionStorageArea } from '../../src/session/sessionWriter';
import type { AppSession, NotebookTab } from '../../src/tabs/notebookTabs';

// Takes every value, or refuses as WebKit's storage would over `quota` (one byte a Latin-1 character).
function storage(quota: number): SessionStorageArea & { value: string } {
  return {
    value: '',
    length: 0,
    key: () => null,
    getItem: () => null,
    setItem(_key, value) {
      if (value.length > quota) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      this.value = value;
    },
  };
}

const lines = (tag: string) => Array.from({ length: 100_000 }, (_, i) => `${tag}${i} = ${i} * 2`).join('\n');

function session(tabCount: number): AppSession {
  const tabs: NotebookTab[] = Array.from({ length: tabCount }, (_, i) => {
    const text = lines(`t${i}_`);
    return { id: `tab-${i}`, title: `t${i}.qsum`, content: text, baseline: text, filePath: `/home/u/t${i}.qsum` };
  });
  return { tabs, activeTabId: tabs[0].id, closedTabs: [] };
}

function typing(start: AppSession) {
  let current = start;
  let keys = 0;
  return () => {
    keys += 1;
    const [active, ...rest] = current.tabs;
    current = { ...current, tabs: [{ ...active, content: active.content + (keys % 10) }, ...rest] };
    return current;
  };
}

for (const [name, tabs, quota] of [
  ['4 tabs, all stored', 4, Infinity],
  ['3 tabs over the storage quota', 3, webKitStorageQuota],
] as const) {
  describe(`a key typed into the first of ${name} (about 2 MB of text each)`, () => {
    const start = session(tabs);
    const nextOld = typing(start);
    const nextFloor = typing(start);
    bench('the floor: the active tab\'s text escaped once', () => {
      JSON.stringify(nextFloor().tabs[0].content);
    });
    // A writer that has kept nothing from an earlier write escapes every text again.
    const wholeStorage = storage(Infinity);
    bench('stored text made whole (as before): a fresh writer each time', () => {
      new SessionWriter(wholeStorage, Infinity).write(nextOld());
    });
    const writer = new SessionWriter(storage(quota), quota);
    const nextNew = typing(start);
    writer.write(start);
    bench('SessionWriter.write', () => {
      writer.write(nextNew());
    });
    // The storage's own copy of the text, which every write in full pays.
    const flatStorage = storage(quota);
    const flatted = new SessionWriter(flatStorage, quota);
    const nextFlat = typing(start);
    flatted.write(start);
    bench('SessionWriter.write, then the text made flat as setItem does', () => {
      flatted.write(nextFlat());
      flatStorage.value.charCodeAt(flatStorage.value.length >> 1);
    });
  });
}
