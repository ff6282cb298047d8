// The host's updater: looks for a newer version, downloads, verifies and installs it.

import { invoke } from './core';
import { Resource } from './resources';

export interface UpdateInfo {
  version: string;
  currentVersion: string;
  body?: string | null;
  date?: string | null;
}

/** An update the check found; held by the host until closed. */
export class Update extends Resource {
  readonly version: string;
  readonly currentVersion: string;
  readonly body: string | null;
  readonly date: string | null;

  constructor(rid: number, info: UpdateInfo) {
    super(rid);
    this.version = info.version;
    this.currentVersion = info.currentVersion;
    this.body = info.body ?? null;
    this.date = info.date ?? null;
  }

  /** Downloads the package, verifies its signature and installs it. */
  async downloadAndInstall(): Promise<void> {
    await invoke<null>('plugin:updater|download_and_install', { rid: this.rid });
  }
}

/**
 * The program has nothing to check (a build without an update server, or a
 * program the system's package manager installed); the message says why, to the user.
 */
export class UpdatesUnavailable extends Error {
  override name = 'UpdatesUnavailable';
}

/** The offered update, or null when the running version is the latest; fails with UpdatesUnavailable when nothing can be checked. */
export async function check(): Promise<Update | null> {
  const found = await invoke<(UpdateInfo & { rid: number }) | { unavailable: string } | null>('plugin:updater|check');
  if (found && 'unavailable' in found) throw new UpdatesUnavailable(found.unavailable);
  return found ? new Update(found.rid, found) : null;
}
