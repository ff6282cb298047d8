import { afterEach, describe, expect, it, vi } from 'vitest';
import { applyColorScheme, followColorScheme } from '../../src/settings/colorScheme';

type Listener = () => void;

function fakeSystemPreference(prefersDark: boolean) {
  const listeners = new Set<Listener>();
  const query = {
    get matches() {
      return prefersDark;
    },
    addEventListener: (_type: string, listener: Listener) => listeners.add(listener),
    removeEventListener: (_type: string, listener: Listener) => listeners.delete(listener),
  };
  vi.stubGlobal('matchMedia', (text: string) => {
    expect(text).toBe('(prefers-color-scheme: dark)');
    return query;
  });
  return {
    listeners,
    change(dark: boolean) {
      prefersDark = dark;
      for (const listener of [...listeners]) listener();
    },
  };
}

const root = document.documentElement;

afterEach(() => {
  vi.unstubAllGlobals();
  root.classList.remove('dark');
  root.style.removeProperty('color-scheme');
});

describe('applyColorScheme', () => {
  it.each([
    ['dark', false, true],
    ['light', true, false],
    ['auto', true, true],
    ['auto', false, false],
    ['something else', true, true],
  ])('%s with the system preferring dark %s gives dark %s', (scheme, systemDark, dark) => {
    fakeSystemPreference(systemDark);
    applyColorScheme(scheme);
    expect(root.classList.contains('dark')).toBe(dark);
    expect(root.style.getPropertyValue('color-scheme')).toBe(dark ? 'dark' : 'light');
  });
});

describe('followColorScheme', () => {
  it('follows the system while "auto" is applied and stops when told', () => {
    const system = fakeSystemPreference(false);
    const stop = followColorScheme('auto');
    expect(root.classList.contains('dark')).toBe(false);
    system.change(true);
    expect(root.classList.contains('dark')).toBe(true);
    stop();
    expect(system.listeners.size).toBe(0);
    system.change(false);
    expect(root.classList.contains('dark')).toBe(true);
  });

  it('does not listen for a fixed scheme', () => {
    const system = fakeSystemPreference(true);
    followColorScheme('light');
    expect(system.listeners.size).toBe(0);
    expect(root.classList.contains('dark')).toBe(false);
  });
});
