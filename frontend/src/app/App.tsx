import { useCallback, useEffect, useRef, useState } from 'react';
import { isZenvel } from '@zenvel/core';
import { NotebookEditor, type NotebookEditorHandle } from '../editor/NotebookEditor';
import type { NotebookEvaluation, NotebookResultFormat } from '../notebook/evaluation';
import { clampFractionDigits, loadSettings, saveSettings, type AppSettings, type ColorScheme } from '../settings/appSettings';
import { followColorScheme } from '../settings/colorScheme';
import { SettingsDialog } from '../settings/SettingsDialog';
import { NotebookGlobalError } from './NotebookGlobalError';

export function App() {
  const [initialSettings] = useState(loadSettings);
  const inHost = isZenvel();
  const [resultFormat, setResultFormat] = useState<NotebookResultFormat>(initialSettings.resultFormat);
  const [smartCopyAsDefault, setSmartCopyAsDefault] = useState(initialSettings.smartCopyAsDefault);
  const [colorScheme, setColorScheme] = useState<ColorScheme>(initialSettings.colorScheme);
  const [checkUpdatesOnStartup, setCheckUpdatesOnStartup] = useState(initialSettings.checkUpdatesOnStartup);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [errorText, setErrorText] = useState<string | null>(null);
  const editorRef = useRef<NotebookEditorHandle>(null);

  useEffect(() => followColorScheme(colorScheme), [colorScheme]);

  const onEvaluation = useCallback((_evaluation: NotebookEvaluation | null, error: string | null) => {
    setErrorText(error);
  }, []);

  const onDocumentChange = useCallback((_text: string) => {
    // The open tab takes the text once tabs exist.
  }, []);

  const onSaveSettings = useCallback((settings: AppSettings) => {
    const saved: AppSettings = {
      ...settings,
      resultFormat: {
        ...settings.resultFormat,
        maximumFractionDigits: clampFractionDigits(settings.resultFormat.maximumFractionDigits),
      },
    };
    saveSettings(saved);
    setResultFormat(saved.resultFormat);
    setSmartCopyAsDefault(saved.smartCopyAsDefault);
    setColorScheme(saved.colorScheme);
    setCheckUpdatesOnStartup(saved.checkUpdatesOnStartup);
  }, []);

  return (
    <div className="appShell">
      <SettingsDialog
        open={settingsOpen}
        appliedFormat={resultFormat}
        appliedSmartCopyAsDefault={smartCopyAsDefault}
        appliedColorScheme={colorScheme}
        appliedCheckUpdatesOnStartup={checkUpdatesOnStartup}
        onClose={() => setSettingsOpen(false)}
        onSave={onSaveSettings}
      />
      {/* help and about dialogs */}
      <main className="notebookMain">
        <section className="editorPane" aria-label="Notebook">
          {/* tab bar */}
          {errorText !== null && <NotebookGlobalError text={errorText} />}
          {/* file-path notice */}
          <NotebookEditor
            ref={editorRef}
            initialDocument=""
            resultFormat={resultFormat}
            smartCopyAsDefault={smartCopyAsDefault}
            nativeContextMenus={inHost}
            onEvaluation={onEvaluation}
            onDocumentChange={onDocumentChange}
          />
        </section>
      </main>
    </div>
  );
}
