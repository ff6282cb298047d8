import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AboutDialog } from '../../src/app/AboutDialog';
import { HelpDialog, isApplePlatform, shortcutGroups } from '../../src/app/HelpDialog';
import { dialogClosing, InPage, pageState, withDialogOpen } from './pageHarness';

// Each version request waits until the test answers it.
const versionRequests: { resolve: (version: string) => void; reject: (failure: unknown) => void }[] = [];
vi.mock('@zenvel/app', () => ({
  getVersion: () => new Promise<string>((resolve, reject) => versionRequests.push({ resolve, reject })),
}));

let root: Root | null = null;
let container: HTMLElement | null = null;

function mount() {
  container = document.createElement('div');
  document.body.append(container);
  const rootNow = createRoot(container);
  root = rootNow;
  return rootNow;
}

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  container?.remove();
  container = null;
  versionRequests.length = 0;
  vi.unstubAllGlobals();
});

const settle = () => act(async () => {
  await new Promise((done) => setTimeout(done, 0));
});

describe('AboutDialog', () => {
  function renderAbout() {
    const rootNow = mount();
    const onClose = vi.fn();
    const render = (open: boolean) =>
      act(() =>
        rootNow.render(
          <InPage state={withDialogOpen(pageState(), 'about', open)} dispatch={dialogClosing('about', onClose)}>
            <AboutDialog />
          </InPage>,
        ),
      );
    render(false);
    const dialog = container!.querySelector('dialog.aboutDialog') as HTMLDialogElement;
    const version = () => dialog.querySelector('.aboutDialogVersion')!.textContent;
    return { dialog, render, version, onClose };
  }

  it('holds the name, icon, version and site link', () => {
    const { dialog } = renderAbout();
    expect(dialog.getAttribute('aria-labelledby')).toBe('aboutDialogTitle');
    const body = dialog.querySelector(':scope > .aboutDialogBody')!;
    expect([...body.children].map((child) => `${child.tagName.toLowerCase()}.${child.className}`)).toEqual([
      'h2.aboutDialogTitle',
      'img.aboutDialogIcon',
      'p.aboutDialogVersion',
      'p.aboutDialogLead',
      'div.aboutDialogActions',
    ]);
    expect(body.querySelector('h2')!.id).toBe('aboutDialogTitle');
    expect(body.querySelector('h2')!.textContent).toBe('Quillsum');
    const icon = body.querySelector('img')!;
    expect([icon.getAttribute('src'), icon.alt]).toEqual(['/icon.ico', 'Quillsum']);
    const link = body.querySelector('a.aboutDialogLink') as HTMLAnchorElement;
    expect(link.textContent).toBe(link.getAttribute('href'));
    expect(link.getAttribute('href')).toMatch(/^https:\/\//);
    expect([link.target, link.rel]).toEqual(['_blank', 'noreferrer']);
    expect(body.querySelector('.aboutDialogActions > button.aboutDialogBtn.aboutDialogBtn--primary')!.textContent).toBe('Close');
  });

  it('asks for the version at each opening and ignores an answer that comes after closing', async () => {
    const { dialog, render, version, onClose } = renderAbout();
    expect(version()).toBe('Version …');
    expect(versionRequests).toHaveLength(0);

    render(true);
    expect(dialog.open).toBe(true);
    await settle();
    versionRequests[0].resolve('0.2.4');
    await settle();
    expect(version()).toBe('Version 0.2.4');

    act(() => (dialog.querySelector('button') as HTMLButtonElement).click());
    expect(onClose).toHaveBeenCalledTimes(1);
    render(false);

    render(true);
    await settle();
    expect(versionRequests).toHaveLength(2);
    expect(version()).toBe('Version 0.2.4');
    act(() => dialog.close());
    render(false);
    versionRequests[1].resolve('9.9.9');
    await settle();
    expect(version()).toBe('Version 0.2.4');

    render(true);
    await settle();
    render(false);
    render(true);
    await settle();
    versionRequests[2].resolve('stale');
    versionRequests[3].reject('no app service');
    await settle();
    expect(version()).toBe('Version —');
  });
});

describe('HelpDialog', () => {
  function renderHelp(platform: string) {
    vi.stubGlobal('navigator', { ...navigator, platform });
    const rootNow = mount();
    const onClose = vi.fn();
    act(() =>
      rootNow.render(
        <InPage state={withDialogOpen(pageState(), 'help', true)} dispatch={dialogClosing('help', onClose)}>
          <HelpDialog />
        </InPage>,
      ),
    );
    const dialog = container!.querySelector('dialog.helpDialog') as HTMLDialogElement;
    const sections = [...dialog.querySelectorAll('.helpDialogScroll > section.helpDialogSection')].map((section) => ({
      title: section.querySelector('h3.helpDialogSectionTitle')!.textContent,
      head: [...section.querySelectorAll('table.helpDialogTable thead th')].map((cell) => cell.textContent),
      rows: [...section.querySelectorAll('table.helpDialogTable tbody tr')].map((row) => [
        row.querySelector('td:first-child > kbd.helpDialogKbd')!.textContent,
        row.querySelector('td:last-child')!.textContent,
      ]),
    }));
    return { dialog, sections, onClose };
  }

  it('shows the three groups with the Ctrl keys on Linux', () => {
    const { dialog, sections, onClose } = renderHelp('Linux x86_64');
    expect(dialog.getAttribute('aria-labelledby')).toBe('helpDialogTitle');
    expect(dialog.querySelector('h2#helpDialogTitle.helpDialogTitle')!.textContent).toBe('Keyboard shortcuts');
    expect(sections.map((section) => section.title)).toEqual(['Tabs & app', 'Find & replace', 'Editing']);
    expect(sections.every((section) => section.head.join() === 'Shortcut,Action')).toBe(true);
    expect(sections.map((section) => section.rows.length)).toEqual([8, 8, 10]);
    expect(sections[0].rows[2]).toEqual(['Ctrl+Shift+T', 'Reopen last closed tab']);
    expect(sections[1].rows[4]).toEqual(['Esc', 'Close find/replace panel or Go to line dialog (while its fields are focused)']);
    expect(sections[2].rows[1]).toEqual(['Ctrl+Y', 'Redo (also Ctrl+Shift+Z on Linux)']);
    expect(sections.flatMap((section) => section.rows).some(([keys]) => /[⌘⌥⌃⇧⎋]/.test(keys!))).toBe(false);

    act(() => (dialog.querySelector('.helpDialogActions > button.helpDialogBtn--primary') as HTMLButtonElement).click());
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['Page Down', 'PageDown', {}, 180],
    ['Page Up', 'PageUp', {}, -180],
    ['the down arrow', 'ArrowDown', {}, 40],
    ['the up arrow', 'ArrowUp', {}, -40],
    ['Shift with Page Down', 'PageDown', { shiftKey: true }, null],
    ['Ctrl with the down arrow', 'ArrowDown', { ctrlKey: true }, null],
    ['a letter', 'a', {}, null],
  ])('%s scrolls the list from wherever the focus is in the dialog', (_name, key, modifiers, distance) => {
    const { dialog } = renderHelp('Linux x86_64');
    const list = dialog.querySelector('.helpDialogScroll') as HTMLElement;
    Object.defineProperty(list, 'clientHeight', { value: 200 });
    const scrollBy = vi.fn();
    list.scrollBy = scrollBy as typeof list.scrollBy;
    const focused = dialog.querySelector('.helpDialogBtn--primary') as HTMLButtonElement;
    const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...modifiers });
    act(() => {
      focused.dispatchEvent(event);
    });
    expect(scrollBy.mock.calls).toEqual(distance === null ? [] : [[{ top: distance }]]);
    expect(event.defaultPrevented).toBe(distance !== null);
    expect(list.tabIndex).toBe(0);
  });

  it('shows the Apple keys on an Apple platform', () => {
    const { sections } = renderHelp('MacIntel');
    expect(sections[0].rows[2]).toEqual(['⌘⇧T', 'Reopen last closed tab']);
    expect(sections[2].rows[9]).toEqual(['⌃Space / ⌃⇧Space / ⌥.', 'Open completions']);
  });

  it.each([
    ['MacIntel', true],
    ['iPhone', true],
    ['ipad', true],
    ['iPod touch', true],
    ['Linux x86_64', false],
    ['Win32', false],
    ['', false],
  ])('platform %s is Apple: %s', (platform, apple) => {
    expect(isApplePlatform(platform)).toBe(apple);
  });

  it('lists every specified row with its keys for both platforms', () => {
    const table = shortcutGroups.map((group) => [
      group.title,
      group.shortcuts.map(({ macKeys, otherKeys, description }) => `${macKeys} | ${otherKeys} | ${description}`),
    ]);
    expect(table).toEqual([
      [
        'Tabs & app',
        [
          '⌘T | Ctrl+T | New tab',
          '⌘W | Ctrl+W | Close current tab',
          '⌘⇧T | Ctrl+Shift+T | Reopen last closed tab',
          '⌘O | Ctrl+O | Open .qsum file (desktop app)',
          '⌘S | Ctrl+S | Save notebook (desktop app)',
          '⌘⇧S | Ctrl+Shift+S | Save notebook as… (desktop app)',
          '⌘, | Ctrl+, | Settings (menu bar app)',
          '⌘⇧H | Ctrl+Shift+H | This shortcuts list',
        ],
      ],
      [
        'Find & replace',
        [
          '⌘F | Ctrl+F | Open find / replace panel',
          '⌘G | Ctrl+G | Find next',
          '⌘⇧G | Ctrl+Shift+G | Find previous',
          'F3 | F3 | Find next (Shift+F3: previous)',
          '⎋ | Esc | Close find/replace panel or Go to line dialog (while its fields are focused)',
          '⌘⌥G | Ctrl+Alt+G | Go to line',
          '⌘D | Ctrl+D | Add next occurrence of selection to multi-selection',
          '⌘⇧L | Ctrl+Shift+L | Select all occurrences of current selection',
        ],
      ],
      [
        'Editing',
        [
          '⌘Z | Ctrl+Z | Undo',
          '⌘⇧Z | Ctrl+Y | Redo (also Ctrl+Shift+Z on Linux)',
          '⌘⌥↑ / ⌘⌥↓ | Ctrl+Alt+↑ / ↓ | Add cursor on line above / below',
          'Tab / ⇧Tab | Tab / Shift+Tab | Indent / outdent line',
          '⌘/ | Ctrl+/ | Toggle // line comment',
          '⌘⇧D | Ctrl+Shift+D | Duplicate line(s)',
          '⌘⇧K | Ctrl+Shift+K | Delete line',
          '⌘] | Ctrl+] | Indent more',
          '⌘[ | Ctrl+[ | Indent less',
          '⌃Space / ⌃⇧Space / ⌥. | Ctrl+Space | Open completions',
        ],
      ],
    ]);
  });

  it('has a description for every row, none repeated', () => {
    const descriptions = shortcutGroups.flatMap((group) => group.shortcuts.map((shortcut) => shortcut.description));
    expect(new Set(descriptions).size).toBe(descriptions.length);
  });
});
