import { EditorView } from '@codemirror/view';
import { showNativeEditorMenu } from './nativeEditorMenu';

export interface EditorContextMenuOptions {
  /** Read at each right-click. */
  nativeContextMenus: () => boolean;
  smartCopyAsDefault: () => boolean;
  /** Opens the page-built menu at the pointer, in window coordinates. */
  openPageMenu: (at: { x: number; y: number }) => void;
}

/** Right-click: the host's menu inside the host, the page-built one elsewhere; never the browser's. */
export function editorContextMenu(options: EditorContextMenuOptions) {
  return EditorView.domEventHandlers({
    contextmenu(event, view) {
      event.preventDefault();
      if (options.nativeContextMenus()) {
        showNativeEditorMenu({
          smartCopyAsDefault: options.smartCopyAsDefault(),
          getState: () => (view.dom.isConnected ? view.state : null),
          focusEditor: () => view.focus(),
        }).catch((error: unknown) => console.error('native editor context menu:', error));
      } else {
        options.openPageMenu({ x: event.clientX, y: event.clientY });
      }
      return true;
    },
  });
}
