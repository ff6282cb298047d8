import { useCallback, useEffect, useImperativeHandle, useLayoutEffect, useRef, useState, type Ref } from 'react';
import { EditorState, type Extension } from '@codemirror/state';
import { EditorView, type ViewUpdate } from '@codemirror/view';
import { resultFormatText, type NotebookEvaluation, type NotebookResultFormat } from '../notebook/evaluation';
import { evaluateNotebook } from '../notebook/evaluateNotebook';
import { notebookEditorFeatures } from './editorFeatures';
import { DocumentStates } from './documentStates';
import { documentText, documentTextAfter } from './documentText';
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
   * else fresh. Outcomes of requests sent before are dropped, an evaluation is
   * scheduled, and the text shown is reported through `onDocumentChange`.
   */
  showDocument(key: string, text: string): void;
  /** Forgets what is kept of every document not named in `keys`. */
  retainDocuments(keys: Iterable<string>): void;
  /** Gives the editor the keyboard. */
  focus(): void;
}

export interface NotebookEditorProps {
  /** Read once, at creation, with the key it is shown under (the empty text by default). */
  initialDocument: string;
  initialDocumentKey?: string;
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
  ref?: Ref<NotebookEditorHandle>;
}

export function NotebookEditor(props: NotebookEditorProps) {
  const hostRef = useRef<HTMLDivElement>(null);
  const barRef = useRef<HTMLDivElement>(null);
  const spacerRef = useRef<HTMLDivElement>(null);
  const viewRef = useRef<EditorView | null>(null);
  const scrollBarRef = useRef<HorizontalScrollBar | null>(null);
  const lastFormatTextRef = useRef<string | null>(null);
  const [pageMenuAt, setPageMenuAt] = useState<{ x: number; y: number } | null>(null);
  const extensionsRef = useRef<Extension[]>([]);

  // Every input but the initial document is read when it is used.
  const inputsRef = useRef(props);
  inputsRef.current = props;

  const documentsRef = useRef<DocumentStates | null>(null);
  documentsRef.current ??= new DocumentStates(props.initialDocumentKey ?? '');
  const documents = documentsRef.current;

  // Every switch of documents drops older requests, so an accepted outcome is the shown document's.
  const loopRef = useRef<EvaluationLoop | null>(null);
  loopRef.current ??= new EvaluationLoop({
    evaluate: evaluateNotebook,
    resultFormat: () => inputsRef.current.resultFormat,
    onEvaluation: (evaluation, error) => inputsRef.current.onEvaluation(evaluation, error, documents.key),
    currentView: () => viewRef.current,
  });
  const loop = loopRef.current;

  useImperativeHandle(
    props.ref,
    () => ({
      getDocument: () => (viewRef.current ? documentText(viewRef.current.state.doc) : ''),
      showDocument(key: string, text: string) {
        const view = viewRef.current;
        if (!view) return;
        // The wait counts from the replacement itself, not from the end of building a large
        // document's state; the timer reads the view's state when it fires.
        loop.supersedeRequests();
        loop.scheduleEvaluation(view);
        const create = (doc: string) => EditorState.create({ doc, extensions: extensionsRef.current });
        documents.show(view, scrollBarRef.current, key, text, create);
        loop.showEvaluation(view.state.field(notebookResultsField, false) ?? null);
        // A new state reaches no update listener: what it would have done is done here.
        scrollBarRef.current?.scheduleSync();
        loop.recordActiveLine(activeLineIndex(view.state));
        inputsRef.current.onDocumentChange(documentText(view.state.doc), key, view.state.doc.line(1).text);
      },
      retainDocuments: (keys: Iterable<string>) => documents.retain(keys),
      focus: () => viewRef.current?.focus(),
    }),
    [documents, loop],
  );

  useLayoutEffect(() => {
    const host = hostRef.current;
    const bar = barRef.current;
    const spacer = spacerRef.current;
    if (!host || !bar || !spacer) return;

    const onUpdate = (update: ViewUpdate) => {
      if (update.geometryChanged || update.docChanged) scrollBarRef.current?.scheduleSync();
      if (loop.handleUpdate(update)) {
        const { startState, changes, state } = update;
        const text = documentTextAfter(startState.doc, changes, state.doc);
        inputsRef.current.onDocumentChange(text, documents.key, state.doc.line(1).text);
      }
    };
    // One list of features for every document's state.
    extensionsRef.current = notebookEditorFeatures({
      lastEvaluation: () => loop.lastEvaluation,
      smartCopyAsDefault: () => inputsRef.current.smartCopyAsDefault ?? false,
      nativeContextMenus: () => inputsRef.current.nativeContextMenus ?? false,
      openPageMenu: setPageMenuAt,
      onUpdate,
    });
    const state = EditorState.create({ doc: inputsRef.current.initialDocument, extensions: extensionsRef.current });
    const view = new EditorView({ state, parent: host });
    viewRef.current = view;
    scrollBarRef.current = attachHorizontalScrollBar(view, bar, spacer);
    loop.recordActiveLine(0);
    loop.evaluateNow(view);

    return () => {
      scrollBarRef.current?.dispose();
      scrollBarRef.current = null;
      loop.dispose();
      view.destroy();
      viewRef.current = null;
    };
  }, [documents, loop]);

  const currentState = useCallback(() => viewRef.current?.state ?? null, []);
  const focusEditor = useCallback(() => viewRef.current?.focus(), []);
  const closePageMenu = useCallback(() => setPageMenuAt(null), []);

  const formatText = resultFormatText(props.resultFormat);
  useEffect(() => {
    // The first text is only recorded: the evaluation at creation covers it.
    if (lastFormatTextRef.current === null) {
      lastFormatTextRef.current = formatText;
      return;
    }
    if (formatText === lastFormatTextRef.current) return;
    lastFormatTextRef.current = formatText;
    const view = viewRef.current;
    if (view) loop.evaluateNow(view);
  }, [formatText, loop]);

  return (
    <div className="notebookPaneScrollShell">
      <div className="cm-notebook-host" ref={hostRef} />
      <div className="notebookPaneHScroll" ref={barRef}>
        <div className="notebookPaneHSpacer" ref={spacerRef} />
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
