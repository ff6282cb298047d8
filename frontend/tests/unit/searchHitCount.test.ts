import { afterEach, describe, expect, it } from 'vitest';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { closeSearchPanel, openSearchPanel, search, SearchQuery, setSearchQuery } from '@codemirror/search';
import { countSearchHits, searchHitCountPlugin, searchHitCountText } from '../../src/editor/searchHitCount';

describe('searchHitCountText', () => {
  it.each([
    [0, 'No matches'],
    [1, '1 match'],
    [2, '2 matches'],
    [1234, (1234).toLocaleString() + ' matches'],
    [499999, (499999).toLocaleString() + ' matches'],
    [500000, (500000).toLocaleString() + '+ matches'],
  ])('%i gives %s', (count, text) => {
    expect(searchHitCountText(count)).toBe(text);
  });
});

describe('countSearchHits', () => {
  const withQuery = (doc: string, query: ConstructorParameters<typeof SearchQuery>[0]) =>
    EditorState.create({ doc, extensions: [search()] }).update({ effects: setSearchQuery.of(new SearchQuery(query)) }).state;

  it.each([
    ['plain text, case ignored', 'Tax tax TAX\ntaxi', { search: 'tax' }, 4],
    ['case kept', 'Tax tax TAX\ntaxi', { search: 'tax', caseSensitive: true }, 2],
    ['whole words', 'Tax tax TAX\ntaxi', { search: 'tax', wholeWord: true }, 3],
    ['a regular expression', 'a1 b22 c333', { search: '\\d+', regexp: true }, 3],
    ['across lines', 'ab\nab\nab', { search: 'b\na', }, 2],
    ['no match', 'abc', { search: 'x' }, 0],
  ])('%s', (_name, doc, query, expected) => {
    expect(countSearchHits(withQuery(doc, query))).toBe(expected);
  });

  it.each([
    ['an empty search text', { search: '' }],
    ['an invalid regular expression', { search: '(', regexp: true }],
  ])('gives none for %s', (_name, query) => {
    expect(countSearchHits(withQuery('abc(', query))).toBeNull();
  });

  // The count must agree with the search's own cursor for every kind of query and text.
  it('agrees with the search cursor', () => {
    const texts = [
      'Tax tax TAX\ntaxi syntax tax_1 tax',
      'aaaa aaa\naa a',
      'x\r\nx\r\n\tx\\n',
      'line one\nline two\n\nline\n',
      'Straße STRASSE ﬁne fine café cafe\u0301',
      'tax-tax.tax,tax',
    ];
    const queries: ConstructorParameters<typeof SearchQuery>[0][] = [];
    for (const search of ['tax', 'TAX', 'aa', 'a', 'x\\n', '\\t', '\\\\n', 'e\\nl', 'line', 'fi', 'é', 'ss', '.']) {
      for (const caseSensitive of [false, true]) {
        for (const wholeWord of [false, true]) {
          for (const literal of [false, true]) queries.push({ search, caseSensitive, wholeWord, literal });
        }
      }
    }
    for (const doc of texts) {
      for (const query of queries) {
        const state = withQuery(doc, query);
        const cursor = new SearchQuery(query).getCursor(state);
        let expected = 0;
        while (!cursor.next().done) expected += 1;
        expect([doc, query, countSearchHits(state)]).toEqual([doc, query, expected]);
      }
    }
  });

  it('stops at the limit', () => {
    const state = withQuery('x'.repeat(600000), { search: 'x' });
    expect(countSearchHits(state)).toBe(500000);
    expect(countSearchHits(state, 10)).toBe(10);
  });
});

describe('the hit count in the search panel', () => {
  let view: EditorView | undefined;
  afterEach(() => {
    view?.destroy();
    view = undefined;
  });

  const frame = () => new Promise((done) => requestAnimationFrame(() => done(undefined)));
  const label = () => view!.dom.querySelector<HTMLElement>('.cm-panel.cm-search .cm-search-hit-count');

  it('stands before the close button and follows the query and the document', async () => {
    view = new EditorView({ doc: 'one two one\none', extensions: [search(), searchHitCountPlugin], parent: document.body });
    openSearchPanel(view);
    await frame();
    const shown = label();
    expect(shown).not.toBeNull();
    expect(shown!.getAttribute('aria-live')).toBe('polite');
    expect(shown!.nextElementSibling?.getAttribute('name')).toBe('close');
    expect(shown!.hidden).toBe(true);

    view.dispatch({ effects: setSearchQuery.of(new SearchQuery({ search: 'one' })) });
    expect([label()!.hidden, label()!.textContent]).toEqual([false, '3 matches']);

    view.dispatch({ changes: { from: 0, to: 3, insert: 'two' } });
    expect(label()!.textContent).toBe('2 matches');

    view.dispatch({ effects: setSearchQuery.of(new SearchQuery({ search: 'three' })) });
    expect(label()!.textContent).toBe('No matches');

    view.dispatch({ effects: setSearchQuery.of(new SearchQuery({ search: '' })) });
    expect([label()!.hidden, label()!.textContent]).toEqual([true, '']);

    closeSearchPanel(view);
    expect(view.dom.querySelector('.cm-search-hit-count')).toBeNull();
  });

  it('counts the query already set when the panel opens again', async () => {
    view = new EditorView({ doc: 'a a a', extensions: [search(), searchHitCountPlugin], parent: document.body });
    openSearchPanel(view);
    view.dispatch({ effects: setSearchQuery.of(new SearchQuery({ search: 'a' })) });
    closeSearchPanel(view);
    view.dispatch({ changes: { from: 0, insert: 'a ' } });
    openSearchPanel(view);
    await frame();
    expect(label()?.textContent).toBe('4 matches');
  });
});
