import { useEffect } from 'react';
import { checkForUpdatesAtStartup } from '../update/checkForUpdates';

/**
 * The start-up check for updates, with the setting as it was loaded; the
 * session is written just before an update installs.
 */
export function useUpdateCheck(checkUpdatesOnStartup: boolean, writeSession: () => void): void {
  useEffect(() => {
    void checkForUpdatesAtStartup(checkUpdatesOnStartup, () => writeSession());
    // Start-up runs once per page load.
  }, []);
}
