import type { ColorScheme } from './appSettings';

const darkQuery = '(prefers-color-scheme: dark)';

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(darkQuery).matches;
}

export function applyColorScheme(scheme: ColorScheme | string): void {
  const dark = scheme === 'dark' || (scheme !== 'light' && systemPrefersDark());
  const root = document.documentElement;
  root.classList.toggle('dark', dark);
  root.style.setProperty('color-scheme', dark ? 'dark' : 'light');
}

/**
 * Applies the scheme and, while it is "auto", re-applies it whenever the
 * system's preference changes. Gives the function that stops following.
 */
export function followColorScheme(scheme: ColorScheme): () => void {
  applyColorScheme(scheme);
  if (scheme !== 'auto' || typeof window.matchMedia !== 'function') return () => {};
  const query = window.matchMedia(darkQuery);
  const onChange = () => applyColorScheme('auto');
  query.addEventListener('change', onChange);
  return () => query.removeEventListener('change', onChange);
}
