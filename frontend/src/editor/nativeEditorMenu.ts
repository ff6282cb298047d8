import type { EditorState } from '@codemirror/state';
import { isZenvel } from '@zenvel/core';
import type { Menu, MenuEntry } from '@zenvel/menu';
import { copyOtherKind, otherKindCopyLabel } from './smartCopy';

export interface NativeEditorMenuOptions {
  smartCopyAsDefault: boolean;
  /** The editor's current state, or none once the editor is gone. */
  getState: () => EditorState | null;
  focusEditor: () => void;
}

/** The copy item's id in the host's menu. */
export const smartCopyToggleItemId = 'editor-copy-smart-toggle';

/**
 * Pops up the host's menu of cut, copy, paste and the other kind of copy at
 * the pointer; completes once it has closed. Outside the host it does nothing.
 */
export async function showNativeEditorMenu(options: NativeEditorMenuOptions): Promise<void> {
  if (!isZenvel()) return;
  const [{ Menu, MenuItem, PredefinedMenuItem }, { getCurrentWindow }] = await Promise.all([
    import('@zenvel/menu'),
    import('@zenvel/window'),
  ]);
  const { smartCopyAsDefault, getState, focusEditor } = options;
  const made: MenuEntry[] = [];
  let menu: Menu;
  try {
    const copyItem = await MenuItem.new({
      id: smartCopyToggleItemId,
      text: otherKindCopyLabel(smartCopyAsDefault),
      action: () => {
        const state = getState();
        if (state) copyOtherKind(state, smartCopyAsDefault, focusEditor);
      },
    });
    made.push(copyItem);
    const [separator, cut, copy, paste] = await Promise.all(
      (['Separator', 'Cut', 'Copy', 'Paste'] as const).map(async (item) => {
        const entry = await PredefinedMenuItem.new({ item });
        made.push(entry);
        return entry;
      }),
    );
    menu = await Menu.new({ items: [cut, copy, paste, separator, copyItem] });
  } catch (error) {
    // The menu was never made, so its items are still the page's to free.
    await Promise.allSettled(made.map((entry) => entry.close()));
    throw error;
  }
  try {
    await menu.popup(undefined, getCurrentWindow());
  } finally {
    await menu.close();
  }
}
