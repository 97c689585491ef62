// Where an invoke's time goes: CPU time per call of each process (the
// program, its web process, its network process; /proc/<pid>/stat) over
// `calls` calls of `plugin:app|version`, in zarp-calendar and, as the floor,
// in the bare window's ipc scheme that answers at once. The rest of the wall
// time is waiting: the hops between the processes.
//   xvfb-run -a node bench/ipc_cpu.mjs [calls=2000]
import { readFileSync, readdirSync } from 'node:fs';
import { inPage } from '../tests/e2e/harness.mjs';
import { appPath, barePath, loadAverage, requireBuilt, startKind } from './app_starts.mjs';

requireBuilt(appPath, barePath);
const calls = Number(process.argv[2] ?? 2000);
const tick = 1000 / 100; // ms per clock tick (USER_HZ)

function cpuMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) * tick; // utime + stime
}

function children(pid) {
  return readdirSync('/proc')
    .filter((e) => /^\d+$/.test(e))
    .filter((e) => {
      try {
        const stat = readFileSync(`/proc/${e}/stat`, 'utf8');
        return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid;
      } catch {
        return false;
      }
    })
    .map(Number);
}

function loop(done, n) {
  const key = window.__ZARP_INTERNALS__?.invokeKey ?? 'bare';
  (async () => {
    const t = performance.now();
    for (let i = 0; i < n; i++) {
      const r = await fetch(`ipc://localhost/${encodeURIComponent('plugin:app|version')}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'Zarp-Invoke-Key': key },
        body: '{}',
      });
      await r.json();
    }
    done(performance.now() - t);
  })().catch((e) => done(String(e)));
}

for (const kind of ['app', 'bare']) {
  const app = await startKind(kind === 'app' ? 'first' : 'bare');
  try {
    if (kind === 'app') await app.driver.wait(app.until.elementLocated(app.By.id('app-root')), 20000);
    await inPage(app.driver, loop, 200); // warm-up
    const pids = [app.pid, ...children(app.pid)];
    const names = pids.map((p) => readFileSync(`/proc/${p}/comm`, 'utf8').trim());
    const before = pids.map(cpuMs);
    const wall = await inPage(app.driver, loop, calls);
    const after = pids.map(cpuMs);
    console.log(`${kind}: ${(wall / calls).toFixed(3)} ms wall per call; CPU per call:`);
    pids.forEach((p, i) => console.log(`  ${names[i].padEnd(16)} ${((after[i] - before[i]) / calls).toFixed(3)} ms`));
  } finally {
    await app.stop();
  }
}
console.log(`load average at the end ${loadAverage()}`);
