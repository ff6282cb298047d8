import { useCallback, useEffect, useRef, useState } from 'react';
import { isZenvel } from '@zenvel/core';
import { NotebookEditor, type NotebookEditorHandle } from '../editor/NotebookEditor';
import type { NotebookEvaluation, NotebookResultFormat } from '../notebook/evaluation';
import { clampFractionDigits, loadSettings, saveSettings, type AppSettings, type ColorScheme } from '../settings/appSettings';
import { followColorScheme } from '../settings/colorScheme';
import { SettingsDialog } from '../settings/SettingsDialog';
import { NotebookGlobalError } from './NotebookGlobalError';
import { AboutDialog } from './AboutDialog';
import { HelpDialog } from './HelpDialog';
import { installAppMenu, noAppMenu, type AppMenuHandlers } from './appMenu';

export function App() {
  const [initialSettings] = useState(loadSettings);
  const inHost = isZenvel();
  const [resultFormat, setResultFormat] = useState<NotebookResultFormat>(initialSettings.resultFormat);
  const [smartCopyAsDefault, setSmartCopyAsDefault] = useState(initialSettings.smartCopyAsDefault);
  const [colorScheme, setColorScheme] = useState<ColorScheme>(initialSettings.colorScheme);
  const [checkUpdatesOnStartup, setCheckUpdatesOnStartup] = useState(initialSettings.checkUpdatesOnStartup);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [helpOpen, setHelpOpen] = useState(false);
  const [aboutOpen, setAboutOpen] = useState(false);
  const [errorText, setErrorText] = useState<string | null>(null);
  const editorRef = useRef<NotebookEditorHandle>(null);

  // The menu calls whatever handlers the latest render gave it.
  const menuHandlersRef = useRef<AppMenuHandlers | null>(null);
  menuHandlersRef.current = {
    openAbout: () => setAboutOpen(true),
    openSettings: () => setSettingsOpen(true),
    openHelp: () => setHelpOpen(true),
    checkForUpdates: () => {},
    openFile: () => {},
    openRecentFile: () => {},
    saveActiveTab: () => {},
  };
  const installedMenuRef = useRef(noAppMenu());
  const menuHandlers = useCallback(() => menuHandlersRef.current!, []);

  useEffect(() => {
    if (inHost) void installAppMenu(menuHandlers, [], installedMenuRef.current);
  }, [inHost, menuHandlers]);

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
      <HelpDialog open={helpOpen} onClose={() => setHelpOpen(false)} />
      <AboutDialog open={aboutOpen} onClose={() => setAboutOpen(false)} />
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
