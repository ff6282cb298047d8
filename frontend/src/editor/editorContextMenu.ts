import { ViewPlugin, type EditorView } from '@codemirror/view';
import { showNativeEditorMenu } from './nativeEditorMenu';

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
