// The X server as a user's keyboard and screen meet it: keys pressed through its test extension
// (xkeys.py) and the moments it sees a window drawn (xdamage.py), both in epoch milliseconds.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

function helper(script, args = []) {
  return spawn('/usr/bin/python3', [fileURLToPath(new URL(script, import.meta.url)), ...args], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
}

/** Presses keys at the X server: each press resolves with the time just before it. */
export function xKeyboard() {
  const process = helper('./xkeys.py');
  const answers = [];
  createInterface({ input: process.stdout }).on('line', (line) => answers.shift()?.(line));
  return {
    press: (name) =>
      new Promise((resolve, reject) => {
        answers.push((line) => (Number.isFinite(Number(line)) ? resolve(Number(line)) : reject(new Error(line))));
        process.stdin.write(`${name}\n`);
      }),
    close: () => process.stdin.end(),
  };
}

/**
 * Watches a window (an X id such as "0x1e00003") for drawing. `after(t)` resolves with the
 * first damage reported at or after t (epoch ms), waiting for it up to `timeoutMs`; none then;
 * `seenAfter(t)` gives it only if it has been reported already.
 */
export async function damageWatch(windowId) {
  const process = helper('./xdamage.py', [windowId]);
  const seen = [];
  const waiting = [];
  const lines = createInterface({ input: process.stdout });
  await new Promise((ready, failed) => {
    process.once('exit', (code) => failed(new Error(`xdamage.py ended (${code})`)));
    lines.once('line', (line) => (line === 'ready' ? ready() : failed(new Error(line))));
  });
  lines.on('line', (line) => {
    const at = Number(line);
    seen.push(at);
    for (const wait of [...waiting]) {
      if (at >= wait.from) {
        waiting.splice(waiting.indexOf(wait), 1);
        wait.resolve(at);
      }
    }
  });
  return {
    /** The first damage already reported at or after `from`, or none. */
    seenAfter: (from) => seen.find((at) => at >= from) ?? null,
    after: (from, timeoutMs = 5000) => {
      const already = seen.find((at) => at >= from);
      if (already !== undefined) return Promise.resolve(already);
      return new Promise((resolve) => {
        const wait = { from, resolve };
        waiting.push(wait);
        setTimeout(() => {
          if (waiting.includes(wait)) {
            waiting.splice(waiting.indexOf(wait), 1);
            resolve(null);
          }
        }, timeoutMs);
      });
    },
    close: () => process.kill(),
  };
}
