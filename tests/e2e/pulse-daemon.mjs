// A private PulseAudio daemon for the recording suites: a 440 Hz sine source
// for the microphone, an 880 Hz tone into a null sink for the computer's
// sound.
import { execFileSync, spawn } from 'node:child_process';
import { closeSync, mkdtempSync, mkdirSync, openSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { waitFor } from './harness.mjs';

// A PulseAudio daemon of its own, reached only through its socket (no
// cookie: the program runs with another home).
export async function startPulse() {
  const root = mkdtempSync(join(tmpdir(), 'zarp-e2e-pulse-'));
  const runtime = join(root, 'runtime');
  mkdirSync(runtime, { mode: 0o700 });
  const socket = join(root, 'native');
  // No session bus: without one the daemon would launch its own, which
  // outlives it.
  const env = {
    ...process.env,
    XDG_RUNTIME_DIR: runtime,
    HOME: root,
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(root, 'no-bus')}`,
  };
  writeFileSync(
    join(root, 'default.pa'),
    [
      `load-module module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
      'load-module module-null-sink sink_name=speakers',
      'load-module module-sine-source source_name=microphone frequency=440',
      'load-module module-sine sink=speakers frequency=880',
      'set-default-sink speakers',
      'set-default-source microphone',
      '',
    ].join('\n'),
  );
  // Its log explains a lost source or stream when a test fails.
  const log = join(root, 'daemon.log');
  const logFd = openSync(log, 'w');
  const daemon = spawn(
    'pulseaudio',
    ['-n', '-F', join(root, 'default.pa'), '--daemonize=no', '--exit-idle-time=-1', '--log-target=stderr'],
    { env, stdio: ['ignore', 'ignore', logFd] },
  );
  closeSync(logFd);
  const exited = new Promise((resolve) => daemon.on('exit', resolve));
  const server = `unix:${socket}`;
  // The defaults are set after every module has loaded.
  await waitFor(
    () => {
      try {
        const info = execFileSync('pactl', ['-s', server, 'info'], { env, encoding: 'utf8', stdio: 'pipe' });
        return info.includes('Default Source: microphone') && info.includes('Default Sink: speakers');
      } catch {
        return false;
      }
    },
    { timeoutMs: 60000, stepMs: 100, what: 'the PulseAudio daemon' },
  );
  return {
    server,
    log: () => readFileSync(log, 'utf8'),
    async stop() {
      daemon.kill('SIGTERM');
      await exited;
      rmSync(root, { recursive: true, force: true });
    },
  };
}
