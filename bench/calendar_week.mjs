// Measures the week view of the real program under WebKitWebDriver with 500
// provider events in the shown week (the Google fake, connected from the
// page): layout and paint of the week (from the click on "Week" in the day
// view to the second animation frame after it, the first one painted with
// the new grid), and scrolling the grid: frame intervals of
// requestAnimationFrame while the grid scrolls 8 px a frame for 3 s, in turns
// with the same DOM copied without React (no handlers, no effects), and at the
// end, as the floor, a bare page: a scroller of the grid's size and place
// holding one plain div at each card's box, scrolled the same way.
// Also counted: the page's elements, the DOM mutations during the scroll (a
// render of React on scrolling would show here) and the time our frame
// callback itself takes.
//   xvfb-run -a -s "-screen 0 1440x900x24" node bench/calendar_week.mjs [switches=15] [rounds=3]
// ZARP_APP picks the program; WEBKIT_FORCE_COMPOSITING_MODE=1 (with
// WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 for CPU painting) composites without a GPU.
import { mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { appPath, callOk, firstRunGuideShown, inPage, startApp } from '../tests/e2e/harness.mjs';
import { serviceEnv, startFakeGoogle, startIcloudProxy, startRadicale } from '../tests/e2e/calendar-services.mjs';

const switches = Number(process.argv[2] ?? 15);
const rounds = Number(process.argv[3] ?? 3);
const EVENTS = 500;
const quantile = (values, q) =>
  [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * q))];
const median = (values) => quantile(values, 0.5);
const load = () => loadavg().map((l) => Number(l.toFixed(1)));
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

  // Scrolls the element of `selector` 8 px a frame for 3 s, up and down;
  // gives the frame intervals, the DOM mutations seen meanwhile and the
  // longest time spent in the frame callback.
  const scrollFrames = (selector) =>
    inPage(
      driver,
      (done, selector) => {
        const scroller = document.querySelector(selector);
        scroller.scrollTop = 0;
        let mutations = 0;
        const observer = new MutationObserver((records) => (mutations += records.length));
        observer.observe(document.body, {
          subtree: true,
          childList: true,
          attributes: true,
          characterData: true,
        });
        const intervals = [];
        let callbackMs = 0;
        let last = null;
        let direction = 8;
        const stopAt = performance.now() + 3000;
        const frame = (t) => {
          const begun = performance.now();
          if (last !== null) intervals.push(t - last);
          last = t;
          if (scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1) direction = -8;
          if (scroller.scrollTop <= 0) direction = 8;
          scroller.scrollTop += direction;
          callbackMs = Math.max(callbackMs, performance.now() - begun);
          if (t < stopAt) requestAnimationFrame(frame);
          else {
            observer.disconnect();
            done({ intervals, mutations, callbackMs });
          }
        };
        // A moment first, for the page to settle after the switch.
        setTimeout(() => requestAnimationFrame(frame), 300);
      },
      selector,
    );

  const counts = await driver.executeScript(`
    const scroller = document.querySelector('[data-testid="calendar-grid-scroller"]');
    return { elements: document.getElementsByTagName('*').length, gridElements: scroller.getElementsByTagName('*').length,
             cards: scroller.querySelectorAll('.calendar-card').length,
             scroller: [scroller.clientWidth, scroller.clientHeight, scroller.scrollHeight] };`);

  // The same DOM without React: a deep copy of the grid in its place.
  await driver.executeScript(`
    const grid = document.querySelector('[data-testid="calendar-time-grid"]');
    const copy = grid.cloneNode(true);
    copy.id = 'bench-static-copy';
    copy.style.display = 'none';
    grid.after(copy);`);
  const show = (which) =>
    driver.executeScript(
      `const copy = document.getElementById('bench-static-copy');
       copy.previousElementSibling.style.display = arguments[0] === 'copy' ? 'none' : '';
       copy.style.display = arguments[0] === 'copy' ? '' : 'none';`,
      which,
    );
  const runs = { grid: [], copy: [], floor: [] };
  const note = {
    grid: { mutations: 0, callbackMs: 0 },
    copy: { mutations: 0, callbackMs: 0 },
    floor: { mutations: 0, callbackMs: 0 },
  };
  const take = (which, result) => {
    runs[which].push(...result.intervals);
    note[which].mutations += result.mutations;
    note[which].callbackMs = Math.max(note[which].callbackMs, result.callbackMs);
  };
  for (let round = 0; round < rounds; round++) {
    for (const which of ['grid', 'copy']) {
      await show(which);
      const selector =
        which === 'copy'
          ? '#bench-static-copy [data-testid="calendar-grid-scroller"]'
          : '[data-testid="calendar-time-grid"]:not(#bench-static-copy) [data-testid="calendar-grid-scroller"]';
      take(which, await scrollFrames(selector));
    }
  }
  await show('grid');

  // The floor: the page replaced by a bare scroller with a plain div at each card's box.
  await driver.executeScript(`
    const scroller = document.querySelector('[data-testid="calendar-grid-scroller"]');
    const rect = scroller.getBoundingClientRect();
    const content = scroller.firstElementChild.getBoundingClientRect();
    const boxes = [...scroller.querySelectorAll('.calendar-card')].map((card) => {
      const box = card.getBoundingClientRect();
      return [box.left - content.left, box.top - content.top, box.width, box.height];
    });
    const floor = document.createElement('div');
    floor.id = 'bench-floor';
    floor.style.cssText = 'position:absolute;overflow-y:scroll;left:' + rect.left + 'px;top:' + rect.top + 'px;width:' + rect.width + 'px;height:' + rect.height + 'px';
    const body = document.createElement('div');
    body.style.cssText = 'position:relative;height:' + scroller.scrollHeight + 'px';
    for (const [left, top, width, height] of boxes) {
      const div = document.createElement('div');
      div.style.cssText = 'position:absolute;background:#dde6f8;left:' + left + 'px;top:' + top + 'px;width:' + width + 'px;height:' + height + 'px';
      body.appendChild(div);
    }
    floor.appendChild(body);
    document.documentElement.replaceChildren(document.createElement('head'), document.createElement('body'));
    document.body.style.margin = '0';
    document.body.appendChild(floor);`);
  for (let round = 0; round < rounds; round++) take('floor', await scrollFrames('#bench-floor'));

  const summary = (frames) => ({
    frames: frames.length,
    medianFrameMs: median(frames),
    p95FrameMs: quantile(frames, 0.95),
    fps: Number((1000 / median(frames)).toFixed(1)),
    framesOver20ms: frames.filter((f) => f > 20).length,
  });
  console.log(
    JSON.stringify({
      program: appPath,
      compositing: process.env.WEBKIT_FORCE_COMPOSITING_MODE
        ? `forced${process.env.WEBKIT_SKIA_ENABLE_CPU_RENDERING ? ', CPU painting' : ''}`
        : 'default',
      load: load(),
      events: shown,
      counts,
      weekLayoutAndPaintMs: {
        median: median(paints),
        min: Math.min(...paints),
        max: Math.max(...paints),
        runs: paints.length,
      },
      scroll: Object.fromEntries(Object.keys(runs).map((k) => [k, { ...summary(runs[k]), ...note[k] }])),
    }),
  );
} finally {
  await app?.stop();
  await icloud.stop();
  await radicale.stop();
  await google.stop();
  rmSync(scratch, { recursive: true, force: true });
}
