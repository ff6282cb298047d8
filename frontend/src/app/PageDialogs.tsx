import { SettingsDialog } from '../settings/SettingsDialog';
import { AboutDialog } from './AboutDialog';
import { HelpDialog } from './HelpDialog';
import { usePage, usePageCommands, usePageDispatch } from './pageContext';
import type { PageDialog } from './pageState';

/** The page's dialogs, each open while the page's state says so. */
export function PageDialogs() {
  const { dialogs, settings } = usePage();
  const dispatch = usePageDispatch();
  const { saveSettings, checkForUpdates } = usePageCommands();
  const onClose = (dialog: PageDialog) => () => dispatch({ type: 'closeDialog', dialog });
  return (
    <>
      <SettingsDialog
        open={dialogs.settings}
        appliedFormat={settings.resultFormat}
        appliedSmartCopyAsDefault={settings.smartCopyAsDefault}
        appliedColorScheme={settings.colorScheme}
        appliedCheckUpdatesOnStartup={settings.checkUpdatesOnStartup}
        onClose={onClose('settings')}
        onSave={saveSettings}
        onCheckForUpdates={checkForUpdates}
      />
      <HelpDialog open={dialogs.help} onClose={onClose('help')} />
      <AboutDialog open={dialogs.about} onClose={onClose('about')} />
    </>
  );
}
