// The plugin host of the real program (development features switched on by
// the test-only variable of a ci build), each figure beside its peer in one
// run, measured in turns so that the machine's load falls on both alike:
// - the round trip of `zarpPlugin.ping()` (the page's script message handler,
//   the bridge on the blocking pool and back) against a trivial command from
//   `main` (`plugin:app|version` over the ipc scheme); both timed in the page
//   in batches of 20 (WebKit rounds performance.now()), 100 calls a turn, since
//   the bridge admits 256 requests a second;
// - `plugin_dev_start` from `main` until the runtime is "running" (window,
//   policy, page, bootstrap, "runtime.ready" with its process checks; the
//   host looks every 100 ms) against a bare WebKitGTK view with a web context
//   of its own loading a static page (build/bench/bare_webview --views);
// - an idle plugin's web process against the bare program's view at
//   about:blank, 10 s after each opened: RssAnon + RssShmem (what the
//   watchdog limits) and PSS;
// - the program's own CPU time (utime + stime of the core's process) over
//   15 s with four idle plugins against none, twice each.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/plugin_host.mjs [turns=10]
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { callOk, inPage } from '../tests/e2e/harness.mjs';
import { appPath, barePath, homeAfterGuide, loadAverage, median, requireBuilt, startKind } from './app_starts.mjs';

requireBuilt(appPath, barePath);
const turns = Number(process.argv[2] ?? 10);
const callsPerTurn = 100;
const epoch = 1;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const fixed = (x, digits = 2) => x.toFixed(digits);

// A plugin whose command "run" times 100 pings in batches of 20 after 20
// untimed ones and logs the per-call times of its batches.
const pingPlugin = {
  manifest: {
    id: 'dev.bench',
    version: '0.0.0-dev',
    apiVersion: 2,
    runtime: { kind: 'webview', entry: 'main.js' },
    permissions: [],
    commands: ['run'],
  },
  files: {
    'main.js': `zarpPlugin.onCommand(async () => {
  for (let i = 0; i < 20; i++) await zarpPlugin.ping();
  const out = [];
  for (let b = 0; b < ${callsPerTurn / 20}; b++) {
    const t = performance.now();
    for (let i = 0; i < 20; i++) await zarpPlugin.ping();
    out.push(((performance.now() - t) / 20).toFixed(3));
  }
  await zarpPlugin.log("times " + out.join(" "));
});`,
  },
};
const idlePlugin = {
  manifest: { ...pingPlugin.manifest, id: 'dev.idle', commands: [] },
  files: { 'main.js': 'setInterval(() => {}, 1000);' },
};

// In the page of main: `n` calls of the trivial command in batches of 20
// after 20 untimed ones, as the front end's client sends them.
function timeTrivialCommand(done, n) {
  const key = window.__ZARP_INTERNALS__.invokeKey;
  const call = async () => {
    const r = await fetch(`ipc://localhost/${encodeURIComponent('plugin:app|version')}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'Zarp-Invoke-Key': key },
      body: '{}',
    });
    await r.json();
  };
  (async () => {
    for (let i = 0; i < 20; i++) await call();
    const out = [];
    for (let b = 0; b < n / 20; b++) {
      const t = performance.now();
      for (let i = 0; i < 20; i++) await call();
      out.push((performance.now() - t) / 20);
    }
    done(out);
  })().catch((e) => done(String(e)));
}

// The bare peer: answers one line per request.
function startBarePeer() {
  const child = spawn(barePath, ['--views'], {
    stdio: ['pipe', 'pipe', 'ignore'],
    env: { ...process.env, NO_AT_BRIDGE: '1' },
  });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  lines.on('line', (line) => waiting.shift()?.(line));
  return {
    ask(command) {
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`the bare peer did not answer "${command}"`)), 30000);
        waiting.push((line) => {
          clearTimeout(timer);
          resolve(line);
        });
        child.stdin.write(`${command}\n`);
      });
    },
    stop() {
      child.stdin.end();
      child.kill();
    },
  };
}

function memoryOf(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(status)?.[1] ?? NaN);
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const pss = Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? NaN);
  return { limited: (kb('RssAnon') + kb('RssShmem')) / 1024, pss: pss / 1024 };
}

function cpuSeconds(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100; // utime, stime in clock ticks (100 Hz)
}

async function sessionView(app, id) {
  const views = await callOk(app, 'plugin_dev_status');
  return views.find((v) => v.info.id === id);
}

async function startPlugin(app, pkg) {
  const t = performance.now();
  const started = await callOk(app, 'plugin_dev_start', { package: pkg, grants: [], workspaceEpoch: epoch });
  return { id: started.id ?? started, ms: performance.now() - t };
}

const home = await homeAfterGuide();
const app = await startKind('app', {
  home,
  env: { ZARP_TEST_ONLY_PLUGIN_DEV_FEATURES: '1' },
});
const bare = startBarePeer();
const loadAtStart = loadAverage();
const figures = { bridge: [], command: [], open: [], bareOpen: [] };
try {
  const { driver, By, until } = app;
  await driver.wait(until.elementLocated(By.id('app-root')), 60000);

  // Round trips, in turns.
  const ping = await startPlugin(app, pingPlugin);
  for (let turn = 0; turn < turns; turn++) {
    const command = await inPage(driver, timeTrivialCommand, callsPerTurn);
    if (!Array.isArray(command)) throw new Error(`trivial command: ${command}`);
    figures.command.push(...command);
    const before = (await sessionView(app, ping.id)).logs.length;
    await callOk(app, 'plugin_dev_command', { id: ping.id, command: 'run', workspaceEpoch: epoch });
    const logs = await app.waitFor(async () => {
      const view = await sessionView(app, ping.id);
      if (view.lifecycle !== 'running') throw new Error(`the ping plugin is ${view.lifecycle}: ${view.failure}`);
      return view.logs.length > before && view.logs;
    });
    figures.bridge.push(...logs[logs.length - 1].split(' ').slice(1).map(Number));
    await sleep(1000); // the bridge's rate window
  }
  await callOk(app, 'plugin_dev_close', { id: ping.id });

  // Open to running, in turns.
  console.error('open to running');
  for (let turn = 0; turn < turns; turn++) {
    const opened = await startPlugin(app, idlePlugin);
    figures.open.push(opened.ms);
    await callOk(app, 'plugin_dev_close', { id: opened.id });
    figures.bareOpen.push(Number((await bare.ask('open')).split(' ')[1]));
  }

  // Idle memory, 10 s after each opened.
  console.error('idle memory');
  const idle = await startPlugin(app, idlePlugin);
  const blankPid = Number((await bare.ask('blank')).split(' ')[1]);
  await sleep(10000);
  const pluginPid = (await sessionView(app, idle.id)).usage.pid;
  const memory = { plugin: memoryOf(pluginPid), blank: memoryOf(blankPid) };
  await callOk(app, 'plugin_dev_close', { id: idle.id });

  // The core's CPU: none, four, none, four; 15 s each after 5 s to settle.
  console.error('core CPU');
  const cpu = { none: [], four: [] };
  for (let round = 0; round < 2; round++) {
    for (const kind of ['none', 'four']) {
      const ids = [];
      if (kind === 'four') for (let i = 0; i < 4; i++) ids.push((await startPlugin(app, idlePlugin)).id);
      await sleep(5000);
      const from = cpuSeconds(app.pid);
      const t = performance.now();
      await sleep(15000);
      cpu[kind].push(((cpuSeconds(app.pid) - from) / ((performance.now() - t) / 1000)) * 100);
      for (const id of ids) {
        const view = await sessionView(app, id);
        if (view.lifecycle !== 'running') throw new Error(`an idle plugin is ${view.lifecycle}: ${view.failure}`);
        await callOk(app, 'plugin_dev_close', { id });
      }
    }
  }

  const row = (what, values, unit, digits = 2) =>
    `| ${what} | ${fixed(median(values), digits)} ${unit} | ${fixed(quantile(values, 0.99), digits)} ${unit} |`;
  console.log(`load at start ${loadAtStart}, at end ${loadAverage()}; ${turns} turns`);
  console.log('| what | median | p99 |');
  console.log('|---|---|---|');
  console.log(row('`zarpPlugin.ping()` round trip (plugin_bridge)', figures.bridge, 'ms', 3));
  console.log(row('`plugin:app\\|version` from main', figures.command, 'ms', 3));
  console.log(`| ratio bridge / command (medians) | ${fixed(median(figures.bridge) / median(figures.command))} | |`);
  console.log(row('`plugin_dev_start` to "running"', figures.open, 'ms', 0));
  console.log(row('bare view with its own context, static page loaded', figures.bareOpen, 'ms', 0));
  console.log(`| ratio open / bare (medians) | ${fixed(median(figures.open) / median(figures.bareOpen))} | |`);
  console.log(
    `| idle plugin web process: RssAnon+RssShmem / PSS | ${fixed(memory.plugin.limited, 1)} MiB / ${fixed(memory.plugin.pss, 1)} MiB | |`,
  );
  console.log(
    `| about:blank view's web process: RssAnon+RssShmem / PSS | ${fixed(memory.blank.limited, 1)} MiB / ${fixed(memory.blank.pss, 1)} MiB | |`,
  );
  console.log(
    `| ratio plugin / about:blank (RssAnon+RssShmem; PSS) | ${fixed(memory.plugin.limited / memory.blank.limited)}; ${fixed(memory.plugin.pss / memory.blank.pss)} | |`,
  );
  console.log(`| core CPU, no plugin (two rounds) | ${cpu.none.map((x) => fixed(x)).join(', ')} % of a core | |`);
  console.log(
    `| core CPU, four idle plugins (two rounds) | ${cpu.four.map((x) => fixed(x)).join(', ')} % of a core | |`,
  );
  console.log(`| ratio four / none (medians) | ${fixed(median(cpu.four) / median(cpu.none))} | |`);
} finally {
  bare.stop();
  await app.stop();
}
