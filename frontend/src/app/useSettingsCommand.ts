import { useCallback } from 'react';
import { clampFractionDigits, saveSettings, type AppSettings } from '../settings/appSettings';
import type { PageOwner } from './pageOwner';

/** Stores the settings the dialog saved, the decimal places within their range, and applies them. */
export function useSettingsCommand({ dispatch }: PageOwner): (settings: AppSettings) => void {
  return useCallback(
    (settings: AppSettings) => {
      const saved: AppSettings = {
        ...settings,
        resultFormat: {
          ...settings.resultFormat,
          maximumFractionDigits: clampFractionDigits(settings.resultFormat.maximumFractionDigits),
        },
      };
      saveSettings(saved);
      dispatch({ type: 'settingsSaved', settings: saved });
    },
    [dispatch],
  );
}
