import type { EditorState } from '@codemirror/state';
import type { MenuItemLike } from '@zenvel/menu';
import { popUpNativeMenu } from '../app/nativePopupMenu';
import { copyOtherKind, otherKindCopyLabel } from './smartCopy';

export interface NativeEditorMenuOptions {
  smartCopyAsDefault: boolean;
  /** The editor's current state, or none once the editor is gone. */
  getState: () => EditorState | null;
  focusEditor: () => void;
}

/** The copy item's id in the host's menu. */
export const smartCopyToggleItemId = 'editor-copy-smart-toggle';

/** Cut, copy and paste as the host provides them, then the other kind of copy. */
export function editorMenuItems({ smartCopyAsDefault, getState, focusEditor }: NativeEditorMenuOptions): MenuItemLike[] {
  return [
    { item: 'Cut' },
    { item: 'Copy' },
    { item: 'Paste' },
    { item: 'Separator' },
    {
      id: smartCopyToggleItemId,
      text: otherKindCopyLabel(smartCopyAsDefault),
      action: () => {
        const state = getState();
        if (state) copyOtherKind(state, smartCopyAsDefault, focusEditor);
      },
    },
  ];
}

/**
 * Pops up the host's editor menu at the pointer; completes once it has closed.
 * Outside the host it does nothing.
 */
export function showNativeEditorMenu(options: NativeEditorMenuOptions): Promise<void> {
  return popUpNativeMenu(editorMenuItems(options), 'native editor context menu:');
}
