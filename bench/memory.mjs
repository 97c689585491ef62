// Idle memory of the running program and its WebKit processes (proportional
// set size, /proc/<pid>/smaps), as a new user meets it (`main` and the
// first-run guide's window), with `main` alone, and for the bare GTK +
// WebKitGTK window (bench/bare_webview) as the floor. Each process's mappings
// are grouped so that the largest parts have names.
//   xvfb-run -a node bench/memory.mjs [runs=3] [settle seconds=10] [kinds=bare,first,app] (also island-off)
// ZARP_MEMORY_FILES=N also lists each process's N largest mapped files.
import { readFileSync, readdirSync, rmSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  appPath,
  barePath,
  homeAfterGuide,
  loadAverage,
  median,
  needsReturningHome,
  requireBuilt,
  startKind,
} from './app_starts.mjs';
import { firstRunGuideShown } from '../tests/e2e/harness.mjs';

requireBuilt(barePath, appPath);
const runs = Number(process.argv[2] ?? 3);
const settleMs = Number(process.argv[3] ?? 10) * 1000;
const kinds = (process.argv[4] ?? 'bare,first,app').split(',');

function children(pid) {
  const out = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) out.push(Number(entry), ...children(Number(entry)));
    } catch {
      // the process ended meanwhile
    }
  }
  return out;
}

// What a mapping is, by its name in smaps.
function groupOf(name) {
  if (name === '') return 'anonymous';
  if (name === '[heap]') return 'heap';
  if (name.startsWith('[stack')) return 'stacks';
  if (name.startsWith('/memfd:') || name.startsWith('/dev/shm') || name.startsWith('/SYSV')) return 'shared memory';
  if (/swrast|gallium|libGL|libEGL|llvm/i.test(name)) return 'GL libraries';
  if (/webkit|javascriptcore/i.test(name)) return 'WebKit libraries';
  if (/libQt6|libicu/i.test(name)) return 'Qt and ICU libraries';
  if (name.includes('.so')) return 'other libraries';
  if (name.startsWith('/')) return 'files';
  return name;
}

// Proportional set size of one process in kB, in all and by group, and its
// private pages (unique set size), which other programs on the machine do not
// change (a library's pages count less in PSS the more processes map them).
function pss(pid) {
  const groups = {};
  const files = {};
  let name = '';
  let total = 0;
  let unique = 0;
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const mapping = line.match(/^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/);
    if (mapping) {
      name = mapping[1].trim();
      continue;
    }
    const own = line.match(/^Private_(?:Clean|Dirty):\s+(\d+) kB/);
    if (own) unique += Number(own[1]);
    const value = line.match(/^Pss:\s+(\d+) kB/);
    if (value) {
      const kb = Number(value[1]);
      total += kb;
      const group = groupOf(name);
      groups[group] = (groups[group] ?? 0) + kb;
      if (name.startsWith('/')) files[name] = (files[name] ?? 0) + kb;
    }
  }
  return { total, unique, groups, files };
}

const processName = (pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim();

async function measure(kind, home) {
  const app = await startKind(kind, { home });
  try {
    const { driver, By, until } = app;
    if (kind !== 'bare') await driver.wait(until.elementLocated(By.id('app-root')), 20000);
    if (kind === 'first')
      await app.waitFor(() => firstRunGuideShown(app), { timeoutMs: 120000, what: 'the first-run guide to show' });
    await sleep(settleMs);
    // Web processes in the order WebKit started them: the first serves `main`.
    const processes = [app.pid, ...children(app.pid)].map((pid) => ({ pid, name: processName(pid), ...pss(pid) }));
    return processes;
  } finally {
    await app.stop();
  }
}

const home = needsReturningHome(kinds) ? await homeAfterGuide() : undefined;
const results = Object.fromEntries(kinds.map((k) => [k, []]));
for (let run = 0; run < runs; run++) for (const kind of kinds) results[kind].push(await measure(kind, home));
if (home) rmSync(home, { recursive: true, force: true });

const mb = (kb) => (kb / 1024).toFixed(1);
console.log(
  `${runs} starts each, ${settleMs / 1000} s after the page showed; load average at the end ${loadAverage()}`,
);
for (const kind of kinds) {
  const totals = results[kind].map((list) => list.reduce((sum, p) => sum + p.total, 0));
  const uniques = results[kind].map((list) => list.reduce((sum, p) => sum + p.unique, 0));
  console.log(
    `\n${kind}: PSS ${mb(median(totals))} MB (median; ${totals.map(mb).join(', ')}), ` +
      `private ${mb(median(uniques))} MB (${uniques.map(mb).join(', ')})`,
  );
  // Processes by position (the program first, then WebKit's in start order); groups from the median run.
  const middle = results[kind][totals.indexOf([...totals].sort((a, b) => a - b)[Math.floor(totals.length / 2)])];
  for (const p of middle) {
    const parts = Object.entries(p.groups)
      .sort((a, b) => b[1] - a[1])
      .filter(([, kb]) => kb >= 1024)
      .map(([g, kb]) => `${g} ${mb(kb)}`)
      .join(', ');
    console.log(
      `  ${p.name.padEnd(16)} ${mb(p.total).padStart(6)} MB, private ${mb(p.unique).padStart(6)} MB  (${parts})`,
    );
    if (process.env.ZARP_MEMORY_FILES) {
      const largest = Object.entries(p.files)
        .sort((a, b) => b[1] - a[1])
        .slice(0, Number(process.env.ZARP_MEMORY_FILES));
      for (const [file, kb] of largest) console.log(`      ${mb(kb).padStart(6)} MB  ${file}`);
    }
  }
}
