import { EditorState, Prec, type Extension } from '@codemirror/state';
import {
  drawSelection,
  highlightActiveLine,
  highlightActiveLineGutter,
  lineNumbers,
  type ViewUpdate,
  EditorView,
} from '@codemirror/view';
import { history } from '@codemirror/commands';
import { highlightSelectionMatches } from '@codemirror/search';
import type { NotebookEvaluation } from '../notebook/evaluation';
import { notebookErrorMarks } from './errorMarks';
import { notebookCompletion } from './notebookCompletion';
import { notebookCompletionKeys, notebookEditingKeys, notebookSearch } from './notebookKeymap';
import { notebookLanguageSupport } from './notebookLanguage';
import { notebookResultGutter } from './resultColumn';
import { notebookEditorTheme, scrollerOverflowRule } from './notebookEditorTheme';
import { searchHitCountPlugin } from './searchHitCount';
import { editorContextMenu } from './editorMenu';
import { smartCopyFilter } from './smartCopy';

export interface NotebookEditorFeatureOptions {
  /** The latest accepted evaluation, for completion. */
  lastEvaluation: () => NotebookEvaluation | null;
  /** Whether ordinary copy and cut add results, read at each copy. */
  smartCopyAsDefault: () => boolean;
  /** Whether a right-click opens the host's menu, read at each click. */
  nativeContextMenus: () => boolean;
  /** Opens the page-built editor menu at the pointer (window coordinates). */
  openPageMenu: (at: { x: number; y: number }) => void;
  onUpdate: (update: ViewUpdate) => void;
}

/**
 * The editor's features in their order, which decides gutter placement (left
 * to right) and which of two equal-precedence key bindings is tried first.
 */
export function notebookEditorFeatures(options: NotebookEditorFeatureOptions): Extension[] {
  return [
    // 1. multiple cursors; Mod-click adds one (the view's default click binding)
    EditorState.allowMultipleSelections.of(true),
    // 2. selection and cursors drawn by the editor
    drawSelection(),
    // 3. undo history with the default grouping
    history(),
    // 4. notebook language: highlighting and the "//" comment token
    notebookLanguageSupport(),
    // 5. line numbers
    lineNumbers(),
    // 6. result column, with the evaluation it shows and its width handling
    notebookResultGutter(),
    // 7, 8. highlight of the gutter row and of each line holding a cursor
    highlightActiveLineGutter(),
    highlightActiveLine(),
    // 9. error marks
    notebookErrorMarks(),
    // 10. completion from the notebook's names at the cursor's line
    notebookCompletion(options.lastEvaluation),
    // 11. completion keys, at the highest precedence
    notebookCompletionKeys(),
    // 12. search state, match highlighting and the find-and-replace panel
    notebookSearch(),
    // 13. search hit count
    searchHitCountPlugin,
    // 14. other occurrences of a single 1 to 200 character selection, visible part only, up to 100
    highlightSelectionMatches({ minSelectionLength: 1, maxMatches: 100 }),
    // 15. editing key bindings
    notebookEditingKeys(),
    // 16. right-click handler
    editorContextMenu({
      nativeContextMenus: options.nativeContextMenus,
      smartCopyAsDefault: options.smartCopyAsDefault,
      openPageMenu: options.openPageMenu,
    }),
    // 17. copy, cut and drag filter (smart copy)
    smartCopyFilter(options.smartCopyAsDefault),
    // 18. theme, then the scroller's overflow rule above everything
    notebookEditorTheme,
    Prec.highest(scrollerOverflowRule),
    // 19. update listener
    EditorView.updateListener.of(options.onUpdate),
    // 20. the text's accessible name, which a screen reader announces on entering it
    EditorView.contentAttributes.of({ 'aria-label': 'Notebook text' }),
  ];
}
