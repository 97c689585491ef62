// The program's CPU time with usage tracking on against off: the program is
// started twice under Xvfb with a window manager (openbox) and an xmessage
// window in front, left alone for `minutes` minutes each, once with the
// tracker enabled and agreed to and once without (the pointer moves once a
// minute, so the user is present); /proc/<pid>/stat gives the
// program process's user and system time (the watcher is a thread of it),
// scaled to an hour.
//   xvfb-run -a -s "-screen 0 1440x900x24" node bench/usage_cpu.mjs [minutes=5]
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { callOk, closeFirstRunGuide, startApp } from '../tests/e2e/harness.mjs';

const minutes = Number(process.argv[2] ?? 5);
const tick = 1000 / 100; // ms per clock tick (USER_HZ)
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

function cpuMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) * tick;
}

const wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
const note = spawn('xmessage', ['-title', 'Front window', 'Front window'], { stdio: 'ignore' });
await pause(1500);

async function measure(tracking) {
  const app = await startApp({});
  try {
    await closeFirstRunGuide(app);
    await callOk(app, 'usage_configure', { config: { enabled: tracking, allowed: tracking, titles: tracking } });
    // The program's own window must not be in front: the xmessage window is.
    const id = execFileSync('xdotool', ['search', '--name', 'Front window']).toString().trim().split('\n')[0];
    execFileSync('xdotool', ['windowactivate', '--sync', id]);
    await pause(5000);
    const before = cpuMs(app.pid);
    // Input every minute over the front window, so that the user counts as present.
    for (let m = 0; m < minutes; m++) {
      execFileSync('xdotool', ['mousemove', String(100 + m), '100']);
      await pause(60_000);
    }
    const used = cpuMs(app.pid) - before;
    const status = await callOk(app, 'usage_status', {});
    return { perHourS: (used / 1000) * (60 / minutes), recording: status.recording, current: status.current };
  } finally {
    await app.stop();
  }
}

try {
  const off = await measure(false);
  const on = await measure(true);
  console.log(JSON.stringify({ minutes, off, on }, null, 2));
} finally {
  note.kill();
  wm.kill();
}
