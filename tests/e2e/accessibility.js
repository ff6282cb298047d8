// A private D-Bus session with the accessibility bus, through which the
// program's native menus are read and clicked from outside (atspi.py).
import { execFile, spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const helper = path.join(path.dirname(fileURLToPath(import.meta.url)), 'atspi.py');

export async function startAccessibilitySession() {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const address = await new Promise((resolve, reject) => {
    let text = '';
    daemon.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    daemon.on('error', reject);
    daemon.on('exit', (code) => reject(new Error(`dbus-daemon ended with ${code}`)));
  });
  // The program must load the accessibility bridge that the test runs usually switch off.
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: address };
  delete env.NO_AT_BRIDGE;
  return {
    env,
    // Runs one command of atspi.py and gives its JSON answer.
    query(...args) {
      return new Promise((resolve, reject) => {
        execFile('/usr/bin/python3', [helper, ...args], { env, timeout: 20000 }, (error, stdout, stderr) => {
          if (error) reject(new Error(`atspi.py ${args.join(' ')}: ${error.message}\n${stderr}`));
          else resolve(JSON.parse(stdout));
        });
      });
    },
    stop() {
      daemon.kill();
    },
  };
}
