// Measures, on the real program under WebKitWebDriver: start-up to the first
// contentful paint of `main`, and the round trip of a call from the page
// through the IPC scheme, the grant check and back. WebKit rounds
// performance.now() to whole milliseconds, so calls are timed in batches of
// 20 and the figures are per call within a batch (median and p99 of batches).
//   node bench/ipc_latency.mjs [runs=5] [calls=2000]
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, inPage } from '../tests/e2e/harness.mjs';

const runs = Number(process.argv[2] ?? 5);
const calls = Number(process.argv[3] ?? 2000);
const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

const startups = [];
let latencies = [];
for (let run = 0; run < runs; run++) {
  const app = await startApp();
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
      latencies = await inPage(
        driver,
        (done, n) => {
          const key = window.__ZARP_INTERNALS__.invokeKey;
          const batch = 20;
          const out = [];
          const one = async () => {
            const r = await fetch(`ipc://localhost/${encodeURIComponent('plugin:app|version')}`, {
              method: 'POST',
              headers: { 'Content-Type': 'application/json', 'Zarp-Invoke-Key': key },
              body: '{}',
            });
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
          })();
        },
        calls,
      );
    }
  } finally {
    await app.stop();
  }
}
latencies.sort((a, b) => a - b);
startups.sort((a, b) => a - b);
console.log(`invoke round trip (${latencies.length} batches of 20 calls): median ${quantile(latencies, 0.5).toFixed(3)} ms, p99 ${quantile(latencies, 0.99).toFixed(3)} ms`);
console.log(`start-up to first paint (${startups.length} starts): median ${quantile(startups, 0.5).toFixed(0)} ms, min ${startups[0].toFixed(0)} ms, max ${startups.at(-1).toFixed(0)} ms`);
