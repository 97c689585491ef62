// Measures the week view of the real program under WebKitWebDriver with 500
// provider events in the shown week (the Google fake, connected from the
// page): layout and paint of the week (from the click on "Week" in the day
// view to the second animation frame after it, the first one painted with
// the new grid), and scrolling the grid: frame intervals of
// requestAnimationFrame while the grid scrolls 8 px a frame for 3 s.
//   xvfb-run -a -s "-screen 0 1440x900x24" node bench/calendar_week.mjs [switches=15]
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { callOk, firstRunGuideShown, inPage, startApp } from '../tests/e2e/harness.mjs';
import { serviceEnv, startFakeGoogle, startIcloudProxy, startRadicale } from '../tests/e2e/calendar-services.mjs';

const switches = Number(process.argv[2] ?? 15);
const EVENTS = 500;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const pad = (n) => String(n).padStart(2, '0');

const scratch = mkdtempSync(join(tmpdir(), 'zarp-bench-week-'));
const radicale = await startRadicale();
const google = await startFakeGoogle();
const icloud = await startIcloudProxy(radicale, scratch);
let app;
try {
  const now = new Date();
  const monday = Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), now.getUTCDate() - ((now.getUTCDay() + 6) % 7));
  for (let i = 0; i < EVENTS; i++) {
    // Spread over the seven days and the working hours, overlapping in clusters.
    const start = new Date(monday + (i % 7) * 86400000 + (7 * 60 + ((i * 37) % 660)) * 60000);
    const end = new Date(start.getTime() + (30 + (i % 4) * 15) * 60000);
    await google.insert('work', { summary: `Event ${pad(i)}`, start: { dateTime: start.toISOString() }, end: { dateTime: end.toISOString() } });
  }
  app = await startApp({ env: serviceEnv(icloud, google, join(scratch, 'cas.pem')) });
  const { driver, By, until } = app;
  await app.waitFor(() => firstRunGuideShown(app), { what: 'the first-run guide', timeoutMs: 90000 });
  await callOk(app, 'plugin:window|close', { label: 'onboarding' });
  await driver.manage().window().setRect({ x: 0, y: 0, width: 1440, height: 900 });
  await callOk(app, 'google_connect', {});
  await driver.navigate().refresh();
  await app.waitFor(async () => (await driver.findElements(By.css('[data-provider="google"]'))).length >= EVENTS, {
    what: `${EVENTS} events in the week`,
    timeoutMs: 120000,
  });

  const paints = [];
  for (let i = 0; i < switches; i++) {
    await driver.findElement(By.css('[data-testid="calendar-view-day"]')).click();
    await driver.wait(until.elementLocated(By.css('[data-testid="calendar"][data-view="day"]')), 20000);
    await new Promise((r) => setTimeout(r, 300));
    paints.push(
      await inPage(driver, (done) => {
        const button = document.querySelector('[data-testid="calendar-view-week"]');
        const t0 = performance.now();
        button.click();
        requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
      }),
    );
  }
  const shown = (await driver.findElements(By.css('[data-provider="google"]'))).length;

  const frames = await inPage(driver, (done) => {
    const scroller = document.querySelector('[data-testid="calendar-grid-scroller"]');
    scroller.scrollTop = 0;
    const intervals = [];
    let last = null;
    let direction = 8;
    const stopAt = performance.now() + 3000;
    const frame = (t) => {
      if (last !== null) intervals.push(t - last);
      last = t;
      if (scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1) direction = -8;
      if (scroller.scrollTop <= 0) direction = 8;
      scroller.scrollTop += direction;
      if (t < stopAt) requestAnimationFrame(frame);
      else done(intervals);
    };
    requestAnimationFrame(frame);
  });
  const frameMedian = median(frames);
  const slow = frames.filter((f) => f > 1000 / 50).length;
  console.log(
    JSON.stringify({
      events: shown,
      weekLayoutAndPaintMs: { median: median(paints), min: Math.min(...paints), max: Math.max(...paints), runs: paints.length },
      scroll: { frames: frames.length, medianFrameMs: frameMedian, fps: 1000 / frameMedian, framesOver20ms: slow },
    }),
  );
} finally {
  await app?.stop();
  await icloud.stop();
  await radicale.stop();
  await google.stop();
  rmSync(scratch, { recursive: true, force: true });
}
