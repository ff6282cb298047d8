import { useEffect, useRef, useState, type FormEvent } from 'react';
import type {
  DecimalSeparator,
  NotebookResultFormat,
  RoundingMode,
  ThousandSeparator,
} from '../notebook/evaluation';
import { useModalDialog } from '../app/useModalDialog';
import { clampFractionDigits, maximumFractionDigitsLimit, type AppSettings, type ColorScheme } from './appSettings';

export interface SettingsDialogProps {
  open: boolean;
  appliedFormat: NotebookResultFormat;
  appliedSmartCopyAsDefault: boolean;
  appliedColorScheme: ColorScheme;
  appliedCheckUpdatesOnStartup: boolean;
  onClose: () => void;
  onSave: (settings: AppSettings) => void;
  /** Given only inside the desktop host. */
  onCheckForUpdates?: () => void;
}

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

export function SettingsDialog(props: SettingsDialogProps) {
  const {
    open,
    appliedFormat,
    appliedSmartCopyAsDefault,
    appliedColorScheme,
    appliedCheckUpdatesOnStartup,
    onCheckForUpdates,
  } = props;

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

  // Buttons, Save and Escape all end in the element's close event; pending values go with it.
  const dialogRef = useModalDialog(open, () => {
    resetPendingRef.current();
    props.onClose();
  });

  const onSubmit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    props.onSave({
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
        <div className="settingsDialogScroll">
          <label className="settingsDialogField">
            <span className="settingsDialogLabel">Appearance</span>
            <select
              className="settingsDialogSelect"
              value={colorScheme}
              onChange={(event) => setColorScheme(event.target.value as ColorScheme)}
            >
              <Options choices={colorSchemeChoices} />
            </select>
          </label>
          <label className="settingsDialogField">
            <span className="settingsDialogLabel">Decimal places</span>
            <input
              className="settingsDialogInput"
              type="number"
              min={0}
              max={maximumFractionDigitsLimit}
              value={digitsText}
              onChange={(event) => {
                const text = event.target.value;
                setDigitsText(text);
                setFormat((current) => ({
                  ...current,
                  maximumFractionDigits: pendingDigitsFromText(text, current.maximumFractionDigits),
                }));
              }}
            />
          </label>
          <label className="settingsDialogField">
            <span className="settingsDialogLabel">Rounding</span>
            <select
              className="settingsDialogSelect"
              value={format.roundingMode}
              onChange={(event) => setFormat({ ...format, roundingMode: event.target.value as RoundingMode })}
            >
              <Options choices={roundingChoices} />
            </select>
          </label>
          <label className="settingsDialogField">
            <span className="settingsDialogLabel">Thousands separator</span>
            <select
              className="settingsDialogSelect"
              value={format.thousandSeparator}
              onChange={(event) =>
                setFormat({ ...format, thousandSeparator: event.target.value as ThousandSeparator })
              }
            >
              <Options choices={thousandSeparatorChoices} />
            </select>
          </label>
          <label className="settingsDialogField">
            <span className="settingsDialogLabel">Decimal separator</span>
            <select
              className="settingsDialogSelect"
              value={format.decimalSeparator}
              onChange={(event) =>
                setFormat({ ...format, decimalSeparator: event.target.value as DecimalSeparator })
              }
            >
              <Options choices={decimalSeparatorChoices} />
            </select>
          </label>
          <label className="settingsDialogField settingsDialogField--checkbox">
            <div className="settingsDialogCheckboxRow">
              <input type="checkbox" checked={smartCopy} onChange={(event) => setSmartCopy(event.target.checked)} />
              <span className="settingsDialogLabel">Smart copy</span>
            </div>
            <span className="settingsDialogCheckboxHint">
              When on, copying full line(s) with a single cursor appends the result (
              <code className="settingsDialogCode"># →42</code>). Multiple cursors use plain copy. Context menu still
              offers the opposite mode.
            </span>
          </label>
          {onCheckForUpdates && (
            <label className="settingsDialogField settingsDialogField--checkbox">
              <div className="settingsDialogCheckboxRow">
                <input
                  type="checkbox"
                  checked={checkUpdates}
                  onChange={(event) => setCheckUpdates(event.target.checked)}
                />
                <span className="settingsDialogLabel">Check for updates when the app starts</span>
              </div>
              <span className="settingsDialogCheckboxHint">
                Only applies to the installed app, not development builds.
              </span>
              <div className="settingsDialogUpdateRow">
                <button
                  type="button"
                  className="settingsDialogBtn settingsDialogBtn--secondary"
                  onClick={(event) => {
                    event.preventDefault();
                    onCheckForUpdates();
                  }}
                >
                  Check for updates…
                </button>
              </div>
            </label>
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
