import { useState } from 'react';
import { useModalDialog } from './useModalDialog';

export interface HelpDialogProps {
  open: boolean;
  onClose: () => void;
}

export interface Shortcut {
  macKeys: string;
  otherKeys: string;
  description: string;
}

export interface ShortcutGroup {
  title: string;
  shortcuts: Shortcut[];
}

const row = (macKeys: string, otherKeys: string, description: string): Shortcut => ({ macKeys, otherKeys, description });

export const shortcutGroups: readonly ShortcutGroup[] = [
  {
    title: 'Tabs & app',
    shortcuts: [
      row('⌘T', 'Ctrl+T', 'New tab'),
      row('⌘W', 'Ctrl+W', 'Close current tab'),
      row('⌘⇧T', 'Ctrl+Shift+T', 'Reopen last closed tab'),
      row('⌘O', 'Ctrl+O', 'Open .qsum file (desktop app)'),
      row('⌘S', 'Ctrl+S', 'Save notebook (desktop app)'),
      row('⌘⇧S', 'Ctrl+Shift+S', 'Save notebook as… (desktop app)'),
      row('⌘,', 'Ctrl+,', 'Settings (menu bar app)'),
      row('⌘⇧H', 'Ctrl+Shift+H', 'This shortcuts list'),
    ],
  },
  {
    title: 'Find & replace',
    shortcuts: [
      row('⌘F', 'Ctrl+F', 'Open find / replace panel'),
      row('⌘G', 'Ctrl+G', 'Find next'),
      row('⌘⇧G', 'Ctrl+Shift+G', 'Find previous'),
      row('F3', 'F3', 'Find next (Shift+F3: previous)'),
      row('⎋', 'Esc', 'Close find/replace panel or Go to line dialog (while its fields are focused)'),
      row('⌘⌥G', 'Ctrl+Alt+G', 'Go to line'),
      row('⌘D', 'Ctrl+D', 'Add next occurrence of selection to multi-selection'),
      row('⌘⇧L', 'Ctrl+Shift+L', 'Select all occurrences of current selection'),
    ],
  },
  {
    title: 'Editing',
    shortcuts: [
      row('⌘Z', 'Ctrl+Z', 'Undo'),
      row('⌘⇧Z', 'Ctrl+Y', 'Redo (also Ctrl+Shift+Z on Linux)'),
      row('⌘⌥↑ / ⌘⌥↓', 'Ctrl+Alt+↑ / ↓', 'Add cursor on line above / below'),
      row('Tab / ⇧Tab', 'Tab / Shift+Tab', 'Indent / outdent line'),
      row('⌘/', 'Ctrl+/', 'Toggle // line comment'),
      row('⌘⇧D', 'Ctrl+Shift+D', 'Duplicate line(s)'),
      row('⌘⇧K', 'Ctrl+Shift+K', 'Delete line'),
      row('⌘]', 'Ctrl+]', 'Indent more'),
      row('⌘[', 'Ctrl+[', 'Indent less'),
      row('⌃Space / ⌃⇧Space / ⌥.', 'Ctrl+Space', 'Open completions'),
    ],
  },
];

/** Whether a browser platform name is Apple's, whose keys the list then shows. */
export function isApplePlatform(platform: string): boolean {
  return /mac|iphone|ipod|ipad/i.test(platform);
}

/** The keyboard-shortcut list. */
export function HelpDialog({ open, onClose }: HelpDialogProps) {
  const dialogRef = useModalDialog(open, onClose);
  const [apple] = useState(() => isApplePlatform(typeof navigator === 'undefined' ? '' : navigator.platform));

  return (
    <dialog className="helpDialog" ref={dialogRef} aria-labelledby="helpDialogTitle">
      <div className="helpDialogBody">
        <h2 className="helpDialogTitle" id="helpDialogTitle">
          Keyboard shortcuts
        </h2>
        <div className="helpDialogScroll">
          {shortcutGroups.map((group) => (
            <section key={group.title} className="helpDialogSection">
              <h3 className="helpDialogSectionTitle">{group.title}</h3>
              <table className="helpDialogTable">
                <thead>
                  <tr>
                    <th>Shortcut</th>
                    <th>Action</th>
                  </tr>
                </thead>
                <tbody>
                  {group.shortcuts.map((shortcut) => (
                    <tr key={shortcut.description}>
                      <td>
                        <kbd className="helpDialogKbd">{apple ? shortcut.macKeys : shortcut.otherKeys}</kbd>
                      </td>
                      <td>{shortcut.description}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </section>
          ))}
        </div>
        <div className="helpDialogActions">
          <button type="button" className="helpDialogBtn helpDialogBtn--primary" onClick={() => dialogRef.current?.close()}>
            Close
          </button>
        </div>
      </div>
    </dialog>
  );
}
