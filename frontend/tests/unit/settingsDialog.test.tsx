import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { defaultResultFormat, type NotebookResultFormat } from '../../src/notebook/evaluation';
import type { AppSettings, ColorScheme } from '../../src/settings/appSettings';
import { SettingsDialog, pendingDigitsFromText } from '../../src/settings/SettingsDialog';
import { dialogClosing, InPage, pageCommands, pageState, withDialogOpen } from './pageHarness';

let root: Root | null = null;
let container: HTMLElement | null = null;

/** What the dialog is given by the page: whether it is open, the applied settings and the commands. */
interface DialogInputs {
  open: boolean;
  appliedFormat: NotebookResultFormat;
  appliedSmartCopyAsDefault: boolean;
  appliedColorScheme: ColorScheme;
  appliedCheckUpdatesOnStartup: boolean;
  onClose: () => void;
  onSave: (settings: AppSettings) => void;
  onCheckForUpdates?: () => void;
}

function inPage(inputs: DialogInputs) {
  const state = withDialogOpen(
    pageState((fresh) => ({
      ...fresh,
      settings: {
        resultFormat: inputs.appliedFormat,
        smartCopyAsDefault: inputs.appliedSmartCopyAsDefault,
        colorScheme: inputs.appliedColorScheme,
        checkUpdatesOnStartup: inputs.appliedCheckUpdatesOnStartup,
      },
    })),
    'settings',
    inputs.open,
  );
  const commands = pageCommands({ saveSettings: inputs.onSave, checkForUpdates: inputs.onCheckForUpdates });
  return (
    <InPage state={state} dispatch={dialogClosing('settings', inputs.onClose)} commands={commands}>
      <SettingsDialog />
    </InPage>
  );
}

function renderDialog(overrides: Partial<DialogInputs> = {}) {
  const onSave = vi.fn<(settings: AppSettings) => void>();
  const onClose = vi.fn();
  container = document.createElement('div');
  document.body.append(container);
  const rootNow = createRoot(container);
  root = rootNow;
  const props: DialogInputs = {
    open: true,
    appliedFormat: { ...defaultResultFormat },
    appliedSmartCopyAsDefault: false,
    appliedColorScheme: 'auto',
    appliedCheckUpdatesOnStartup: true,
    onClose,
    onSave,
    ...overrides,
  };
  act(() => rootNow.render(inPage(props)));
  const dialog = container.querySelector('dialog.settingsDialog') as HTMLDialogElement;
  return { dialog, onSave, onClose, rerender: (next: Partial<DialogInputs>) => act(() => rootNow.render(inPage({ ...props, ...next }))) };
}

function field(dialog: HTMLElement, label: string): HTMLInputElement | HTMLSelectElement {
  for (const span of dialog.querySelectorAll('.settingsDialogLabel')) {
    if (span.textContent === label) {
      const control = span.closest('label')?.querySelector('input, select');
      if (control) return control as HTMLInputElement | HTMLSelectElement;
    }
  }
  throw new Error(`no field ${label}`);
}

function setValue(control: HTMLInputElement | HTMLSelectElement, value: string) {
  const prototype = control instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(prototype, 'value')!.set!.call(control, value);
  act(() => control.dispatchEvent(new Event(control instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true })));
}

function click(dialog: HTMLElement, text: string) {
  const button = [...dialog.querySelectorAll('button')].find((candidate) => candidate.textContent === text);
  if (!button) throw new Error(`no button ${text}`);
  act(() => button.click());
}

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  container?.remove();
  container = null;
});

describe('pendingDigitsFromText', () => {
  it.each([
    ['', 5, 0],
    ['40', 5, 40],
    ['3.5', 5, 3.5],
    ['abc', 5, 5],
  ])('%j after %s gives %s', (text, previous, expected) => {
    expect(pendingDigitsFromText(text, previous)).toBe(expected);
  });
});

describe('SettingsDialog', () => {
  it('lists the fields in order and shows no update setting without a check', () => {
    const { dialog } = renderDialog();
    expect(dialog.open).toBe(true);
    expect([...dialog.querySelectorAll('.settingsDialogLabel')].map((span) => span.textContent)).toEqual([
      'Appearance',
      'Decimal places',
      'Rounding',
      'Thousands separator',
      'Decimal separator',
      'Smart copy',
    ]);
    expect(dialog.querySelector('.settingsDialogUpdateRow')).toBeNull();
    expect([...(field(dialog, 'Rounding') as HTMLSelectElement).options].map((option) => option.textContent)).toEqual([
      "Half even (banker's)",
      'Half up',
      'Half down',
      'Toward zero',
      'Away from zero',
      'Floor',
      'Ceiling',
    ]);
    expect(dialog.querySelector('.settingsDialogCheckboxHint')?.textContent).toBe(
      'When on, copying full line(s) with a single cursor appends the result (# →42). ' +
        'Multiple cursors use plain copy. Context menu still offers the opposite mode.',
    );
  });

  it.each([
    ['40', 28],
    ['', 0],
    ['7', 7],
  ])('saves decimal places typed as %j as %s, keeping the rest as applied', (text, expected) => {
    const { dialog, onSave, onClose } = renderDialog({ appliedCheckUpdatesOnStartup: false });
    setValue(field(dialog, 'Decimal places'), text);
    setValue(field(dialog, 'Thousands separator'), 'comma');
    setValue(field(dialog, 'Decimal separator'), 'comma');
    click(dialog, 'Save');
    expect(onSave).toHaveBeenCalledWith({
      resultFormat: { ...defaultResultFormat, maximumFractionDigits: expected, thousandSeparator: 'comma', decimalSeparator: 'comma' },
      smartCopyAsDefault: false,
      colorScheme: 'auto',
      checkUpdatesOnStartup: false,
    });
    expect(dialog.open).toBe(false);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('discards pending values on Cancel and starts from the applied ones at the next opening', () => {
    const { dialog, onSave, onClose, rerender } = renderDialog();
    setValue(field(dialog, 'Appearance'), 'dark');
    click(dialog, 'Cancel');
    expect(onSave).not.toHaveBeenCalled();
    expect(onClose).toHaveBeenCalledTimes(1);
    rerender({ open: false });
    rerender({ open: true });
    expect(field(dialog, 'Appearance').value).toBe('auto');
  });

  it('offers the update setting and its button only with a check, and the button neither saves nor closes', () => {
    const onCheckForUpdates = vi.fn();
    const { dialog, onSave } = renderDialog({ onCheckForUpdates });
    const box = field(dialog, 'Check for updates when the app starts') as HTMLInputElement;
    expect(box.checked).toBe(true);
    click(dialog, 'Check for updates…');
    expect(onCheckForUpdates).toHaveBeenCalledTimes(1);
    expect(onSave).not.toHaveBeenCalled();
    expect(dialog.open).toBe(true);
  });
});
