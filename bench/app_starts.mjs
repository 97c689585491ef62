// What the start-up and memory benchmarks share: the programs they start and
// a home folder in which `main` starts alone.
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { appPath, closeFirstRunGuide, firstRunGuideShown, startApp } from '../tests/e2e/harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const buildDir = resolve(process.env.ZARP_BUILD_DIR ?? join(here, '../build'));
export const barePath = join(buildDir, 'bench/bare_webview');
export const tracerPath = join(buildDir, 'bench/libstartup_trace.so');
export { appPath };

export function requireBuilt(...files) {
  for (const file of files)
    if (!existsSync(file))
      throw new Error(`not built: ${file} (cmake --build build --target zarp-calendar bare_webview startup_trace)`);
}

// `bare`: the peer; `first`: a new user's start (main opens the first-run
// guide's window); `app`: a later start, main alone (in `home`);
// `island-off`: the same start without the native island, so that the
// island's own cost is `app` less this; `app-b`: `app` with the program
// ZARP_APP_B names (another build), so that two builds alternate in one run.
const laterStart = (kind) => kind === 'app' || kind === 'app-b' || kind === 'island-off';

function programOf(kind) {
  if (kind === 'bare') return barePath;
  if (kind !== 'app-b') return appPath;
  if (!process.env.ZARP_APP_B) throw new Error('the kind app-b starts the program ZARP_APP_B names');
  return resolve(process.env.ZARP_APP_B);
}

export function startKind(kind, { home, env } = {}) {
  return startApp({
    program: programOf(kind),
    browserName: kind === 'bare' ? 'Bare WebKitGTK' : 'Zarp Calendar',
    home: laterStart(kind) ? home : undefined,
    env: kind === 'island-off' ? { ...env, ZARP_NATIVE_ISLAND: 'off' } : env,
  });
}

// Whether the kinds asked for need a home where the guide was put off.
export const needsReturningHome = (kinds) => kinds.some(laterStart);

// A home where the first-run guide has been put off once: `main` starts alone.
export async function homeAfterGuide() {
  const home = mkdtempSync(join(tmpdir(), 'zarp-bench-home-'));
  const app = await startApp({ home });
  try {
    // A loaded machine can take longer than the harness's usual wait.
    await app.waitFor(() => firstRunGuideShown(app), { timeoutMs: 120000, what: 'the first-run guide to show' });
    await closeFirstRunGuide(app);
    process.kill(app.pid, 'SIGTERM');
    await app.waitFor(() => app.exitStatus() !== null, { what: 'the program to exit' });
  } finally {
    await app.stop();
  }
  return home;
}

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

export const loadAverage = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
