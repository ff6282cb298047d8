import { act, createRef } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { EditorSelection, Text } from '@codemirror/state';
import { undo, undoDepth } from '@codemirror/commands';
import { currentCompletions, startCompletion } from '@codemirror/autocomplete';
import { EditorView } from '@codemirror/view';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { NotebookEditor, type NotebookEditorHandle } from '../../src/editor/NotebookEditor';
import { notebookResultsField } from '../../src/editor/resultColumn';
import { defaultResultFormat, type NotebookEvaluation, type NotebookResultFormat } from '../../src/notebook/evaluation';
import type { DocumentSelection } from '../../src/editor/documentSelection';
import { installFakeHost, removeFakeHost, replyFor, type SentRequest } from './fakeHost';

interface Harness {
  sent: SentRequest[];
  handle: NotebookEditorHandle;
  view: EditorView;
  outcomes: Array<[NotebookEvaluation | null, string | null, string]>;
  changes: string[];
  /** The key each change was reported with, beside `changes`. */
  changeKeys: string[];
  /** The first line each change was reported with, beside `changes`. */
  changeFirstLines: string[];
  /** Every selection reported, with its key. */
  selections: Array<[DocumentSelection, string]>;
  render: (format: NotebookResultFormat) => void;
}

let root: Root | null = null;
let container: HTMLElement | null = null;

function mount(
  initialDocument: string,
  withHost = true,
  initialDocumentKey = 'first',
  initialSelection?: DocumentSelection,
): Harness {
  const sent = withHost ? installFakeHost() : [];
  const selections: Harness['selections'] = [];
  const outcomes: Harness['outcomes'] = [];
  const changes: string[] = [];
  const changeKeys: string[] = [];
  const changeFirstLines: string[] = [];
  const ref = createRef<NotebookEditorHandle>();
  container = document.createElement('div');
  document.body.append(container);
  const rootNow = createRoot(container);
  root = rootNow;
  const render = (format: NotebookResultFormat) =>
    act(() =>
      rootNow.render(
        <NotebookEditor
          ref={ref}
          initialDocument={initialDocument}
          initialDocumentKey={initialDocumentKey}
          initialSelection={initialSelection}
          resultFormat={format}
          onEvaluation={(evaluation, error, key) => outcomes.push([evaluation, error, key])}
          onDocumentChange={(text, key, firstLine) => {
            changes.push(text);
            changeKeys.push(key);
            changeFirstLines.push(firstLine);
          }}
          onSelectionChange={(selection, key) => selections.push([selection, key])}
        />,
      ),
    );
  render({ ...defaultResultFormat });
  const editor = container.querySelector('.cm-editor');
  const view = editor instanceof HTMLElement ? EditorView.findFromDOM(editor) : null;
  if (!view || !ref.current) throw new Error('the editor was not created');
  return { sent, handle: ref.current, view, outcomes, changes, changeKeys, changeFirstLines, selections, render };
}

function type(view: EditorView, text: string): void {
  const at = view.state.selection.main.head;
  act(() => view.dispatch({ changes: { from: at, insert: text }, selection: { anchor: at + text.length }, userEvent: 'input.type' }));
}

function select(view: EditorView, anchor: number, head = anchor): void {
  act(() => view.dispatch({ selection: EditorSelection.single(anchor, head) }));
}

function lineStart(view: EditorView, lineNumber: number): number {
  return view.state.doc.line(lineNumber).from;
}

async function settle(): Promise<void> {
  await act(async () => {
    await Promise.resolve();
  });
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  container?.remove();
  container = null;
  removeFakeHost();
  vi.useRealTimers();
});

describe('evaluation at creation', () => {
  it('evaluates a new empty notebook once, at once', () => {
    const { sent } = mount('');
    expect(sent).toHaveLength(1);
    expect(sent[0]!.cmd).toBe('evaluate_notebook');
    expect(sent[0]!.args).toEqual({ document: '', activeLineIndex: 0, resultFormat: defaultResultFormat, compactReply: true });
    vi.advanceTimersByTime(1000);
    expect(sent).toHaveLength(1);
  });
});

describe('debounce', () => {
  it('restarts the wait at each keystroke and sends one request after the last', () => {
    const { sent, view } = mount('');
    for (const key of ['1', '+', '2']) {
      type(view, key);
      vi.advanceTimersByTime(299);
    }
    expect(sent).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(sent).toHaveLength(2);
    expect(sent[1]!.args.document).toBe('1+2');
    vi.advanceTimersByTime(1000);
    expect(sent).toHaveLength(2);
  });

  it('sends one request 300 ms after a move to another line and none for a move within the line', () => {
    const { sent, view } = mount('alpha\nbeta\ngamma');
    select(view, 2);
    select(view, 4);
    vi.advanceTimersByTime(1000);
    expect(sent).toHaveLength(1);

    select(view, lineStart(view, 3) + 1);
    vi.advanceTimersByTime(299);
    expect(sent).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(sent).toHaveLength(2);
    expect(sent[1]!.args.activeLineIndex).toBe(2);

    select(view, lineStart(view, 3) + 3, lineStart(view, 3));
    vi.advanceTimersByTime(1000);
    expect(sent).toHaveLength(2);
  });

  it.each([
    ['down from line 2 to line 5', 2, 5, 4],
    ['up from line 5 to line 2', 5, 2, 1],
  ])('takes the line of the selection head for a drag %s', (_name, fromLine, toLine, expected) => {
    const { sent, view } = mount('a\nb\nc\nd\ne\nf');
    select(view, lineStart(view, fromLine) + 1, lineStart(view, toLine));
    vi.advanceTimersByTime(300);
    expect(sent.at(-1)!.args.activeLineIndex).toBe(expected);
  });
});

describe('accepting outcomes', () => {
  it('drops the older reply even when it arrives last', async () => {
    const { sent, view, outcomes } = mount('1');
    type(view, '2');
    vi.advanceTimersByTime(300);
    expect(sent).toHaveLength(2);
    sent[1]!.resolve(replyFor('12', 'new'));
    await settle();
    sent[0]!.resolve(replyFor('1', 'old'));
    await settle();
    expect(outcomes).toEqual([[replyFor('12', 'new'), null, 'first']]);
    expect(view.state.field(notebookResultsField)).toEqual(replyFor('12', 'new'));
  });

  it('drops the older reply when the newer request fails, and the failure empties the column', async () => {
    const { sent, view, outcomes } = mount('1');
    sent[0]!.resolve(replyFor('1'));
    await settle();
    type(view, '+');
    vi.advanceTimersByTime(300);
    type(view, 'x');
    vi.advanceTimersByTime(300);
    expect(sent).toHaveLength(3);
    sent[2]!.reject('failed to read argument "document"');
    await settle();
    sent[1]!.resolve(replyFor('1+'));
    await settle();
    expect(outcomes).toEqual([
      [replyFor('1'), null, 'first'],
      [null, 'failed to read argument "document"', 'first'],
    ]);
    expect(view.state.field(notebookResultsField)).toBeNull();
  });

  it('reports an error object by its message', async () => {
    const { sent, outcomes } = mount('');
    sent[0]!.reject(new Error('host gone'));
    await settle();
    expect(outcomes).toEqual([[null, 'host gone', 'first']]);
  });

  it('reports every request as failed outside the host', async () => {
    const { outcomes } = mount('1+1', false);
    await settle();
    expect(outcomes).toHaveLength(1);
    expect(outcomes[0]![0]).toBeNull();
    expect(outcomes[0]![1]).toMatch(/not running in the desktop host/);
  });

  it('drops the outcome of a request sent before a switch of documents although nothing newer was sent', async () => {
    const { sent, handle, outcomes, view } = mount('old text');
    act(() => handle.showDocument('second', 'new text'));
    sent[0]!.resolve(replyFor('old text'));
    await settle();
    expect(outcomes).toEqual([]);
    expect(view.state.field(notebookResultsField)).toBeNull();

    vi.advanceTimersByTime(300);
    expect(sent).toHaveLength(2);
    expect(sent[1]!.args).toMatchObject({ document: 'new text', activeLineIndex: 0 });
    sent[1]!.resolve(replyFor('new text'));
    await settle();
    expect(outcomes).toEqual([[replyFor('new text'), null, 'second']]);
  });

  it('cancels the pending wait at a switch and reports the text shown, with its key, as a document change', () => {
    const { sent, view, handle, changes, changeKeys } = mount('');
    type(view, 'a');
    vi.advanceTimersByTime(200);
    act(() => handle.showDocument('second', 'b\nc'));
    expect(view.state.selection.main.head).toBe(0);
    vi.advanceTimersByTime(299);
    expect(sent).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(sent.map((request) => request.args.document)).toEqual(['', 'b\nc']);
    expect(changes).toEqual(['a', 'b\nc']);
    expect(changeKeys).toEqual(['first', 'second']);
    type(view, 'x');
    expect(changeKeys.at(-1)).toBe('second');
  });
});

describe('a state of its own for each document', () => {
  const undoAll = (view: EditorView) => {
    for (let i = 0; i < 20; i += 1) act(() => void undo(view));
  };

  it('keeps each document\'s undo history, so no undo brings back another document\'s text', () => {
    const { view, handle } = mount('alpha', true, 'a');
    select(view, 5);
    type(view, ' one');
    act(() => handle.showDocument('b', 'beta'));
    undoAll(view);
    expect(view.state.doc.toString()).toBe('beta');
    select(view, 4);
    type(view, ' two');

    act(() => handle.showDocument('a', 'alpha one'));
    expect(view.state.doc.toString()).toBe('alpha one');
    expect(view.state.selection.main.head).toBe(9);
    undoAll(view);
    expect(view.state.doc.toString()).toBe('alpha');

    act(() => handle.showDocument('b', 'beta two'));
    expect(undoDepth(view.state)).toBe(1);
    undoAll(view);
    expect(view.state.doc.toString()).toBe('beta');
  });

  it('puts the selection back where it was left', () => {
    const { view, handle } = mount('one\ntwo\nthree', true, 'a');
    act(() => view.dispatch({ selection: EditorSelection.create([EditorSelection.range(4, 7), EditorSelection.cursor(10)], 1) }));
    act(() => handle.showDocument('b', 'other'));
    expect(view.state.selection.main.head).toBe(0);
    act(() => handle.showDocument('a', 'one\ntwo\nthree'));
    expect(view.state.selection.ranges.map((range) => [range.anchor, range.head])).toEqual([
      [4, 7],
      [10, 10],
    ]);
  });

  it.each([
    ['another text than the one kept', (handle: NotebookEditorHandle) => handle.showDocument('a', 'changed elsewhere'), 'changed elsewhere'],
    [
      'a document that was forgotten',
      (handle: NotebookEditorHandle) => {
        handle.retainDocuments(['b']);
        handle.showDocument('a', 'alpha!');
      },
      'alpha!',
    ],
  ])('starts afresh, with no history, for %s', (_name, showAgain, text) => {
    const { view, handle } = mount('alpha', true, 'a');
    select(view, 5);
    type(view, '!');
    act(() => handle.showDocument('b', 'beta'));
    act(() => showAgain(handle));
    expect(view.state.doc.toString()).toBe(text);
    expect(undoDepth(view.state)).toBe(0);
  });

  it('completes from the shown document\'s own names, never from the document left', async () => {
    const { sent, view, handle } = mount('rent = 1\nre', true, 'a');
    const withNames = (document: string, names: string[]) => {
      const reply = replyFor(document);
      reply.lines.forEach((line) => (line.availableVariables = names));
      return reply;
    };
    sent[0]!.resolve(withNames('rent = 1\nre', ['rent']));
    await settle();
    const offered = async () => {
      select(view, view.state.doc.length);
      act(() => void startCompletion(view));
      await act(async () => {
        await vi.advanceTimersByTimeAsync(100);
      });
      return currentCompletions(view.state).map((option) => option.label);
    };
    expect(await offered()).toContain('rent');

    act(() => handle.showDocument('b', 're'));
    // Before the new document's reply arrives.
    expect(await offered()).not.toContain('rent');
    act(() => handle.showDocument('a', 'rent = 1\nre'));
    expect(await offered()).toContain('rent');
  });

  it('shows each document\'s own results and error marks, never the ones of the document left', async () => {
    const { sent, view, handle, outcomes } = mount('1 + 1', true, 'a');
    sent[0]!.resolve(replyFor('1 + 1', 'two'));
    await settle();
    expect(view.state.field(notebookResultsField)).toEqual(replyFor('1 + 1', 'two'));

    act(() => handle.showDocument('b', 'x'));
    expect(view.state.field(notebookResultsField)).toBeNull();
    vi.advanceTimersByTime(300);
    sent[1]!.reject('no such name');
    await settle();
    expect(view.dom.querySelector('.cm-notebook-result-gutter')).not.toBeNull();

    act(() => handle.showDocument('a', '1 + 1'));
    expect(view.state.field(notebookResultsField)).toEqual(replyFor('1 + 1', 'two'));
    // The kept results show at once; the document is evaluated again all the same.
    vi.advanceTimersByTime(300);
    expect(sent.at(-1)!.args.document).toBe('1 + 1');
    expect(outcomes.map(([, error, key]) => [error, key])).toEqual([
      [null, 'a'],
      ['no such name', 'b'],
    ]);
  });
});

describe('cursors given with a document', () => {
  const rangesOf = (view: EditorView) => view.state.selection.ranges.map((range) => [range.anchor, range.head]);
  const text = 'one\ntwo\nthree';
  const twoRanges: DocumentSelection = { ranges: [{ anchor: 4, head: 7 }, { anchor: 13, head: 13 }], main: 1 };

  // Each row: the selection given, the ranges and main index the editor takes, the line its request names.
  const cases: [string, DocumentSelection, number[][], number, number][] = [
    ['a cursor', { ranges: [{ anchor: 9, head: 9 }], main: 0 }, [[9, 9]], 0, 2],
    ['a selection made upwards', { ranges: [{ anchor: 6, head: 1 }], main: 0 }, [[6, 1]], 0, 0],
    ['two ranges, the second the main one', twoRanges, [[4, 7], [13, 13]], 1, 2],
    ['offsets past the end, which stand at its end', { ranges: [{ anchor: 2, head: 40 }], main: 0 }, [[2, 13]], 0, 2],
  ];

  it.each(cases)('puts %s where it was at creation', (_name, given, ranges, main, line) => {
    const { view, sent } = mount(text, true, 'a', given);
    expect(rangesOf(view)).toEqual(ranges);
    expect(view.state.selection.mainIndex).toBe(main);
    expect((sent[0]!.args as { activeLineIndex: number }).activeLineIndex).toBe(line);
  });

  it.each(cases)('puts %s where it was in a document shown for the first time', (_name, given, ranges, main) => {
    const { view, handle, selections } = mount('', true, 'a');
    act(() => handle.showDocument('b', text, given));
    expect(rangesOf(view)).toEqual(ranges);
    expect(view.state.selection.mainIndex).toBe(main);
    expect(selections.at(-1)).toEqual([{ ranges: ranges.map(([anchor, head]) => ({ anchor, head })), main }, 'b']);
  });

  it('keeps the selection a document was left with over the one given', () => {
    const { view, handle } = mount(text, true, 'a');
    select(view, 5);
    act(() => handle.showDocument('b', 'other'));
    act(() => handle.showDocument('a', text, twoRanges));
    expect(rangesOf(view)).toEqual([[5, 5]]);
  });

  it('reports each move of the selection with its key, a typed one too, and nothing when it stays', () => {
    const { view, selections } = mount(text, true, 'a');
    select(view, 3);
    type(view, '!');
    act(() => view.dispatch({ effects: EditorView.scrollIntoView(0) }));
    select(view, 4);
    expect(selections).toEqual([
      [{ ranges: [{ anchor: 3, head: 3 }], main: 0 }, 'a'],
      [{ ranges: [{ anchor: 4, head: 4 }], main: 0 }, 'a'],
    ]);
  });
});

describe('format changes', () => {
  it('sends one request at once for a new format and none for an equal one', () => {
    const { sent, render } = mount('1/3');
    const twoDigits = { ...defaultResultFormat };
    render({ ...twoDigits });
    expect(sent).toHaveLength(1);

    const fourDigits = { ...defaultResultFormat, maximumFractionDigits: 4 };
    render(fourDigits);
    expect(sent).toHaveLength(2);
    expect(sent[1]!.args.resultFormat).toEqual(fourDigits);

    // Same content, another object and another member order.
    render({
      decimalSeparator: 'period',
      thousandSeparator: 'none',
      roundingMode: 'halfEven',
      maximumFractionDigits: 4,
    });
    vi.advanceTimersByTime(1000);
    expect(sent).toHaveLength(2);
  });

  it('leaves a pending wait to run when the format changes', () => {
    const { sent, view, render } = mount('');
    type(view, '7');
    vi.advanceTimersByTime(100);
    render({ ...defaultResultFormat, roundingMode: 'up' });
    expect(sent).toHaveLength(2);
    vi.advanceTimersByTime(200);
    expect(sent).toHaveLength(3);
    expect(sent[2]!.args.resultFormat).toMatchObject({ roundingMode: 'up' });
  });
});

describe('line breaks', () => {
  it('takes "\\r\\n" and lone "\\r" in and gives "\\n" out', () => {
    const { sent, view, handle, changes } = mount('x\r\ny\rz');
    expect(sent[0]!.args.document).toBe('x\ny\nz');
    expect(view.state.doc.lines).toBe(3);

    act(() => handle.showDocument('second', 'a\r\nb\r\n\rc\n'));
    expect(handle.getDocument()).toBe('a\nb\n\nc\n');
    expect(changes.at(-1)).toBe('a\nb\n\nc\n');
    vi.advanceTimersByTime(300);
    expect(sent.at(-1)!.args.document).toBe('a\nb\n\nc\n');
  });

  it('reports each change\'s whole text and first line without joining the whole document again', () => {
    const { view, handle, changes, changeFirstLines } = mount(`alpha\nbeta\r\ngamma${'\nmore'.repeat(50)}`);
    // Only the inserted texts may be joined, never a document.
    const docs: Text[] = [view.state.doc];
    const joins = vi.spyOn(Text.prototype, 'toString');
    const edits: Array<() => void> = [
      () => type(view, 'x'),
      () => act(() => view.dispatch({ changes: [{ from: 0, to: 2, insert: '//' }, { from: 8, insert: 'one\r\ntwo' }] })),
      () => act(() => view.dispatch({ changes: { from: view.state.doc.line(2).from, to: view.state.doc.line(40).to } })),
      () => act(() => view.dispatch({ changes: { from: 0, insert: 'z\rq' } })),
      () => act(() => void undo(view)),
      () => act(() => void undo(view)),
    ];
    const expected: Array<[string, string]> = [];
    for (const edit of edits) {
      edit();
      if (view.state.doc === docs.at(-1)) continue;
      expected.push([view.state.doc.sliceString(0), view.state.doc.line(1).text]);
      docs.push(view.state.doc);
    }
    const joined = joins.mock.contexts;
    joins.mockRestore();
    expect(joined.filter((text) => docs.includes(text as Text))).toEqual([]);
    expect(changes.map((text, i) => [text, changeFirstLines[i]])).toEqual(expected);
    expect(expected.slice(0, 2).map(([text, first]) => [text.slice(0, 30), first])).toEqual([
      ['xalpha\nbeta\ngamma\nmore\nmore\nmo', 'xalpha'],
      ['//lpha\nbone\ntwoeta\ngamma\nmore\n', '//lpha'],
    ]);
    expect(handle.getDocument()).toBe(view.state.doc.sliceString(0));
  });

  it('gives the empty text once the editor is gone', () => {
    const { handle } = mount('text');
    act(() => root?.unmount());
    root = null;
    expect(handle.getDocument()).toBe('');
  });
});
