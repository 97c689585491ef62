// Measures, on the real program under WebKitWebDriver: start-up to the first
// contentful paint of `main`, and the round trip of a call from the page
// through the IPC scheme, the grant check and back. Beside it, in the bare
// GTK + WebKitGTK window (build/bench/bare_webview) open at the same time: the
// floor of the transport (the same POST to an "ipc" scheme that answers at
// once) and WebKitGTK's script message handler with reply answering at once.
// The three are measured in turns, so that the machine's load falls on all
// of them alike. WebKit rounds performance.now() to whole milliseconds, so
// calls are timed in batches of 20 and the figures are per call within a
// batch (median and p99 of batches).
//   node bench/ipc_latency.mjs [runs=5] [calls=2000]
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { inPage } from '../tests/e2e/harness.mjs';
import { appPath, barePath, loadAverage, requireBuilt, startKind } from './app_starts.mjs';

requireBuilt(appPath, barePath);
const runs = Number(process.argv[2] ?? 5);
const calls = Number(process.argv[3] ?? 2000);
const turns = 10;
const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

// In the page: `n` calls in batches of 20 after 100 untimed ones; `way` is
// "scheme" (POST to the ipc scheme, as web/src/ipc/invoke.ts sends it) or
// "handler" (the script message handler "ipc").
function timeCalls(done, n, way) {
  const key = window.__ZARP_INTERNALS__?.invokeKey ?? 'bare';
  const batch = 20;
  const out = [];
  const one =
    way === 'handler'
      ? () => window.webkit.messageHandlers.ipc.postMessage({ cmd: 'plugin:app|version', args: {} })
      : async () => {
          const r = await fetch(`ipc://localhost/${encodeURIComponent('plugin:app|version')}`, {
            method: 'POST',
            headers: { 'Content-Type': 'application/json', 'Zarp-Invoke-Key': key },
            body: '{}',
          });
          if (r.headers.get('Zarp-Ipc-Result') !== 'resolve') throw new Error('not resolved');
          await r.json();
        };
  (async () => {
    for (let i = 0; i < 100; i++) await one(); // warm-up
    for (let b = 0; b < n / batch; b++) {
      const t = performance.now();
      for (let i = 0; i < batch; i++) await one();
      out.push((performance.now() - t) / batch);
    }
    done(out);
  })().catch((e) => done(String(e)));
}

async function measureIn(app, way, n) {
  const { driver, By, until } = app;
  if (way === 'app') await driver.wait(until.elementLocated(By.id('app-root')), 20000);
  const out = await inPage(driver, timeCalls, n, way === 'handler' ? 'handler' : 'scheme');
  if (!Array.isArray(out)) throw new Error(`${way}: ${out}`);
  return out;
}

const startups = [];
const latencies = { app: [], floor: [], handler: [] };
for (let run = 0; run < runs; run++) {
  const app = await startKind('app');
  try {
    const { driver, By, until } = app;
    await driver.wait(until.elementLocated(By.id('app-root')), 20000);
    const paint = await app.waitFor(
      () =>
        driver.executeScript(`const e = performance.getEntriesByName('first-contentful-paint')[0];
          return e ? performance.timeOrigin + e.startTime : null;`),
      { what: 'first contentful paint' },
    );
    const started = Number(readFileSync(join(app.state, 'started-ms'), 'utf8'));
    startups.push(paint - started);
    if (run === 0) {
      const bare = await startKind('bare');
      try {
        for (let turn = 0; turn < turns; turn++) {
          latencies.app.push(...(await measureIn(app, 'app', calls / turns)));
          latencies.floor.push(...(await measureIn(bare, 'floor', calls / turns)));
          latencies.handler.push(...(await measureIn(bare, 'handler', calls / turns)));
        }
      } finally {
        await bare.stop();
      }
    }
  } finally {
    await app.stop();
  }
}

const summary = {};
for (const [way, values] of Object.entries(latencies)) {
  values.sort((a, b) => a - b);
  summary[way] = { median: quantile(values, 0.5), p99: quantile(values, 0.99), batches: values.length };
}
const line = (what, s) =>
  `${what}: median ${s.median.toFixed(3)} ms, p99 ${s.p99.toFixed(3)} ms per call (${s.batches} batches of 20)`;
console.log(`load average at the end ${loadAverage()}`);
console.log(line('invoke round trip, zarp-calendar', summary.app));
console.log(line('floor: bare ipc scheme answering at once', summary.floor));
console.log(line('bare script message handler with reply', summary.handler));
console.log(`ratio invoke / floor: median ${(summary.app.median / summary.floor.median).toFixed(2)}`);
startups.sort((a, b) => a - b);
console.log(
  `start-up to first paint (${startups.length} starts): median ${quantile(startups, 0.5).toFixed(0)} ms, min ${startups[0].toFixed(0)} ms, max ${startups.at(-1).toFixed(0)} ms`,
);
