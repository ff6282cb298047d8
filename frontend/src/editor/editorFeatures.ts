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
import { notebookResultsField } from './notebookResults';
import { notebookEditorTheme, scrollerOverflowRule } from './notebookEditorTheme';
import { searchHitCountPlugin } from './searchHitCount';
import { editorContextMenu } from './editorContextMenu';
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
 * A feature that is still to come keeps its place as an empty slot.
 */
export function notebookEditorFeatures(options: NotebookEditorFeatureOptions): Extension[] {
  const notYetBuilt: Extension = [];
  return [
    // 1. multiple cursors; Mod-click adds one (the view's default click binding)
    EditorState.allowMultipleSelections.of(true),
    // 2. selection and cursors drawn by the editor
    drawSelection(),
    // 3. undo history with the default grouping
    history(),
    // 4. slot: notebook language (highlighting, "//" comment token)
    notYetBuilt,
    // 5. line numbers
    lineNumbers(),
    // 6. result column: the evaluation it shows (the gutter itself fills this slot later)
    notebookResultsField,
    // 7, 8. highlight of the gutter row and of each line holding a cursor
    highlightActiveLineGutter(),
    highlightActiveLine(),
    // 9. slot: error marks
    notYetBuilt,
    // 10. slot: completion from the notebook's names, reading options.lastEvaluation
    notYetBuilt,
    // 11. slot: completion keys, at the highest precedence
    notYetBuilt,
    // 12. slot: search state, match highlighting and the find-and-replace panel
    notYetBuilt,
    // 13. search hit count
    searchHitCountPlugin,
    // 14. other occurrences of a single 1 to 200 character selection, visible part only, up to 100
    highlightSelectionMatches({ minSelectionLength: 1, maxMatches: 100 }),
    // 15. slot: editing key bindings
    notYetBuilt,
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
  ];
}
