// Application information: what the host knows about the program it runs.

import { invoke } from './core';

/** The configured version of the program, e.g. "0.2.4". */
export function getVersion(): Promise<string> {
  return invoke<string>('plugin:app|version');
}

/** The configured product name. */
export function getName(): Promise<string> {
  return invoke<string>('plugin:app|name');
}

/** The configured identifier, e.g. "marrowfidget.quillsum.zenvel". */
export function getIdentifier(): Promise<string> {
  return invoke<string>('plugin:app|identifier');
}

/** The version of the host itself. */
export function getZenvelVersion(): Promise<string> {
  return invoke<string>('plugin:app|zenvel_version');
}
