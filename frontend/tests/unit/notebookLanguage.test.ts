import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { StringStream } from '@codemirror/language';
import { describe, expect, it } from 'vitest';
import { notebookHighlightStyle, notebookLanguageSupport, notebookStreamParser, readNotebookToken, type NotebookHighlighterState } from '../../src/editor/notebookLanguage';

// The line cut into [text, token] pieces, white space left out, as the editor reads it.
function tokens(text: string, state: NotebookHighlighterState = { prevWasWs: true }): Array<[string, string | null]> {
  const stream = new StringStream(text, 4, 2);
  const pieces: Array<[string, string | null]> = [];
  while (!stream.eol()) {
    stream.start = stream.pos;
    const token = readNotebookToken(stream, state);
    if (stream.pos === stream.start) throw new Error(`no progress at ${stream.pos} in ${text}`);
    const piece = stream.current();
    if (!/^\s+$/u.test(piece)) pieces.push([piece, token]);
  }
  return pieces;
}

describe('the notebook language', () => {
  it.each<[string, Array<[string, string | null]>]>([
    ['5kg', [['5', 'nbNumber'], ['kg', 'nbUnit']]],
    ['5 kg', [['5', 'nbNumber'], ['kg', 'nbUnit']]],
    ['m = 3', [['m', 'nbUnit'], ['=', 'nbOperator'], ['3', 'nbNumber']]],
    ['g', [['g', 'nbUnit']]],
    ['kgs min m2 kmh', [['kgs', 'nbVariable'], ['min', 'nbVariable'], ['m2', 'nbVariable'], ['kmh', 'nbVariable']]],
    ['3km in mi', [['3', 'nbNumber'], ['km', 'nbUnit'], ['in', 'nbVariable'], ['mi', 'nbUnit']]],
    ['2lb', [['2', 'nbNumber'], ['lb', 'nbUnit']]],
    [
      'x mod 2 of a as pi e prev sum average',
      [
        ['x', 'nbVariable'], ['mod', 'nbVariable'], ['2', 'nbNumber'], ['of', 'nbVariable'], ['a', 'nbVariable'],
        ['as', 'nbVariable'], ['pi', 'nbVariable'], ['e', 'nbVariable'], ['prev', 'nbVariable'], ['sum', 'nbVariable'],
        ['average', 'nbVariable'],
      ],
    ],
    ['10%', [['10', 'nbNumber'], ['%', 'nbKeyword']]],
    ['12#note', [['12', 'nbNumber'], ['#note', 'nbComment']]],
    ['x // y', [['x', 'nbVariable'], ['// y', 'nbComment']]],
    ['// all', [['// all', 'nbComment']]],
    ['x//y', [['x', 'nbVariable'], ['/', 'nbOperator'], ['/', 'nbOperator'], ['y', 'nbVariable']]],
    ['1,5', [['1', 'nbNumber'], [',', 'nbOperator'], ['5', 'nbNumber']]],
    ['.5', [['.5', 'nbNumber']]],
    ['5.', [['5.', 'nbNumber']]],
    ['.', [['.', null]]],
    ['1e5', [['1', 'nbNumber'], ['e5', 'nbVariable']]],
    ['1.25.5', [['1.25', 'nbNumber'], ['.5', 'nbNumber']]],
    ['$12', [['$', 'nbCurrency'], ['12', 'nbNumber']]],
    ['12€', [['12', 'nbNumber'], ['€', 'nbCurrency']]],
    ['£1 ¥2', [['£', 'nbCurrency'], ['1', 'nbNumber'], ['¥', 'nbCurrency'], ['2', 'nbNumber']]],
    ['(a+b)*c-d/e', [
      ['(', 'nbOperator'], ['a', 'nbVariable'], ['+', 'nbOperator'], ['b', 'nbVariable'], [')', 'nbOperator'],
      ['*', 'nbOperator'], ['c', 'nbVariable'], ['-', 'nbOperator'], ['d', 'nbVariable'], ['/', 'nbOperator'], ['e', 'nbVariable'],
    ]],
    ['größe', [['gr', 'nbVariable'], ['ö', null], ['ß', null], ['e', 'nbVariable']]],
    ['x\u00a0// y', [['x', 'nbVariable'], ['// y', 'nbComment']]],
    ['_a1 = 2', [['_a1', 'nbVariable'], ['=', 'nbOperator'], ['2', 'nbNumber']]],
    ['a ! b', [['a', 'nbVariable'], ['!', null], ['b', 'nbVariable']]],
  ])('reads %j', (text, expected) => {
    expect(tokens(text)).toEqual(expected);
  });

  it('starts every line as if after white space, whatever the state before', () => {
    expect(tokens('// c', { prevWasWs: false })).toEqual([['// c', 'nbComment']]);
  });

  it('keeps prevWasWs in its state: true at the start, copied with the state, set by a blank line', () => {
    const parser = notebookStreamParser;
    const state = parser.startState!(2);
    expect(state).toEqual({ prevWasWs: true });
    state.prevWasWs = false;
    const copy = parser.copyState!(state);
    expect(copy).toEqual({ prevWasWs: false });
    expect(copy).not.toBe(state);
    parser.blankLine!(state, 2);
    expect(state.prevWasWs).toBe(true);
  });

  it('is named quillsum-notebook and comments lines with "//"', () => {
    const state = EditorState.create({ doc: 'x', extensions: notebookLanguageSupport() });
    expect(notebookStreamParser.name).toBe('quillsum-notebook');
    expect(state.languageDataAt<{ line: string }>('commentTokens', 0)).toEqual([{ line: '//' }]);
  });

  it('colours each line shown in the editor by its own tokens, again after an edit', () => {
    const view = new EditorView({
      doc: 'x = 5kg // note\n$12 + 10%\n\nm2',
      extensions: notebookLanguageSupport(),
      parent: document.body.appendChild(document.createElement('div')),
    });
    const classOf = (token: string) => notebookHighlightStyle.style([(notebookStreamParser.tokenTable as Record<string, never>)[token]]);
    // Each line's styled pieces, as the editor shows them and as its tokens give them.
    const shown = () =>
      [...view.contentDOM.querySelectorAll('.cm-line')].map((line) =>
        [...line.querySelectorAll('span')].map((span) => [span.textContent, span.className]),
      );
    const expected = () =>
      view.state.doc.toString().split('\n').map((line) =>
        tokens(line).filter(([, token]) => token !== null).map(([text, token]) => [text, classOf(token!)]),
      );
    expect(shown()).toEqual(expected());
    expect(shown()[1]).toEqual([
      ['$', classOf('nbCurrency')],
      ['12', classOf('nbNumber')],
      ['+', classOf('nbOperator')],
      ['10', classOf('nbNumber')],
      ['%', classOf('nbKeyword')],
    ]);
    view.dispatch({ changes: { from: view.state.doc.line(2).from, insert: '# ' } });
    expect(shown()[1]).toEqual([['# $12 + 10%', classOf('nbComment')]]);
    expect(shown()).toEqual(expected());
    view.destroy();
  });
});
