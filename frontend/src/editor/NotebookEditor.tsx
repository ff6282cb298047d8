import { useCallback, useEffect, useImperativeHandle, useLayoutEffect, useRef, useState, type Ref } from 'react';
import { EditorSelection, EditorState } from '@codemirror/state';
import { EditorView, type ViewUpdate } from '@codemirror/view';
import { resultFormatText, type NotebookEvaluation, type NotebookResultFormat } from '../notebook/evaluation';
import { evaluateNotebook } from '../notebook/evaluateNotebook';
import { notebookEditorFeatures } from './editorFeatures';
import { EvaluationLoop } from './evaluationLoop';
import { attachHorizontalScrollBar, type HorizontalScrollBar } from './horizontalScrollBar';
import { EditorContextMenu } from './EditorContextMenu';

export interface NotebookEditorHandle {
  /** The current text, lines joined by "\n"; empty while no editor exists. */
  getDocument(): string;
  /** Replaces the whole text; outcomes of requests sent before are dropped. */
  setDocument(text: string): void;
}

export interface NotebookEditorProps {
  /** Read once, at creation. */
  initialDocument: string;
  resultFormat: NotebookResultFormat;
  smartCopyAsDefault?: boolean;
  nativeContextMenus?: boolean;
  onEvaluation: (evaluation: NotebookEvaluation | null, error: string | null) => void;
  onDocumentChange: (text: string) => void;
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

  // Every input but the initial document is read when it is used.
  const inputsRef = useRef(props);
  inputsRef.current = props;

  const loopRef = useRef<EvaluationLoop | null>(null);
  if (loopRef.current === null) {
    loopRef.current = new EvaluationLoop({
      evaluate: evaluateNotebook,
      resultFormat: () => inputsRef.current.resultFormat,
      onEvaluation: (evaluation, error) => inputsRef.current.onEvaluation(evaluation, error),
      currentView: () => viewRef.current,
    });
  }
  const loop = loopRef.current;

  useImperativeHandle(
    props.ref,
    () => ({
      getDocument: () => viewRef.current?.state.doc.toString() ?? '',
      setDocument(text: string) {
        const view = viewRef.current;
        if (!view) return;
        loop.supersedeRequests();
        view.dispatch({
          changes: { from: 0, to: view.state.doc.length, insert: text },
          selection: EditorSelection.cursor(0),
          scrollIntoView: true,
        });
      },
    }),
    [loop],
  );

  useLayoutEffect(() => {
    const host = hostRef.current;
    const bar = barRef.current;
    const spacer = spacerRef.current;
    if (!host || !bar || !spacer) return;

    const onUpdate = (update: ViewUpdate) => {
      if (update.geometryChanged || update.docChanged) scrollBarRef.current?.scheduleSync();
      if (loop.handleUpdate(update)) inputsRef.current.onDocumentChange(update.state.doc.toString());
    };
    const state = EditorState.create({
      doc: inputsRef.current.initialDocument,
      extensions: notebookEditorFeatures({
        lastEvaluation: () => loop.lastEvaluation,
        smartCopyAsDefault: () => inputsRef.current.smartCopyAsDefault ?? false,
        nativeContextMenus: () => inputsRef.current.nativeContextMenus ?? false,
        openPageMenu: setPageMenuAt,
        onUpdate,
      }),
    });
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
  }, [loop]);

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
