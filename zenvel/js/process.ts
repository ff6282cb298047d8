// Ending and restarting the program.

import { invoke } from './core';

/** Ends the program with the exit code (0 when not given). */
export async function exit(code = 0): Promise<void> {
  await invoke<null>('plugin:process|exit', { code });
}

/** Starts the program again; the current process ends. */
export async function relaunch(): Promise<void> {
  await invoke<null>('plugin:process|restart');
}
