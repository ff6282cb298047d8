import { useEffect } from 'react';
import type { ColorScheme } from '../settings/appSettings';

/**
 * In the host, draws the window's menu bar, pop-up menus and native dialogs in
 * the page's colour scheme; "auto" leaves them to the desktop's preference,
 * which the host follows and which then reaches the page as its system
 * preference. A host that cannot do it leaves them as they are.
 */
export function useWindowTheme(inHost: boolean, scheme: ColorScheme): void {
  useEffect(() => {
    if (!inHost) return;
    void import('@zenvel/window')
      .then(({ getCurrentWindow }) => getCurrentWindow().setTheme(scheme === 'auto' ? null : scheme))
      .catch(() => {});
  }, [inHost, scheme]);
}
