// When the user last typed. A dialog that opens by itself under the user's
// fingers takes the keys meant for the notebook, and a blank or a Return
// answers it before it is read: such a dialog waits for a pause in the typing.

export interface TypingWatch {
  /** Resolves once no key has gone down for the quiet time, counted from the watch's start at the earliest. */
  pause(): Promise<void>;
  /** Stops watching; a pause still waited for ends at once. */
  stop(): void;
}

export function watchTyping(target: Window, quietMs: number): TypingWatch {
  // The first keys may be on their way as the watch starts (a page that has just been shown).
  let lastKeyAt = Date.now();
  let stopped = false;
  const timers = new Set<number>();
  const waiting = new Set<() => void>();
  const onKeyDown = () => {
    lastKeyAt = Date.now();
  };
  // Capture phase: the editor and the page's own keys may stop a key from going further.
  target.addEventListener('keydown', onKeyDown, true);

  const pause = () =>
    new Promise<void>((resolve) => {
      const check = () => {
        const left = lastKeyAt + quietMs - Date.now();
        if (stopped || left <= 0) {
          waiting.delete(resolve);
          resolve();
          return;
        }
        const timer = target.setTimeout(() => {
          timers.delete(timer);
          check();
        }, left);
        timers.add(timer);
      };
      waiting.add(resolve);
      check();
    });

  const stop = () => {
    stopped = true;
    target.removeEventListener('keydown', onKeyDown, true);
    for (const timer of timers) target.clearTimeout(timer);
    timers.clear();
    for (const resolve of waiting) resolve();
    waiting.clear();
  };
  return { pause, stop };
}
