// The tray panel, native against the web page, one run each under X11 with
// a tray host (trayer): from the click on the status item to the first
// painted frame of the panel, and the proportional memory (PSS) of the
// program with every process it started (WebKit's web and network
// processes among them) while the panel shows.
//   Native: the first frame is the panel's state probe written after its
//   first swapped frame (polled every 2 ms). Web page (ZARP_NATIVE_ISLAND=off):
//   the page's first paint (performance's "first-paint" entry) in the new
//   window "tray".
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/tray_panel.mjs
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp, closeFirstRunGuide } from '../tests/e2e/harness.mjs';

const xdo = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function statusIcon() {
  const host = xdo('search', '--onlyvisible', '--class', 'trayer').split('\n')[0];
  return execFileSync('xwininfo', ['-tree', '-id', host], { encoding: 'utf8' }).match(/(0x[0-9a-f]+) "zarp-calendar"/)?.[1];
}

// PSS of the process and all its descendants, in MiB.
function pssTree(root) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // ended meanwhile
    }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++) for (const [pid, ppid] of parents) if (ppid === tree[i]) tree.push(pid);
  let kib = 0;
  const names = [];
  for (const pid of tree) {
    try {
      kib += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]);
      names.push(readFileSync(`/proc/${pid}/comm`, 'utf8').trim());
    } catch {
      // ended meanwhile
    }
  }
  return { mib: kib / 1024, names };
}

async function waitForIcon(app) {
  return app.waitFor(() => {
    try {
      return statusIcon();
    } catch {
      return undefined;
    }
  }, { what: 'the status item' });
}

async function settle(app) {
  const { driver, By, until } = app;
  await driver.wait(until.elementLocated(By.css('[data-testid="day-blocks"][data-ready="true"]')), 30000);
  await closeFirstRunGuide(app);
  await sleep(3000); // the start's own work over
}

const trayHost = spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'request', '--height', '32'], {
  stdio: 'ignore',
});
const results = {};
const probeDir = mkdtempSync(join(tmpdir(), 'zarp-bench-tray-'));
try {
  // Native panel.
  const probeFile = join(probeDir, 'tray.json');
  let app = await startApp({ env: { ZARP_TRAY_PROBE: probeFile, LANG: 'C.UTF-8' } });
  try {
    await settle(app);
    const icon = await waitForIcon(app);
    const read = () => {
      try {
        return existsSync(probeFile) ? JSON.parse(readFileSync(probeFile, 'utf8')) : undefined;
      } catch {
        return undefined; // replaced while read
      }
    };
    const visible = () => read()?.visible === true;
    // Click to the show, and the show to its first swapped frame.
    const openOnce = async (button) => {
      const clickedAt = Date.now();
      const before = read()?.firstFrameAtMs ?? 0;
      xdo('click', '--window', icon, String(button));
      const shown = await app.waitFor(() => (read()?.firstFrameAtMs ?? 0) > before && read(), {
        what: 'the panel\'s first frame',
        stepMs: 2,
      });
      return { clickToShowMs: shown.shownAtMs - clickedAt, clickToFrameMs: shown.firstFrameAtMs - clickedAt };
    };
    results.nativePssBefore = pssTree(app.pid);
    results.nativeFirst = await openOnce(1);
    await sleep(1000);
    results.nativePss = pssTree(app.pid);
    xdo('key', 'Escape');
    await app.waitFor(() => !visible(), { what: 'the panel to hide' });
    await sleep(500);
    results.nativeAgain = await openOnce(3);
  } finally {
    await app.stop();
  }

  // Web tray page.
  app = await startApp({ env: { ZARP_NATIVE_ISLAND: 'off', LANG: 'C.UTF-8' } });
  try {
    await settle(app);
    const icon = await waitForIcon(app);
    const { driver, By, until } = app;
    const main = await driver.getWindowHandle();
    results.webPssBefore = pssTree(app.pid);
    const clickedAt = Date.now();
    xdo('click', '--window', icon, '1');
    const trayWindow = await app.waitFor(
      async () => (await driver.getAllWindowHandles()).find((handle) => handle !== main),
      { what: 'the tray window' },
    );
    await driver.switchTo().window(trayWindow);
    await driver.wait(until.elementLocated(By.css('[data-testid="tray-capture"]')), 20000);
    const paintedAt = await app.waitFor(
      () =>
        driver.executeScript(() => {
          const paint = performance.getEntriesByName('first-paint')[0] ?? performance.getEntriesByName('first-contentful-paint')[0];
          return paint ? performance.timeOrigin + paint.startTime : null;
        }),
      { what: 'the page to paint' },
    );
    results.webFirstMs = paintedAt - clickedAt;
    await sleep(1000);
    results.webPss = pssTree(app.pid);
    await driver.switchTo().window(main);
  } finally {
    await app.stop();
  }
} finally {
  trayHost.kill();
  rmSync(probeDir, { recursive: true, force: true });
}
console.log(JSON.stringify({ ...results, load: loadavg().map((l) => Number(l.toFixed(1))) }, null, 1));
