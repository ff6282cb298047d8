import type { EditorState } from '@codemirror/state';
import { ViewPlugin, type EditorView } from '@codemirror/view';
import type { MenuItemLike } from '@zenvel/menu';
import { popUpNativeMenu } from '../shared/nativePopupMenu';
import { copyOtherKind, otherKindCopyLabel } from './smartCopy';

/** One item of the editor's menu, the host's and the page's alike. */
export type EditorMenuEntry =
  | { kind: 'edit'; label: 'Cut' | 'Copy' | 'Paste'; command: 'cut' | 'copy' | 'paste' }
  | { kind: 'separator' }
  | { kind: 'copyOther'; label: string };

/** Cut, copy and paste, then the other kind of copy than the one Ctrl+C gives. */
export function editorMenuEntries(smartCopyAsDefault: boolean): EditorMenuEntry[] {
  return [
    { kind: 'edit', label: 'Cut', command: 'cut' },
    { kind: 'edit', label: 'Copy', command: 'copy' },
    { kind: 'edit', label: 'Paste', command: 'paste' },
    { kind: 'separator' },
    { kind: 'copyOther', label: otherKindCopyLabel(smartCopyAsDefault) },
  ];
}

export interface NativeEditorMenuOptions {
  smartCopyAsDefault: boolean;
  /** The editor's current state, or none once the editor is gone. */
  getState: () => EditorState | null;
  focusEditor: () => void;
}

/** The copy item's id in the host's menu. */
export const smartCopyToggleItemId = 'editor-copy-smart-toggle';

/** The entries as the host's menu takes them: its own editing items, then ours. */
export function editorMenuItems({ smartCopyAsDefault, getState, focusEditor }: NativeEditorMenuOptions): MenuItemLike[] {
  return editorMenuEntries(smartCopyAsDefault).map((entry): MenuItemLike => {
    switch (entry.kind) {
      case 'edit':
        return { item: entry.label };
      case 'separator':
        return { item: 'Separator' };
      case 'copyOther':
        return {
          id: smartCopyToggleItemId,
          text: entry.label,
          action: () => {
            const state = getState();
            if (state) copyOtherKind(state, smartCopyAsDefault, focusEditor);
          },
        };
    }
  });
}

/**
 * Pops up the host's editor menu at the pointer; completes once it has closed.
 * Outside the host it does nothing.
 */
export function showNativeEditorMenu(options: NativeEditorMenuOptions): Promise<void> {
  return popUpNativeMenu(editorMenuItems(options), 'native editor context menu:');
}

export interface EditorContextMenuOptions {
  /** Read at each right-click. */
  nativeContextMenus: () => boolean;
  smartCopyAsDefault: () => boolean;
  /** Opens the page-built menu at the pointer, in window coordinates. */
  openPageMenu: (at: { x: number; y: number }) => void;
}

/**
 * Right-click anywhere in the editor, its gutters included: the host's menu
 * inside the host, the page-built one elsewhere; never the browser's.
 */
export function editorContextMenu(options: EditorContextMenuOptions) {
  // On the editor's outer element: the view's own handlers see only the text, not the gutters.
  return ViewPlugin.define((view: EditorView) => {
    const onContextMenu = (event: MouseEvent) => {
      event.preventDefault();
      if (options.nativeContextMenus()) {
        void showNativeEditorMenu({
          smartCopyAsDefault: options.smartCopyAsDefault(),
          getState: () => (view.dom.isConnected ? view.state : null),
          focusEditor: () => view.focus(),
        });
      } else {
        options.openPageMenu({ x: event.clientX, y: event.clientY });
      }
    };
    view.dom.addEventListener('contextmenu', onContextMenu);
    return { destroy: () => view.dom.removeEventListener('contextmenu', onContextMenu) };
  });
}
