// The real program starts with main below the island's band, and every tab
// of the island opens without one
// warning of the QML engine on its standard error (binding loops, bindings
// on properties that never tell of a change, errors in an expression): each
// names a view that lays itself out twice or shows a stale value. On the cat
// tab the header's buttons must not sit on its tabs; with
// ZARP_E2E_SCREENSHOTS the cat tab's header is photographed
// (island-cat-header.png).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp, closeFirstRunGuide, firstRunGuideShown } from './harness.mjs';
import { probeOf, clickControl, centre } from './island-agents-tab.mjs';

const home = mkdtempSync(join(tmpdir(), 'zarp-qml-warnings-'));
const probeFile = join(home, 'island-probe.json');
const probe = () => probeOf(probeFile);
const xdo = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' }).trim();
const tabs = ['agents', 'map', 'focus', 'journal', 'cat', 'coffee', 'menubar', 'calendar', 'git'];
let app;

// What the QML engine printed: lines naming a QML file and line, and the
// engine's own warnings.
const qmlWarnings = () => {
  const file = join(app.state, 'stderr');
  const text = existsSync(file) ? readFileSync(file, 'utf8') : '';
  return text
    .split('\n')
    .filter((line) => /\.qml:\d+|QQmlExpression|Binding loop|ReferenceError|TypeError/.test(line));
};

before(async () => {
  xdo('mousemove', 5, 1000);
  app = await startApp({ home, env: { ZARP_ISLAND_PROBE: probeFile, LANG: 'C.UTF-8', LANGUAGE: 'en' } });
  const { driver, By, until } = app;
  await driver.wait(until.elementLocated(By.css('[data-testid="day-blocks"][data-ready="true"]')), 30000);
});

after(async () => {
  await app?.stop();
  rmSync(home, { recursive: true, force: true });
});

const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

test("the first-run guide's summary keeps the language button off its buttons", async () => {
  const { driver, By, until } = app;
  const main = await driver.getWindowHandle();
  await app.waitFor(() => firstRunGuideShown(app), { what: 'the first-run guide to show', timeoutMs: 60000 });
  const guide = await app.waitFor(async () => (await driver.getAllWindowHandles()).find((h) => h !== main), {
    what: "the guide's window handle",
  });
  await driver.switchTo().window(guide);
  // The last step skipped: its summary.
  await (await driver.wait(until.elementLocated(By.css('[data-testid="guide-dot-system-audio"]')), 20000)).click();
  await (await driver.wait(until.elementLocated(By.xpath("//div[contains(@class,'pg-page')]//button[.='Skip']")), 20000)).click();
  await driver.wait(until.elementLocated(By.xpath("//div[contains(@class,'pg-buttons')]//button[.='Continue']")), 20000);
  const measure = () =>
    driver.executeScript(`
    const box = (e) => { const b = e.getBoundingClientRect(); return { x: b.x, y: b.y, width: b.width, height: b.height }; };
    return { language: box(document.querySelector('.pg-language')),
             buttons: [...document.querySelectorAll('.pg-buttons button')].map(box), height: innerHeight };`);
  // Once the page's fade-in has ended: the same places twice, 300 ms apart.
  let last = null;
  const boxes = await app.waitFor(
    async () => {
      const now = await measure();
      const settled = last && JSON.stringify(now) === JSON.stringify(last);
      last = now;
      return settled ? now : null;
    },
    { what: 'the summary to settle', stepMs: 300 },
  );
  for (const button of boxes.buttons) {
    assert.ok(boxes.language.y >= button.y + button.height + 8 || !overlap(boxes.language, button),
      `the language button ${JSON.stringify(boxes.language)} against ${JSON.stringify(button)}`);
    assert.ok(boxes.language.y >= button.y + button.height + 8, `no room between them: ${JSON.stringify(boxes)}`);
  }
  assert.ok(boxes.language.y + boxes.language.height <= boxes.height, 'the language button shows whole');
  await driver.switchTo().window(main);
  await closeFirstRunGuide(app);
});

test("main opens below the island's band, its menu bar clear of the island", async () => {
  const shown = await app.waitFor(() => probe()?.visible && probe(), { what: 'the island' });
  const ids = xdo('search', '--all', '--onlyvisible', '--name', '^Zarp Calendar$').split('\n').filter(Boolean);
  const frames = ids.map((id) => Object.fromEntries(
    xdo('getwindowgeometry', '--shell', id).split('\n').map((line) => line.split('=')).map(([k, v]) => [k, Number(v)]),
  ));
  const main = frames.find((f) => f.WIDTH >= 1000);
  assert.ok(main, JSON.stringify(frames));
  assert.ok(main.Y >= shown.body.y + shown.body.height, `main at ${JSON.stringify(main)}, the island ${JSON.stringify(shown.body)}`);
});

test('every tab opens without a QML warning, and the header keeps its buttons off the tabs', async () => {
  const shown = await app.waitFor(() => probe()?.visible && probe(), { what: 'the island' });
  for (const tab of tabs) {
    await app.waitFor(
      async () => {
        const now = probe();
        if (now?.open && tabName(now) === tab) return true;
        if (!now?.open) xdo('mousemove', ...centre(shown.body));
        else if (now.controls?.[`tab-${tab}`]) await clickControl(app, probeFile, `tab-${tab}`);
        return now?.open && now?.controls?.[`tab-${tab}`] && tabName(now) === tab;
      },
      { what: `the ${tab} tab`, timeoutMs: 30000, stepMs: 500 },
    );
    const controls = probe().controls;
    const buttons = ['header-sound', 'header-settings', 'header-talk', 'header-keep-awake']
      .map((name) => [name, controls[name]])
      .filter(([, place]) => place && place.width > 0);
    for (const other of tabs)
      for (const [name, place] of buttons)
        if (controls[`tab-${other}`])
          assert.ok(!overlap(controls[`tab-${other}`], place), `on the ${tab} tab, ${name} ${JSON.stringify(place)} sits on tab-${other} ${JSON.stringify(controls[`tab-${other}`])}`);
    if (tab === 'cat' && process.env.ZARP_E2E_SCREENSHOTS) {
      mkdirSync(process.env.ZARP_E2E_SCREENSHOTS, { recursive: true });
      const body = probe().body;
      execFileSync('import', ['-window', 'root', '-crop', `${Math.round(body.width)}x44+${Math.round(body.x)}+0`,
        '+repage', join(process.env.ZARP_E2E_SCREENSHOTS, 'island-cat-header.png')]);
    }
  }
  assert.deepEqual(qmlWarnings(), []);
});

// The tab the probe says is open, by name.
function tabName(state) {
  const index = { 4: 'agents', 0: 'map', 1: 'focus', 2: 'journal', 3: 'cat', 5: 'coffee', 6: 'menubar', 7: 'calendar', 8: 'git' };
  return index[state.tab];
}
