import { useState } from 'react';
import { keyTable, shownKeys, type HelpGroup } from '../shared/keyTable';
import { usePage, usePageDispatch } from './pageContext';
import { useModalDialog } from './useModalDialog';

export interface Shortcut {
  macKeys: string;
  otherKeys: string;
  description: string;
}

export interface ShortcutGroup {
  title: string;
  shortcuts: Shortcut[];
}

const groupOrder: readonly HelpGroup[] = ['Tabs & app', 'Find & replace', 'Editing'];

/** The labelled rows of the key table, by group, in the table's order. */
export const shortcutGroups: readonly ShortcutGroup[] = groupOrder.map((title) => ({
  title,
  shortcuts: keyTable
    .filter((row) => row.group === title && row.label !== undefined)
    .map((row) => ({ macKeys: shownKeys(row, true), otherKeys: shownKeys(row, false), description: row.label! })),
}));

/** Whether a browser platform name is Apple's, whose keys the list then shows. */
export function isApplePlatform(platform: string): boolean {
  return /mac|iphone|ipod|ipad/i.test(platform);
}

/** The keyboard-shortcut list; open while the page's state says so. */
export function HelpDialog() {
  const open = usePage().dialogs.help;
  const dispatch = usePageDispatch();
  const dialogRef = useModalDialog(open, () => dispatch({ type: 'closeDialog', dialog: 'help' }));
  const [apple] = useState(() => isApplePlatform(typeof navigator === 'undefined' ? '' : navigator.platform));

  return (
    <dialog className="helpDialog" ref={dialogRef} aria-labelledby="helpDialogTitle">
      <div className="helpDialogBody">
        <h2 className="helpDialogTitle" id="helpDialogTitle">
          Keyboard shortcuts
        </h2>
        {/* Focusable, and so first to take the focus, for Page Up and Down and the arrows to scroll it. */}
        <div className="helpDialogScroll" tabIndex={0} role="region" aria-labelledby="helpDialogTitle">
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
