import { CharCategory, type EditorState } from '@codemirror/state';
import { ViewPlugin, type EditorView, type ViewUpdate } from '@codemirror/view';
import { getSearchQuery, searchPanelOpen, setSearchQuery, type SearchQuery } from '@codemirror/search';
import { documentText } from './documentText';

/** Counting stops here; the label then reads "500,000+ matches". */
export const searchHitLimit = 500000;

const asciiOnly = /^[\x00-\x7f]*$/;

// The panel's "\n", "\r", "\t" and "\\" escapes, as the search itself reads them.
function unquotedSearch(query: SearchQuery): string {
  if (query.literal) return query.search;
  return query.search.replace(/\\([nrt\\])/g, (_, ch: string) => (ch === 'n' ? '\n' : ch === 'r' ? '\r' : ch === 't' ? '\t' : '\\'));
}

/**
 * The count of a text query over ASCII text, as the search cursor would find
 * the matches (left to right, none overlapping a counted one) but with the
 * engine's own string search; none where only the cursor can tell.
 */
function countTextHits(state: EditorState, query: SearchQuery, limit: number): number | null {
  if (query.regexp || query.test) return null;
  const text = documentText(state.doc);
  if (!asciiOnly.test(text)) return null;
  let needle = unquotedSearch(query).normalize('NFKD');
  if (!query.caseSensitive) needle = needle.toLowerCase();
  if (needle === '') return null;
  const haystack = query.caseSensitive ? text : text.toLowerCase();
  const isWord = query.wholeWord ? state.charCategorizer(state.selection.main.head) : null;
  const word = (at: number) => isWord !== null && at >= 0 && at < text.length && isWord(text[at]) === CharCategory.Word;
  let count = 0;
  let from = 0;
  while (count < limit) {
    const at = haystack.indexOf(needle, from);
    if (at < 0) break;
    const end = at + needle.length;
    // Whole word: the match may not continue a word on either side.
    if (isWord && ((word(at - 1) && word(at)) || (word(end) && word(end - 1)))) {
      from = at + 1;
      continue;
    }
    count += 1;
    from = end;
  }
  return count;
}

/** Matches of the current search query from the document's start, up to the limit; none for no valid query. */
export function countSearchHits(state: EditorState, limit = searchHitLimit): number | null {
  const query = getSearchQuery(state);
  if (!query.valid || query.search === '') return null;
  const fast = countTextHits(state, query, limit);
  if (fast !== null) return fast;
  const cursor = query.getCursor(state);
  let count = 0;
  while (count < limit && !cursor.next().done) count += 1;
  return count;
}

/** The label's text for a count. */
export function searchHitCountText(count: number, limit = searchHitLimit): string {
  if (count === 0) return 'No matches';
  if (count === 1) return '1 match';
  if (count >= limit) return `${limit.toLocaleString()}+ matches`;
  return `${count.toLocaleString()} matches`;
}

class SearchHitCount {
  readonly label: HTMLSpanElement;
  #placeFrame = 0;

  constructor(readonly view: EditorView) {
    this.label = document.createElement('span');
    this.label.className = 'cm-search-hit-count';
    this.label.setAttribute('aria-live', 'polite');
    if (searchPanelOpen(view.state)) this.#show();
  }

  update(update: ViewUpdate) {
    const open = searchPanelOpen(update.state);
    if (!open) {
      this.#cancelPlacing();
      this.label.remove();
      return;
    }
    const justOpened = !searchPanelOpen(update.startState);
    const newQuery = update.transactions.some((tr) => tr.effects.some((effect) => effect.is(setSearchQuery)));
    if (justOpened || newQuery || update.docChanged) this.#show();
  }

  destroy() {
    this.#cancelPlacing();
    this.label.remove();
  }

  #show() {
    const count = countSearchHits(this.view.state);
    if (count === null) {
      this.label.textContent = '';
      this.label.hidden = true;
    } else {
      this.label.textContent = searchHitCountText(count);
      this.label.hidden = false;
    }
    this.#place();
  }

  // The panel is drawn after the update that opens it, so placing may have to wait a frame.
  #place() {
    if (this.label.isConnected || this.#placeFrame) return;
    const panel = this.view.dom.querySelector('.cm-panel.cm-search');
    const close = panel?.querySelector('[name="close"]');
    if (panel && close) {
      close.before(this.label);
      return;
    }
    if (!searchPanelOpen(this.view.state)) return;
    this.#placeFrame = requestAnimationFrame(() => {
      this.#placeFrame = 0;
      this.#place();
    });
  }

  #cancelPlacing() {
    if (this.#placeFrame) cancelAnimationFrame(this.#placeFrame);
    this.#placeFrame = 0;
  }
}

/** The match count in the find-and-replace panel, just before its close button. */
export const searchHitCountPlugin = ViewPlugin.fromClass(SearchHitCount);
