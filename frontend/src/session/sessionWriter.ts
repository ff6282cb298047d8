// Writes the session at every change, whole when the page storage takes it.
// When it does not, the writer stores the largest form that fits, giving up in
// this order: baselines equal to their content (nothing is lost, the reader
// puts them back), the closed tabs, oldest first, the other baselines (their
// tabs stay dirty), and last whole open tabs, largest first, which the caller
// must tell the user about. Each write escapes only the texts that changed
// since the last one: the JSON of every other text is kept from write to write.

import type { AppSession, ClosedTab, NotebookTab } from '../tabs/notebookTabs';
import {
  appSessionKey,
  beyondLatin1,
  jsonPiece,
  storedClosedTabPieces,
  storedEntryJson,
  storedEntryLength,
  storedEntryWide,
  storedSessionJson,
  storedTabPieces,
  type BaselineForm,
  type JsonPiece,
  type StoredEntryPieces,
} from './storedForm';

/** The part of the page storage the writer uses. */
export type SessionStorageArea = Pick<Storage, 'getItem' | 'setItem' | 'key' | 'length'>;

/**
 * What a write gave: stored (perhaps without some open tabs, named in
 * `notKept`), or not stored at all, with what was stored before left as it was.
 */
export type SessionWrite =
  | { stored: true; notKept: NotebookTab[]; closedNotKept: number }
  | { stored: false; failure: unknown; notKept: NotebookTab[] };

/**
 * WebKit's quota for one origin's local storage, in bytes: every key and value
 * counts one byte a character, or two for a text holding any character beyond Latin-1.
 */
export const webKitStorageQuota = 5 * 1024 * 1024;

const longText = 256;

function storedBytes(length: number, wide: boolean): number {
  return wide ? 2 * length : length;
}

function isQuotaRefusal(failure: unknown): boolean {
  return failure instanceof DOMException && (failure.name === 'QuotaExceededError' || failure.code === 22);
}

interface KeptText {
  text: string;
  piece: JsonPiece;
}

/** One form of the session the writer may store, and what it leaves out. */
interface Candidate {
  tabForms: (BaselineForm | 'dropped')[];
  closedKept: number;
  closedForms: BaselineForm[];
}

export class SessionWriter {
  private readonly storage: SessionStorageArea;
  private readonly quota: number;
  // The JSON of the long texts of the last write, by tab id and field, so the
  // active tab's baseline is not escaped again at each key typed into it.
  private textsBefore = new Map<string, KeptText>();
  private texts = new Map<string, KeptText>();
  // Entries that have not changed since they were last written are the same objects.
  private readonly entryPieces = new WeakMap<NotebookTab | ClosedTab, StoredEntryPieces>();
  // What the other records of the page take from the quota, measured again after every refusal
  // and before any write that would leave something out.
  private othersBytes: number | null = null;
  // The smallest size the storage refused: no larger form is tried again while the others take as much.
  private refusedAt = Infinity;
  // What the others took when the storage refused that size.
  private othersAtRefusal = 0;

  constructor(storage: SessionStorageArea = window.localStorage, quota = webKitStorageQuota) {
    this.storage = storage;
    this.quota = quota;
  }

  write(session: AppSession): SessionWrite {
    const tabs = session.tabs.map((tab) => this.tabPieces(tab));
    const closed = session.closedTabs.map((tab) => this.closedPieces(tab));
    this.textsBefore = this.texts;
    this.texts = new Map();

    let measuredAgain = false;
    for (const candidate of candidates(session, tabs, closed)) {
      const size = this.sizeOf(session, tabs, closed, candidate);
      // Other records may have given room back since they were measured (a kept copy
      // removed, say): they are measured again before anything is left out.
      if (!measuredAgain && (size >= this.refusedAt || size > this.budget())) {
        measuredAgain = true;
        this.measureOthersAgain();
      }
      if (size >= this.refusedAt || size > this.budget()) continue;
      const text = this.textOf(session, tabs, closed, candidate);
      try {
        this.storage.setItem(appSessionKey, text);
        const notKept = session.tabs.filter((_, index) => candidate.tabForms[index] === 'dropped');
        return { stored: true, notKept, closedNotKept: session.closedTabs.length - candidate.closedKept };
      } catch (failure) {
        if (!isQuotaRefusal(failure)) return { stored: false, failure, notKept: [] };
        this.refusedAt = size;
        this.othersBytes = this.measureOthers();
        this.othersAtRefusal = this.othersBytes;
      }
    }
    // Not even the smallest tab fits: what was stored before stays, and no tab's current text is kept.
    return {
      stored: false,
      failure: new DOMException('The session does not fit the page storage.', 'QuotaExceededError'),
      notKept: session.tabs,
    };
  }

  private textPiece(slot: string, text: string): JsonPiece {
    if (text.length < longText) return jsonPiece(text);
    const before = this.texts.get(slot) ?? this.textsBefore.get(slot);
    // The same text is mostly the very same string, which compares at once.
    const piece = before !== undefined && before.text === text ? before.piece : jsonPiece(text);
    this.texts.set(slot, { text, piece });
    return piece;
  }

  private tabPieces(tab: NotebookTab): StoredEntryPieces {
    let pieces = this.entryPieces.get(tab);
    if (pieces === undefined) {
      pieces = storedTabPieces(tab, (text, field) => this.textPiece(`${tab.id}\u0000${field}`, text));
      this.entryPieces.set(tab, pieces);
    } else {
      // Kept for the next write, which may see this tab changed.
      this.texts.set(`${tab.id}\u0000content`, { text: tab.content, piece: pieces.content });
      this.texts.set(`${tab.id}\u0000baseline`, { text: tab.baseline, piece: pieces.baseline });
    }
    return pieces;
  }

  private closedPieces(tab: ClosedTab): StoredEntryPieces {
    let pieces = this.entryPieces.get(tab);
    if (pieces === undefined) {
      pieces = storedClosedTabPieces(tab);
      this.entryPieces.set(tab, pieces);
    }
    return pieces;
  }

  /** The bytes the session's value may take. */
  private budget(): number {
    if (this.othersBytes === null) this.othersBytes = this.measureOthers();
    return this.quota - this.othersBytes - appSessionKey.length;
  }

  // A refusal learnt while the others took more than they take now says nothing of the room there is now.
  private measureOthersAgain(): void {
    this.othersBytes = this.measureOthers();
    if (this.othersBytes < this.othersAtRefusal) this.refusedAt = Infinity;
  }

  private measureOthers(): number {
    let bytes = 0;
    for (let index = 0; index < this.storage.length; index += 1) {
      const key = this.storage.key(index);
      if (key === null || key === appSessionKey) continue;
      const value = this.storage.getItem(key) ?? '';
      bytes += storedBytes(key.length, beyondLatin1.test(key)) + storedBytes(value.length, beyondLatin1.test(value));
    }
    return bytes;
  }

  private sizeOf(session: AppSession, tabs: StoredEntryPieces[], closed: StoredEntryPieces[], candidate: Candidate): number {
    let length = storedSessionJson([], session.activeTabId, []).length;
    let wide = beyondLatin1.test(session.activeTabId);
    let entries = 0;
    candidate.tabForms.forEach((form, index) => {
      if (form === 'dropped') return;
      length += storedEntryLength(tabs[index], form);
      wide ||= storedEntryWide(tabs[index], form);
      entries += 1;
    });
    length += Math.max(0, entries - 1);
    for (let index = 0; index < candidate.closedKept; index += 1) {
      length += storedEntryLength(closed[index], candidate.closedForms[index]);
      wide ||= storedEntryWide(closed[index], candidate.closedForms[index]);
    }
    length += Math.max(0, candidate.closedKept - 1);
    return storedBytes(length, wide);
  }

  private textOf(session: AppSession, tabs: StoredEntryPieces[], closed: StoredEntryPieces[], candidate: Candidate): string {
    const tabJson: string[] = [];
    candidate.tabForms.forEach((form, index) => {
      if (form !== 'dropped') tabJson.push(storedEntryJson(tabs[index], form));
    });
    const activeKept = session.tabs.some((tab, index) => tab.id === session.activeTabId && candidate.tabForms[index] !== 'dropped');
    const activeTabId = activeKept ? session.activeTabId : session.tabs[candidate.tabForms.findIndex((form) => form !== 'dropped')].id;
    const closedJson = closed.slice(0, candidate.closedKept).map((pieces, index) => storedEntryJson(pieces, candidate.closedForms[index]));
    return storedSessionJson(tabJson, activeTabId, closedJson);
  }
}

/** The forms of the session, from the whole one to the least that still holds a tab. */
function* candidates(session: AppSession, tabs: StoredEntryPieces[], closed: StoredEntryPieces[]): Generator<Candidate> {
  const sameAsContent = (entry: { content: string; baseline: string }) => entry.baseline === entry.content;
  const whole: Candidate = {
    tabForms: tabs.map(() => 'kept'),
    closedKept: closed.length,
    closedForms: closed.map(() => 'kept'),
  };
  yield whole;
  const compact: Candidate = {
    tabForms: session.tabs.map((tab) => (sameAsContent(tab) ? 'sameAsContent' : 'kept')),
    closedKept: closed.length,
    closedForms: session.closedTabs.map((tab) => (sameAsContent(tab) ? 'sameAsContent' : 'kept')),
  };
  if (compact.tabForms.includes('sameAsContent') || compact.closedForms.includes('sameAsContent')) yield compact;
  for (let kept = closed.length - 1; kept >= 0; kept -= 1) yield { ...compact, closedKept: kept };
  // A short baseline costs next to nothing and keeps its tab's dirty state exact.
  const dirtyWithout: Candidate = {
    tabForms: compact.tabForms.map((form, index) =>
      form === 'kept' && session.tabs[index].baseline.length >= longText ? 'notKept' : form,
    ),
    closedKept: 0,
    closedForms: [],
  };
  if (dirtyWithout.tabForms.includes('notKept')) yield dirtyWithout;
  // Largest first (as the storage counts it), so that as many tabs as possible are kept.
  const bySize = tabs
    .map((pieces, index) => {
      const form = dirtyWithout.tabForms[index] as BaselineForm;
      return { index, size: storedBytes(storedEntryLength(pieces, form), storedEntryWide(pieces, form)) };
    })
    .sort((a, b) => b.size - a.size);
  const tabForms = [...dirtyWithout.tabForms];
  for (const { index } of bySize.slice(0, -1)) {
    tabForms[index] = 'dropped';
    yield { tabForms: [...tabForms], closedKept: 0, closedForms: [] };
  }
}
