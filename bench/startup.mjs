// Start of the process to the first contentful paint of `main`, side by side
// with a bare GTK + WebKitGTK window painting a static local page
// (build/bench/bare_webview), started alternately through the same
// WebKitWebDriver harness. Each start runs with build/bench/libstartup_trace.so
// preloaded, which notes the native stages (library loading, GTK and Qt
// start, the first window, the web process's start, each scheme request and
// its answer); the page's Navigation and Resource Timing give the rest.
//   xvfb-run -a node bench/startup.mjs [runs=7] [kinds=bare,first,app] (also island-off, and app-b:
//   `app` with the program ZARP_APP_B names)
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import {
  appPath,
  barePath,
  homeAfterGuide,
  loadAverage,
  median,
  needsReturningHome,
  requireBuilt,
  startKind,
  tracerPath,
} from './app_starts.mjs';

requireBuilt(barePath, tracerPath, appPath);
const runs = Number(process.argv[2] ?? 7);
const kinds = (process.argv[3] ?? 'bare,first,app').split(',');

// The program's main window paints its frame first (index.html) and its first
// view later: its timings are read once the view's frame (the "first-frame"
// mark) has come too; the bare page has no marks.
const pageTimings = `
  const paint = performance.getEntriesByName('first-contentful-paint')[0];
  if (!paint) return null;
  if (arguments[0] && !performance.getEntriesByName('first-frame', 'mark').length) return null;
  const nav = performance.getEntriesByType('navigation')[0];
  const at = (t) => performance.timeOrigin + t;
  const scripts = performance.getEntriesByType('resource').filter((r) => r.initiatorType === 'script');
  return {
    navigationStart: performance.timeOrigin,
    documentEnd: at(nav.responseEnd),
    scriptsEnd: scripts.length ? at(Math.max(...scripts.map((r) => r.responseEnd))) : null,
    domContentLoaded: at(nav.domContentLoadedEventEnd),
    load: nav.loadEventStart ? at(nav.loadEventStart) : null,
    paint: at(paint.startTime),
    // marks a front-end build under study may set
    ...Object.fromEntries(performance.getEntriesByType('mark').map((m) => ['mark:' + m.name, at(m.startTime)])),
  };`;

// The trace's stages as epoch milliseconds: the first of each, and the
// processes that WebKit started.
function readTrace(file, started) {
  const stages = {};
  for (const line of existsSync(file) ? readFileSync(file, 'utf8').split('\n') : []) {
    const [ms, , stage, detail = ''] = line.split(' ');
    const at = Number(ms);
    if (!stage || at < started) continue;
    let name = stage;
    if (stage === 'process-loaded') name = `loaded:${basename(detail)}`;
    if (stage === 'scheme-request' || stage === 'scheme-answer') {
      if (!/^(zarp-app|bare|ipc):/.test(detail)) continue;
      name = `${stage}:${decodeURIComponent(new URL(detail).pathname)}`;
    }
    stages[name] ??= at;
  }
  return stages;
}

// Font lookups (FcFontMatch) until the first paint: the web processes' and
// the program's own, by family asked for.
function fontLookups(file, started, paint) {
  const lines = existsSync(file) ? readFileSync(file, 'utf8').split('\n') : [];
  const webPids = new Set();
  for (const line of lines) {
    const [, pid, stage, detail = ''] = line.split(' ');
    if (stage === 'process-loaded' && basename(detail) === 'WebKitWebProcess') webPids.add(pid);
  }
  const counts = { web: 0, program: 0, families: {} };
  for (const line of lines) {
    const [ms, pid, stage, family] = line.split(' ');
    if (stage !== 'fc-font-match' || Number(ms) < started || Number(ms) > paint) continue;
    if (webPids.has(pid)) {
      counts.web++;
      counts.families[family] = (counts.families[family] ?? 0) + 1;
    } else counts.program++;
  }
  return counts;
}

const results = Object.fromEntries(kinds.map((k) => [k, []]));
const returningHome = needsReturningHome(kinds) ? await homeAfterGuide() : undefined;
for (let run = 0; run < runs; run++) {
  for (const which of run % 2 ? [...kinds].reverse() : kinds) {
    const trace = join(tmpdir(), `startup-trace-${process.pid}-${run}-${which}`);
    const app = await startKind(which, {
      home: returningHome,
      env: { LD_PRELOAD: tracerPath, ZARP_STARTUP_TRACE: trace },
    });
    try {
      const page = await app.waitFor(() => app.driver.executeScript(pageTimings, which !== 'bare'), {
        timeoutMs: 120000,
        what: 'first contentful paint',
      });
      const started = Number(readFileSync(join(app.state, 'started-ms'), 'utf8'));
      results[which].push({
        started,
        page,
        stages: readTrace(trace, started),
        fonts: fontLookups(trace, started, page.paint),
      });
    } finally {
      await app.stop();
      rmSync(trace, { force: true });
    }
  }
}
if (returningHome) rmSync(returningHome, { recursive: true, force: true });

// Each row: a stage and its time from the start of the process (median over
// the starts); a stage some start lacks is left out.
function breakdown(list) {
  const rows = new Map();
  for (const { started, page, stages } of list) {
    const all = { ...stages };
    for (const [name, at] of Object.entries(page)) if (at !== null) all[`page:${name}`] = at;
    for (const [name, at] of Object.entries(all)) {
      if (!rows.has(name)) rows.set(name, []);
      rows.get(name).push(at - started);
    }
  }
  return [...rows]
    .filter(([, v]) => v.length === list.length)
    .map(([name, v]) => [name, median(v)])
    .sort((a, b) => a[1] - b[1]);
}

const paint = (which) => median(results[which].map((r) => r.page.paint - r.started));
const load = loadAverage();
console.log(`${runs} starts each, alternating; load average at the end ${load}`);
for (const which of kinds) {
  const values = results[which].map((r) => r.page.paint - r.started).sort((a, b) => a - b);
  console.log(
    `\n${which}: first contentful paint median ${paint(which).toFixed(0)} ms (${values.map((v) => v.toFixed(0)).join(', ')})`,
  );
  for (const [name, ms] of breakdown(results[which])) console.log(`  ${ms.toFixed(1).padStart(8)} ms  ${name}`);
  const fonts = results[which].map((r) => r.fonts);
  const families = JSON.stringify(fonts[fonts.length - 1].families);
  console.log(
    `  FcFontMatch until the first paint: web process median ${median(fonts.map((f) => f.web))}, ` +
      `program median ${median(fonts.map((f) => f.program))}; the last start's by family ${families}`,
  );
}
// The first view: the animation frame after React's first commit, which
// WebKit draws before its next task.
const view = (which) => median(results[which].map((r) => r.page['mark:first-frame'] - r.started));
for (const which of ['first', 'app', 'app-b'].filter((k) => kinds.includes(k) && kinds.includes('bare'))) {
  console.log(`\nratio ${which} / bare: ${(paint(which) / paint('bare')).toFixed(2)}`);
  console.log(`first view of ${which}: median ${view(which).toFixed(0)} ms, ${(view(which) / paint('bare')).toFixed(2)} x the bare window's paint`);
}
