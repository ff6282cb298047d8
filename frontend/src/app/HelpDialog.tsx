import { useState, type KeyboardEvent } from 'react';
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

// Line and page steps of the list, as a fraction of its height for a page.
const lineStep = 40;
const pageFraction = 0.9;

/** How far a key scrolls a list whose visible height is `height`, or none for a key that does not scroll. */
export function listScrollDistance(key: string, height: number): number | null {
  switch (key) {
    case 'ArrowDown':
      return lineStep;
    case 'ArrowUp':
      return -lineStep;
    case 'PageDown':
      return Math.max(lineStep, Math.round(height * pageFraction));
    case 'PageUp':
      return -Math.max(lineStep, Math.round(height * pageFraction));
    default:
      return null;
  }
}

// The engine leaves a focused list inside a modal dialog unscrolled by these
// keys at times; the dialog scrolls it itself, whichever of its parts has the focus.
function scrollListByKey(event: KeyboardEvent<HTMLDialogElement>): void {
  if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
  const list = event.currentTarget.querySelector<HTMLElement>('.helpDialogScroll');
  const distance = list ? listScrollDistance(event.key, list.clientHeight) : null;
  if (!list || distance === null) return;
  event.preventDefault();
  list.scrollBy({ top: distance });
}

/** The keyboard-shortcut list; open while the page's state says so. */
export function HelpDialog() {
  const open = usePage().dialogs.help;
  const dispatch = usePageDispatch();
  const dialogRef = useModalDialog(open, () => dispatch({ type: 'closeDialog', dialog: 'help' }));
  const [apple] = useState(() => isApplePlatform(typeof navigator === 'undefined' ? '' : navigator.platform));

  return (
    <dialog className="helpDialog" ref={dialogRef} aria-labelledby="helpDialogTitle" onKeyDown={scrollListByKey}>
      <div className="helpDialogBody">
        <h2 className="helpDialogTitle" id="helpDialogTitle">
          Keyboard shortcuts
        </h2>
        {/* Focusable, and so first to take the focus: a reader knows where the keys go. */}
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
