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

/** The offered update, or null when the running version is the latest. */
export async function check(): Promise<Update | null> {
  const found = await invoke<(UpdateInfo & { rid: number }) | null>('plugin:updater|check');
  return found ? new Update(found.rid, found) : null;
}
