import { useEffect, useRef } from 'react';
import type { EditorState } from '@codemirror/state';
import { editorMenuEntries } from './editorMenu';
import { copyOtherKind } from './smartCopy';

export interface EditorContextMenuProps {
  /** Window coordinates of the pointer. */
  at: { x: number; y: number };
  smartCopyAsDefault: boolean;
  getState: () => EditorState | null;
  focusEditor: () => void;
  onClose: () => void;
}

/** The editor's menu built in the page, for browser mode. */
export function EditorContextMenu({ at, smartCopyAsDefault, getState, focusEditor, onClose }: EditorContextMenuProps) {
  const menuRef = useRef<HTMLDivElement>(null);
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;

  useEffect(() => {
    const onPointerDown = (event: PointerEvent) => {
      if (!menuRef.current?.contains(event.target as Node)) onCloseRef.current();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onCloseRef.current();
    };
    document.addEventListener('pointerdown', onPointerDown, true);
    document.addEventListener('keydown', onKeyDown, true);
    return () => {
      document.removeEventListener('pointerdown', onPointerDown, true);
      document.removeEventListener('keydown', onKeyDown, true);
    };
  }, []);

  const runEditingCommand = (command: string) => {
    focusEditor();
    document.execCommand(command);
    onClose();
  };

  const copyOther = () => {
    const state = getState();
    if (state) copyOtherKind(state, smartCopyAsDefault, focusEditor);
    onClose();
  };

  return (
    <div ref={menuRef} className="tabBarContextMenu" role="menu" style={{ position: 'fixed', left: at.x, top: at.y }}>
      {editorMenuEntries(smartCopyAsDefault).map((entry, index) => {
        switch (entry.kind) {
          case 'edit':
            return (
              <button
                key={entry.command}
                type="button"
                className="tabBarContextMenuItem"
                role="menuitem"
                onClick={() => runEditingCommand(entry.command)}
              >
                {entry.label}
              </button>
            );
          case 'separator':
            return <div key={`separator-${index}`} className="tabBarContextMenuSep" role="separator" aria-hidden="true" />;
          case 'copyOther':
            return (
              <button key="copyOther" type="button" className="tabBarContextMenuItem" role="menuitem" onClick={copyOther}>
                {entry.label}
              </button>
            );
        }
      })}
    </div>
  );
}
