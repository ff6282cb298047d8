import { useEffect, useRef, useState, type Dispatch, type FocusEvent, type FormEvent, type ReactNode, type SetStateAction } from 'react';
import type {
  DecimalSeparator,
  NotebookResultFormat,
  RoundingMode,
  ThousandSeparator,
} from '../notebook/evaluation';
import { usePage, usePageCommands, usePageDispatch } from '../app/pageContext';
import { useModalDialog } from '../app/useModalDialog';
import { clampFractionDigits, maximumFractionDigitsLimit, type AppSettings, type ColorScheme } from './appSettings';

const colorSchemeChoices: ReadonlyArray<[ColorScheme, string]> = [
  ['light', 'Light'],
  ['dark', 'Dark'],
  ['auto', 'Automatic (system)'],
];

const roundingChoices: ReadonlyArray<[RoundingMode, string]> = [
  ['halfEven', "Half even (banker's)"],
  ['halfUp', 'Half up'],
  ['halfDown', 'Half down'],
  ['down', 'Toward zero'],
  ['up', 'Away from zero'],
  ['floor', 'Floor'],
  ['ceiling', 'Ceiling'],
];

const thousandSeparatorChoices: ReadonlyArray<[ThousandSeparator, string]> = [
  ['none', 'None'],
  ['comma', 'Comma (,)'],
  ['space', 'Space'],
];

const decimalSeparatorChoices: ReadonlyArray<[DecimalSeparator, string]> = [
  ['period', 'Period (.)'],
  ['comma', 'Comma (,)'],
];

/** The pending decimal places after the field's text changed: not clamped while typing. */
export function pendingDigitsFromText(text: string, previous: number): number {
  if (text === '') return 0;
  const value = Number(text);
  return Number.isFinite(value) ? value : previous;
}

function Options<T extends string>({ choices }: { choices: ReadonlyArray<[T, string]> }) {
  return (
    <>
      {choices.map(([value, label]) => (
        <option key={value} value={value}>
          {label}
        </option>
      ))}
    </>
  );
}

/** The values the dialog shows before Save; back to the applied ones at each opening and closing. */
function usePendingSettings(open: boolean, settings: AppSettings) {
  const {
    resultFormat: appliedFormat,
    smartCopyAsDefault: appliedSmartCopyAsDefault,
    colorScheme: appliedColorScheme,
    checkUpdatesOnStartup: appliedCheckUpdatesOnStartup,
  } = settings;
  const [format, setFormat] = useState<NotebookResultFormat>(appliedFormat);
  const [digitsText, setDigitsText] = useState(String(appliedFormat.maximumFractionDigits));
  const [smartCopy, setSmartCopy] = useState(appliedSmartCopyAsDefault);
  const [colorScheme, setColorScheme] = useState<ColorScheme>(appliedColorScheme);
  const [checkUpdates, setCheckUpdates] = useState(appliedCheckUpdatesOnStartup);

  const applied = { appliedFormat, appliedSmartCopyAsDefault, appliedColorScheme, appliedCheckUpdatesOnStartup };
  const appliedRef = useRef(applied);
  appliedRef.current = applied;
  const resetPendingRef = useRef(() => {
    const latest = appliedRef.current;
    setFormat(latest.appliedFormat);
    setDigitsText(String(latest.appliedFormat.maximumFractionDigits));
    setSmartCopy(latest.appliedSmartCopyAsDefault);
    setColorScheme(latest.appliedColorScheme);
    setCheckUpdates(latest.appliedCheckUpdatesOnStartup);
  });

  useEffect(() => {
    if (open) resetPendingRef.current();
  }, [open, appliedFormat, appliedSmartCopyAsDefault, appliedColorScheme, appliedCheckUpdatesOnStartup]);

  return {
    format,
    setFormat,
    digitsText,
    setDigitsText,
    smartCopy,
    setSmartCopy,
    colorScheme,
    setColorScheme,
    checkUpdates,
    setCheckUpdates,
    reset: () => resetPendingRef.current(),
  };
}

/** The settings, open while the page's state says so; the update check is offered only in the host. */
// The browser scrolls only the focused control into view; its label and hint
// belong with it, so the whole field is brought in.
function showFocusedField(event: FocusEvent<HTMLDivElement>): void {
  if (event.target instanceof Element) event.target.closest('.settingsDialogField')?.scrollIntoView({ block: 'nearest' });
}

export function SettingsDialog() {
  const { dialogs, settings } = usePage();
  const dispatch = usePageDispatch();
  const { saveSettings, checkForUpdates } = usePageCommands();
  const pending = usePendingSettings(dialogs.settings, settings);
  const { format, smartCopy, colorScheme, checkUpdates } = pending;

  // Buttons, Save and Escape all end in the element's close event; pending values go with it.
  const dialogRef = useModalDialog(dialogs.settings, () => {
    pending.reset();
    dispatch({ type: 'closeDialog', dialog: 'settings' });
  });

  const onSubmit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    saveSettings({
      resultFormat: { ...format, maximumFractionDigits: clampFractionDigits(format.maximumFractionDigits) },
      smartCopyAsDefault: smartCopy,
      colorScheme,
      checkUpdatesOnStartup: checkUpdates,
    });
    dialogRef.current?.close();
  };

  return (
    <dialog className="settingsDialog" ref={dialogRef} aria-labelledby="settingsDialogTitle">
      {/* noValidate: an out-of-range number is clamped on Save, not refused. */}
      <form className="settingsDialogForm" onSubmit={onSubmit} noValidate>
        <h2 className="settingsDialogTitle" id="settingsDialogTitle">
          Settings
        </h2>
        {/* The fields scroll between the heading and the actions, so Save and Cancel stay in view. */}
        <div className="settingsDialogScroll" onFocus={showFocusedField}>
          <SelectField
            label="Appearance"
            value={colorScheme}
            choices={colorSchemeChoices}
            onChange={pending.setColorScheme}
          />
          <FormatFields
            format={format}
            setFormat={pending.setFormat}
            digitsText={pending.digitsText}
            setDigitsText={pending.setDigitsText}
          />
          <SmartCopyField checked={smartCopy} onChange={pending.setSmartCopy} />
          {checkForUpdates && (
            <UpdateField checked={checkUpdates} onChange={pending.setCheckUpdates} onCheckForUpdates={checkForUpdates} />
          )}
        </div>
        <div className="settingsDialogActions">
          <button
            type="button"
            className="settingsDialogBtn settingsDialogBtn--secondary"
            onClick={() => dialogRef.current?.close()}
          >
            Cancel
          </button>
          <button type="submit" className="settingsDialogBtn settingsDialogBtn--primary">
            Save
          </button>
        </div>
      </form>
    </dialog>
  );
}

function SelectField<T extends string>(props: {
  label: string;
  value: T;
  choices: ReadonlyArray<[T, string]>;
  onChange: (value: T) => void;
}) {
  return (
    <label className="settingsDialogField">
      <span className="settingsDialogLabel">{props.label}</span>
      <select className="settingsDialogSelect" value={props.value} onChange={(event) => props.onChange(event.target.value as T)}>
        <Options choices={props.choices} />
      </select>
    </label>
  );
}

function FormatFields(props: {
  format: NotebookResultFormat;
  setFormat: Dispatch<SetStateAction<NotebookResultFormat>>;
  digitsText: string;
  setDigitsText: (text: string) => void;
}) {
  const { format, setFormat } = props;
  return (
    <>
      <label className="settingsDialogField">
        <span className="settingsDialogLabel">Decimal places</span>
        <input
          className="settingsDialogInput"
          type="number"
          min={0}
          max={maximumFractionDigitsLimit}
          value={props.digitsText}
          onChange={(event) => {
            const text = event.target.value;
            props.setDigitsText(text);
            setFormat((current) => ({
              ...current,
              maximumFractionDigits: pendingDigitsFromText(text, current.maximumFractionDigits),
            }));
          }}
        />
      </label>
      <SelectField
        label="Rounding"
        value={format.roundingMode}
        choices={roundingChoices}
        onChange={(roundingMode) => setFormat({ ...format, roundingMode })}
      />
      <SelectField
        label="Thousands separator"
        value={format.thousandSeparator}
        choices={thousandSeparatorChoices}
        onChange={(thousandSeparator) => setFormat({ ...format, thousandSeparator })}
      />
      <SelectField
        label="Decimal separator"
        value={format.decimalSeparator}
        choices={decimalSeparatorChoices}
        onChange={(decimalSeparator) => setFormat({ ...format, decimalSeparator })}
      />
    </>
  );
}

function CheckboxField(props: { label: string; checked: boolean; onChange: (checked: boolean) => void; children: ReactNode }) {
  return (
    <label className="settingsDialogField settingsDialogField--checkbox">
      <div className="settingsDialogCheckboxRow">
        <input type="checkbox" checked={props.checked} onChange={(event) => props.onChange(event.target.checked)} />
        <span className="settingsDialogLabel">{props.label}</span>
      </div>
      {props.children}
    </label>
  );
}

function SmartCopyField({ checked, onChange }: { checked: boolean; onChange: (checked: boolean) => void }) {
  return (
    <CheckboxField label="Smart copy" checked={checked} onChange={onChange}>
      <span className="settingsDialogCheckboxHint">
        When on, copying full line(s) with a single cursor appends the result (
        <code className="settingsDialogCode"># →42</code>). Multiple cursors use plain copy. Context menu still
        offers the opposite mode.
      </span>
    </CheckboxField>
  );
}

function UpdateField(props: { checked: boolean; onChange: (checked: boolean) => void; onCheckForUpdates: () => void }) {
  return (
    <CheckboxField label="Check for updates when the app starts" checked={props.checked} onChange={props.onChange}>
      <span className="settingsDialogCheckboxHint">Only builds made with an update server check; a program installed by your system's package manager is updated through it.</span>
      <div className="settingsDialogUpdateRow">
        <button
          type="button"
          className="settingsDialogBtn settingsDialogBtn--secondary"
          onClick={(event) => {
            event.preventDefault();
            props.onCheckForUpdates();
          }}
        >
          Check for updates…
        </button>
      </div>
    </CheckboxField>
  );
}
