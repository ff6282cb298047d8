// The update flow: ask the host's updater for a newer version, tell the user,
// ask before installing, save first, install, restart. Desktop host only.

import { isZenvel } from '@zenvel/core';
import type { Update } from '@zenvel/updater';
import { watchTyping } from './typingWatch';

declare const __QUILLSUM_PRODUCT_DOMAIN__: string;

/** The product's web site's domain, named when the update package is missing; set by the build. */
export const productDomain: string = __QUILLSUM_PRODUCT_DOMAIN__;

export interface CheckForUpdatesOptions {
  /** Run just before the download starts, once the user has agreed. */
  beforeInstall?: () => void | Promise<void>;
  /** Show nothing when there is no newer version (failures are still shown). */
  silentIfLatest?: boolean;
  /** Waited for before each message or question is shown. */
  beforeShowing?: () => Promise<void>;
  /** The user did not ask for this check: its messages and questions take the keyboard only once the typing stops. */
  unprompted?: boolean;
}

/** How long the user must not have typed before the start-up check shows anything. */
export const startUpQuietMs = 1500;

export const latestVersionText = 'You are running the latest version of Quillsum.';

/** The title of the message that says why this program has nothing to check. */
export const nothingToCheckTitle = 'No update check';

/** The question that announces an update, with its release notes when it has any. */
export function updateQuestionText(version: string, body: string | null | undefined): string {
  const notes = typeof body === 'string' && body !== '' ? `\n\n${body}` : '';
  return `Version ${version} is available.${notes}\n\nDownload and install now?`;
}

/** What the user is told when the flow fails: the failure's own text, or the 404 text. */
export function updateFailureText(failure: unknown): string {
  const text =
    failure instanceof Error ? failure.message : typeof failure === 'string' ? failure : 'Update failed';
  if (text.includes('404')) {
    return (
      'Update package not found on the update server (404). Please download the latest version manually from ' +
      productDomain +
      ' or try again later.'
    );
  }
  return text;
}

type DialogClient = typeof import('@zenvel/dialog');

// Asks, then saves and installs on yes; gives whether it installed. The offer
// is closed however this ends, since the host holds it until then.
async function offerAndInstall(update: Update, dialog: DialogClient, options: CheckForUpdatesOptions): Promise<boolean> {
  try {
    await options.beforeShowing?.();
    const confirmed = await dialog.ask(updateQuestionText(update.version, update.body), {
      title: 'Update available',
      kind: 'info',
      unprompted: options.unprompted,
    });
    if (!confirmed) return false;
    await options.beforeInstall?.();
    await update.downloadAndInstall();
    return true;
  } finally {
    // A refused close changes nothing the user could act on; the program frees the offer when it ends.
    await update.close().catch(() => {});
  }
}

export async function checkForUpdates(options: CheckForUpdatesOptions = {}): Promise<void> {
  let dialog: DialogClient | null = null;
  try {
    dialog = await import('@zenvel/dialog');
    const updater = await import('@zenvel/updater');
    let update: Update | null;
    try {
      update = await updater.check();
    } catch (failure) {
      if (!(failure instanceof updater.UpdatesUnavailable)) throw failure;
      // Nothing to check is no failure: said only to the user who asked.
      if (options.silentIfLatest) return;
      await dialog.message(failure.message, { title: nothingToCheckTitle, kind: 'info' });
      return;
    }
    if (!update) {
      if (options.silentIfLatest) return;
      await options.beforeShowing?.();
      await dialog.message(latestVersionText, { title: 'No update', kind: 'info', unprompted: options.unprompted });
      return;
    }
    if (!(await offerAndInstall(update, dialog, options))) return;
    const processClient = await import('@zenvel/process');
    await processClient.relaunch();
  } catch (failure) {
    try {
      dialog ??= await import('@zenvel/dialog');
      await options.beforeShowing?.();
      await dialog.message(updateFailureText(failure), {
        title: 'Update failed',
        kind: 'error',
        unprompted: options.unprompted,
      });
    } catch {
      // The failure cannot even be shown; the page goes on as before.
    }
  }
}

/**
 * The handler of the settings dialog's "Check for updates…" button and of the
 * menu item "Check for Updates…": in the host a check that is not silent, in
 * browser mode none (the callers then offer nothing).
 */
export function hostUpdateCheck(beforeInstall: () => void | Promise<void>): (() => void) | undefined {
  if (!isZenvel()) return undefined;
  return () => {
    void checkForUpdates({ beforeInstall });
  };
}

/**
 * The start-up check: once, silent when there is no update or nothing to
 * check, only in the host and with the setting on. The user may be typing into
 * the notebook as it starts: what it has to say waits for a pause in the
 * typing, and the host keeps it from the keyboard until the typing stops.
 */
export function checkForUpdatesAtStartup(
  checkUpdatesOnStartup: boolean,
  beforeInstall: () => void | Promise<void>,
): Promise<void> {
  if (!isZenvel() || !checkUpdatesOnStartup) return Promise.resolve();
  const typing = watchTyping(window, startUpQuietMs);
  return checkForUpdates({ silentIfLatest: true, beforeInstall, beforeShowing: typing.pause, unprompted: true }).finally(
    typing.stop,
  );
}
