import { useCallback, useEffect, useImperativeHandle, useLayoutEffect, useRef, useState, type Ref, type RefObject } from 'react';
import { EditorState, type Extension } from '@codemirror/state';
import { EditorView, type ViewUpdate } from '@codemirror/view';
import { resultFormatText, type NotebookEvaluation, type NotebookResultFormat } from '../notebook/evaluation';
import { evaluateNotebook } from '../notebook/evaluateNotebook';
import { notebookEditorFeatures } from './editorFeatures';
import { DocumentStates } from './documentStates';
import { documentText, documentTextAfter } from './documentText';
import { documentSelection, editorSelection, type DocumentSelection } from './documentSelection';
import { notebookResultsField } from './resultColumn';
import { activeLineIndex, EvaluationLoop } from './evaluationLoop';
import { attachHorizontalScrollBar, type HorizontalScrollBar } from './horizontalScrollBar';
import { EditorContextMenu } from './EditorContextMenu';

export interface NotebookEditorHandle {
  /** The current text, lines joined by "\n"; empty while no editor exists. */
  getDocument(): string;
  /**
   * Shows the document named `key` with `text`: with its own undo history,
   * selection and scroll position when it was shown before with that text,
   * else fresh, with `selection` when given. Outcomes of requests sent before
   * are dropped, an evaluation is scheduled, and the text and selection shown
   * are reported through `onDocumentChange` and `onSelectionChange`.
   */
  showDocument(key: string, text: string, selection?: DocumentSelection): void;
  /** Forgets what is kept of every document not named in `keys`. */
  retainDocuments(keys: Iterable<string>): void;
  /** Gives the editor the keyboard. */
  focus(): void;
}

export interface NotebookEditorProps {
  /** Read once, at creation, with the key it is shown under (the empty text by default). */
  initialDocument: string;
  initialDocumentKey?: string;
  /** Read once, at creation, with the initial document: where its cursors stand (at its start by default). */
  initialSelection?: DocumentSelection;
  resultFormat: NotebookResultFormat;
  smartCopyAsDefault?: boolean;
  nativeContextMenus?: boolean;
  /** Told of each accepted outcome, with the key of the document it belongs to. */
  onEvaluation: (evaluation: NotebookEvaluation | null, error: string | null, key: string) => void;
  /**
   * Told of every change of the document shown, with its whole text, its key
   * and its first line (which titles a tab: at hand here without a scan of the text).
   */
  onDocumentChange: (text: string, key: string, firstLine: string) => void;
  /** Told of every change of the selection of the document shown (typing moves it too), with its key. */
  onSelectionChange?: (selection: DocumentSelection, key: string) => void;
  ref?: Ref<NotebookEditorHandle>;
}

// What the editor's parts share for its lifetime: the elements, the view and what hangs on it.
interface EditorParts {
  host: RefObject<HTMLDivElement | null>;
  bar: RefObject<HTMLDivElement | null>;
  spacer: RefObject<HTMLDivElement | null>;
  view: RefObject<EditorView | null>;
  scrollBar: RefObject<HorizontalScrollBar | null>;
  extensions: RefObject<Extension[]>;
  /** Every input but the initial document, read when it is used. */
  inputs: RefObject<NotebookEditorProps>;
  documents: DocumentStates;
  loop: EvaluationLoop;
}

function useEditorParts(props: NotebookEditorProps): EditorParts {
  const host = useRef<HTMLDivElement>(null);
  const bar = useRef<HTMLDivElement>(null);
  const spacer = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const scrollBar = useRef<HorizontalScrollBar | null>(null);
  const extensions = useRef<Extension[]>([]);
  const inputs = useRef(props);
  inputs.current = props;

  const documentsRef = useRef<DocumentStates | null>(null);
  documentsRef.current ??= new DocumentStates(props.initialDocumentKey ?? '');
  const documents = documentsRef.current;

  // Every switch of documents drops older requests, so an accepted outcome is the shown document's.
  const loopRef = useRef<EvaluationLoop | null>(null);
  loopRef.current ??= new EvaluationLoop({
    evaluate: evaluateNotebook,
    resultFormat: () => inputs.current.resultFormat,
    onEvaluation: (evaluation, error) => inputs.current.onEvaluation(evaluation, error, documents.key),
    currentView: () => view.current,
  });
  return { host, bar, spacer, view, scrollBar, extensions, inputs, documents, loop: loopRef.current };
}

function useEditorHandle(ref: Ref<NotebookEditorHandle> | undefined, parts: EditorParts): void {
  const { view: viewRef, scrollBar, extensions, inputs, documents, loop } = parts;
  useImperativeHandle(
    ref,
    () => ({
      getDocument: () => (viewRef.current ? documentText(viewRef.current.state.doc) : ''),
      showDocument(key: string, text: string, selection?: DocumentSelection) {
        const view = viewRef.current;
        if (!view) return;
        // The wait counts from the replacement itself, not from the end of building a large
        // document's state; the timer reads the view's state when it fires.
        loop.supersedeRequests();
        loop.scheduleEvaluation(view);
        const create = (doc: string) => stateWithSelection(doc, selection, extensions.current);
        documents.show(view, scrollBar.current, key, text, create);
        loop.showEvaluation(view.state.field(notebookResultsField, false) ?? null);
        // A new state reaches no update listener: what it would have done is done here.
        scrollBar.current?.scheduleSync();
        loop.recordActiveLine(activeLineIndex(view.state));
        inputs.current.onDocumentChange(documentText(view.state.doc), key, view.state.doc.line(1).text);
        inputs.current.onSelectionChange?.(documentSelection(view.state.selection), key);
      },
      retainDocuments: (keys: Iterable<string>) => documents.retain(keys),
      focus: () => viewRef.current?.focus(),
    }),
    [viewRef, scrollBar, extensions, inputs, documents, loop],
  );
}

/** A fresh state of `doc`, its cursors where `selection` puts them, else at its start. */
function stateWithSelection(doc: string, selection: DocumentSelection | undefined, extensions: Extension[]): EditorState {
  const state = EditorState.create({ doc, extensions });
  return selection ? state.update({ selection: editorSelection(selection, state.doc.length) }).state : state;
}

/** Makes the view once, with the features every document's state shares, and evaluates its first text. */
function useEditorView(parts: EditorParts, openPageMenu: (at: { x: number; y: number }) => void): void {
  const { host: hostRef, bar: barRef, spacer: spacerRef, view: viewRef, scrollBar, extensions, inputs, documents, loop } =
    parts;
  useLayoutEffect(() => {
    const host = hostRef.current;
    const bar = barRef.current;
    const spacer = spacerRef.current;
    if (!host || !bar || !spacer) return;

    const onUpdate = (update: ViewUpdate) => {
      if (update.geometryChanged || update.docChanged) scrollBar.current?.scheduleSync();
      if (update.transactions.some((transaction) => transaction.scrollIntoView)) scrollBar.current?.revealCursor();
      if (loop.handleUpdate(update)) {
        const { startState, changes, state } = update;
        const text = documentTextAfter(startState.doc, changes, state.doc);
        inputs.current.onDocumentChange(text, documents.key, state.doc.line(1).text);
      }
      if (!update.state.selection.eq(update.startState.selection)) {
        inputs.current.onSelectionChange?.(documentSelection(update.state.selection), documents.key);
      }
    };
    extensions.current = notebookEditorFeatures({
      lastEvaluation: () => loop.lastEvaluation,
      smartCopyAsDefault: () => inputs.current.smartCopyAsDefault ?? false,
      nativeContextMenus: () => inputs.current.nativeContextMenus ?? false,
      openPageMenu,
      onUpdate,
    });
    const { initialDocument, initialSelection } = inputs.current;
    const state = stateWithSelection(initialDocument, initialSelection, extensions.current);
    const view = new EditorView({ state, parent: host });
    if (initialSelection) view.dispatch({ effects: EditorView.scrollIntoView(state.selection.main.head, { y: 'center' }) });
    viewRef.current = view;
    scrollBar.current = attachHorizontalScrollBar(view, bar, spacer);
    loop.recordActiveLine(activeLineIndex(state));
    loop.evaluateNow(view);

    return () => {
      scrollBar.current?.dispose();
      scrollBar.current = null;
      loop.dispose();
      view.destroy();
      viewRef.current = null;
    };
  }, [hostRef, barRef, spacerRef, viewRef, scrollBar, extensions, inputs, documents, loop, openPageMenu]);
}

/** A changed result format is evaluated at once; the first one is covered by the evaluation at creation. */
function useFormatChange(format: NotebookResultFormat, parts: EditorParts): void {
  const { view: viewRef, loop } = parts;
  const lastFormatTextRef = useRef<string | null>(null);
  const formatText = resultFormatText(format);
  useEffect(() => {
    if (lastFormatTextRef.current === null) {
      lastFormatTextRef.current = formatText;
      return;
    }
    if (formatText === lastFormatTextRef.current) return;
    lastFormatTextRef.current = formatText;
    const view = viewRef.current;
    if (view) loop.evaluateNow(view);
  }, [formatText, viewRef, loop]);
}

export function NotebookEditor(props: NotebookEditorProps) {
  const parts = useEditorParts(props);
  const [pageMenuAt, setPageMenuAt] = useState<{ x: number; y: number } | null>(null);
  useEditorHandle(props.ref, parts);
  useEditorView(parts, setPageMenuAt);
  useFormatChange(props.resultFormat, parts);

  const { view } = parts;
  const currentState = useCallback(() => view.current?.state ?? null, [view]);
  const focusEditor = useCallback(() => view.current?.focus(), [view]);
  const closePageMenu = useCallback(() => setPageMenuAt(null), []);

  return (
    <div className="notebookPaneScrollShell">
      <div className="cm-notebook-host" ref={parts.host} />
      <div className="notebookPaneHScroll" ref={parts.bar}>
        <div className="notebookPaneHSpacer" ref={parts.spacer} />
      </div>
      {pageMenuAt && (
        <EditorContextMenu
          at={pageMenuAt}
          smartCopyAsDefault={props.smartCopyAsDefault ?? false}
          getState={currentState}
          focusEditor={focusEditor}
          onClose={closePageMenu}
        />
      )}
    </div>
  );
}
