// Measures, on the real program under WebKitWebDriver: start-up to the first
// contentful paint of `main`, the round trip of a call from the page
// through the IPC scheme, the grant check and back, and an outside MCP
// client's `zarp_get_context`: the MCP SDK's client, the launcher's relay,
// the gateway's socket, the event to the page, the page's workspace
// transaction and the answer back the same way (a connection made on "/mcp"). Beside it, in the bare
// GTK + WebKitGTK window (build/bench/bare_webview) open at the same time: the
// floor of the transport (the same POST to an "ipc" scheme that answers at
// once) and WebKitGTK's script message handler with reply answering at once.
// The three are measured in turns, so that the machine's load falls on all
// of them alike. Beside the named command, the page also times `durable_sql`
// (the agent runtime's store calls: a blocking job on the durable store's
// SQLite connection): a keyed read of one row and a one-row insert, each with
// the epoch the front end sends. WebKit rounds performance.now() to whole milliseconds, so
// calls are timed in batches of 20 and the figures are per call within a
// batch (median and p99 of batches); the MCP calls are timed the same way
// from this process.
//   node bench/ipc_latency.mjs [runs=5] [calls=2000]
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { inPage } from '../tests/e2e/harness.mjs';
import { connectSdkClient, createConnectionOnPage } from '../tests/e2e/mcp-clients.mjs';
import { appPath, barePath, loadAverage, requireBuilt, startKind } from './app_starts.mjs';

requireBuilt(appPath, barePath);
const runs = Number(process.argv[2] ?? 5);
const calls = Number(process.argv[3] ?? 2000);
const turns = 10;
const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

// In the page: `n` calls in batches of 20 after 100 untimed ones; `way` is
// "scheme" (POST to the ipc scheme, as web/src/ipc/invoke.ts sends it),
// "handler" (the script message handler "ipc"), or "sql-get" / "sql-run"
// (`durable_sql` through the scheme: a keyed read of one row, a one-row insert).
function timeCalls(done, n, way) {
  const key = window.__ZARP_INTERNALS__?.invokeKey ?? 'bare';
  const batch = 20;
  const out = [];
  const post = async (command, args) => {
    const r = await fetch(`ipc://localhost/${encodeURIComponent(command)}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'Zarp-Invoke-Key': key },
      body: JSON.stringify(args),
    });
    const value = await r.json();
    if (r.headers.get('Zarp-Ipc-Result') !== 'resolve') throw new Error(`${command}: ${JSON.stringify(value)}`);
    return value;
  };
  let epoch;
  let row = 0;
  const sql = (op, text, params) => post('durable_sql', { op, sql: text, params, epoch });
  const one =
    way === 'handler'
      ? () => window.webkit.messageHandlers.ipc.postMessage({ cmd: 'plugin:app|version', args: {} })
      : way === 'sql-get'
        ? () => sql('get', 'SELECT id, value FROM bench_rows WHERE id = ?', [1 + (row++ % 100)])
        : way === 'sql-run'
          ? () => sql('run', 'INSERT INTO bench_rows (value) VALUES (?)', [`row ${row++}`])
          : () => post('plugin:app|version', {});
  (async () => {
    if (way.startsWith('sql')) {
      epoch = await post('durable_store_epoch', {});
      await sql('exec', 'CREATE TABLE IF NOT EXISTS bench_rows (id INTEGER PRIMARY KEY, value TEXT NOT NULL)', []);
      for (let i = 0; i < 100; i++) await sql('run', 'INSERT INTO bench_rows (value) VALUES (?)', [`seed ${i}`]);
    }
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
  const out = await inPage(driver, timeCalls, n, way === 'app' || way === 'floor' ? 'scheme' : way);
  if (!Array.isArray(out)) throw new Error(`${way}: ${out}`);
  return out;
}

// `n` MCP requests in batches of 20 after 20 untimed ones: `zarp_get_context`,
// or (`way` "ping") a ping, which takes the same way and the page's
// transaction but runs no tool and so stores nothing.
async function timeMcpCalls(client, n, way) {
  const batch = 20;
  const call =
    way === 'ping'
      ? () => client.ping()
      : async () => {
          const result = await client.callTool({ name: 'zarp_get_context', arguments: { source: 'device' } });
          if (result.isError) throw new Error(`zarp_get_context: ${JSON.stringify(result.content)}`);
        };
  for (let i = 0; i < batch; i++) await call();
  const out = [];
  for (let b = 0; b < n / batch; b++) {
    const t = performance.now();
    for (let i = 0; i < batch; i++) await call();
    out.push((performance.now() - t) / batch);
  }
  return out;
}

const startups = [];
const latencies = { app: [], sqlGet: [], sqlRun: [], floor: [], handler: [], mcp: [], ping: [] };
let loadAtStart = '';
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
      const { entry } = await createConnectionOnPage(app, { name: 'Benchmark' });
      const client = await connectSdkClient(entry, { ...process.env, HOME: app.home });
      const bare = await startKind('bare');
      loadAtStart = loadAverage();
      try {
        for (let turn = 0; turn < turns; turn++) {
          latencies.app.push(...(await measureIn(app, 'app', calls / turns)));
          latencies.sqlGet.push(...(await measureIn(app, 'sql-get', calls / turns)));
          latencies.sqlRun.push(...(await measureIn(app, 'sql-run', calls / turns)));
          latencies.mcp.push(...(await timeMcpCalls(client, calls / turns, 'tool')));
          latencies.ping.push(...(await timeMcpCalls(client, calls / turns, 'ping')));
          latencies.floor.push(...(await measureIn(bare, 'floor', calls / turns)));
          latencies.handler.push(...(await measureIn(bare, 'handler', calls / turns)));
        }
      } finally {
        await client.close();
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
console.log(`load average before the round trips ${loadAtStart}, at the end ${loadAverage()}`);
console.log(line('invoke round trip, zarp-calendar', summary.app));
console.log(line('durable_sql keyed read of one row, zarp-calendar', summary.sqlGet));
console.log(line('durable_sql one-row insert, zarp-calendar', summary.sqlRun));
console.log(line('floor: bare ipc scheme answering at once', summary.floor));
console.log(line('bare script message handler with reply', summary.handler));
console.log(line('zarp_get_context, SDK client → launcher → relay → gateway → page and back', summary.mcp));
console.log(line('MCP ping the same way (page transaction, no tool, nothing stored)', summary.ping));
console.log(`ratio invoke / floor: median ${(summary.app.median / summary.floor.median).toFixed(2)}`);
for (const [what, s] of [
  ['durable_sql read', summary.sqlGet],
  ['durable_sql insert', summary.sqlRun],
]) {
  console.log(
    `ratio ${what} / floor: median ${(s.median / summary.floor.median).toFixed(2)}, p99 ${(s.p99 / summary.floor.p99).toFixed(2)}; / invoke: median ${(s.median / summary.app.median).toFixed(2)}`,
  );
}
console.log(
  `ratio zarp_get_context / invoke: median ${(summary.mcp.median / summary.app.median).toFixed(2)}, p99 ${(
    summary.mcp.p99 / summary.app.p99
  ).toFixed(2)}`,
);
startups.sort((a, b) => a - b);
console.log(
  `start-up to first paint (${startups.length} starts): median ${quantile(startups, 0.5).toFixed(0)} ms, min ${startups[0].toFixed(0)} ms, max ${startups.at(-1).toFixed(0)} ms`,
);
