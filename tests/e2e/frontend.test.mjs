// The front end's window services in the real program: the first-run guide
// opens as its own window centred on `main` and reports its closing once, and
// the zoom keys zoom the page and keep the level across a restart.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Key } from 'selenium-webdriver';
import { startApp, inPage, callOk, firstRunGuideShown, listenInPage } from './harness.mjs';

// One home for both starts, so that the second finds what the first stored.
const home = mkdtempSync(join(tmpdir(), 'zarp-e2e-window-home-'));
let app;

after(async () => {
  await app?.stop();
  rmSync(home, { recursive: true, force: true });
});

async function pageReady() {
  const { driver, By, until } = app;
  await driver.wait(until.elementLocated(By.id('app-root')), 20000);
}

const zoomState = (driver) =>
  driver.executeScript(`return {
    stored: localStorage.getItem('zarp:page-zoom'),
    variable: document.documentElement.style.getPropertyValue('--page-zoom'),
    width: window.innerWidth,
  }`);

async function pressWithControl(key) {
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform();
}

async function quit() {
  process.kill(app.pid, 'SIGTERM');
  await app.waitFor(() => app.exitStatus() !== null, { what: 'the program to exit' });
  await app.stop();
  app = undefined;
}

test('the first-run guide opens centred on main and reports its closing once', async () => {
  app = await startApp({ home });
  await pageReady();
  // A listener id far above the front end's own, which count from 1.
  assert.equal(await inPage(app.driver, listenInPage, 'onboarding:closed', 'main', 9150), 'resolve');

  // The page shows its window once it has reported ready.
  await app.waitFor(() => firstRunGuideShown(app), { what: 'the onboarding window to show' });

  const main = {
    position: await callOk(app, 'plugin:window|outer_position', { label: 'main' }),
    size: await callOk(app, 'plugin:window|outer_size', { label: 'main' }),
    scale: await callOk(app, 'plugin:window|scale_factor', { label: 'main' }),
  };
  const expected = {
    x: Math.round(main.position.x / main.scale + (main.size.width / main.scale - 600) / 2),
    y: Math.round(main.position.y / main.scale + (main.size.height / main.scale - 640) / 2),
  };
  const position = await callOk(app, 'plugin:window|outer_position', { label: 'onboarding' });
  const scale = await callOk(app, 'plugin:window|scale_factor', { label: 'onboarding' });
  assert.deepEqual({ x: position.x / scale, y: position.y / scale }, expected);
  // The page gets the 600 × 640 points; the window may add a menu bar.
  const size = await callOk(app, 'plugin:window|inner_size', { label: 'onboarding' });
  assert.deepEqual({ width: size.width / scale, height: size.height / scale }, { width: 600, height: 640 });

  // The user closes the guide's window.
  await callOk(app, 'plugin:window|close', { label: 'onboarding' });
  await app.waitFor(async () => !(await callOk(app, 'plugin:window|get_all_windows')).includes('onboarding'), {
    what: 'the onboarding window to go',
  });
  // The report reaches main's page in its own time; then time for a second
  // delivery, were there one.
  await app.waitFor(
    async () => (await app.driver.executeScript("return window.__heard['onboarding:closed'].length")) > 0,
    { what: 'the closing to be reported to main' },
  );
  await new Promise((r) => setTimeout(r, 1000));
  const closed = await app.driver.executeScript("return window.__heard['onboarding:closed']");
  assert.deepEqual(closed, [false]);
  const guide = await app.driver.executeScript(
    "return JSON.parse(localStorage.getItem('zarp-calendar.permission-guide'))",
  );
  assert.equal(guide.status, 'skipped');
  assert.equal(guide.version, 2);
});

test('the zoom keys zoom the page and the level stays across a restart', async () => {
  app ??= await startApp({ home });
  await pageReady();
  const before = await zoomState(app.driver);
  assert.equal(before.stored, null);

  await pressWithControl('=');
  await app.waitFor(async () => (await zoomState(app.driver)).stored === '1.1', { what: 'zoom level 1.1' });
  await pressWithControl('=');
  await pressWithControl('=');
  await pressWithControl('-');
  // The level is stored and set on the page at once; the web view itself is
  // zoomed by the shell a round trip later, and then the page sees a
  // narrower viewport.
  const zoomedView = (state) => Math.abs(state.width - before.width / 1.25) <= 2;
  const zoomed = await app.waitFor(
    async () => {
      const state = await zoomState(app.driver);
      return state.stored === '1.25' && zoomedView(state) && state;
    },
    { what: 'zoom level 1.25 and the web view zoomed' },
  );
  assert.equal(zoomed.variable, '1.25');

  // Local storage reaches the disk in the background; give it a moment.
  await new Promise((r) => setTimeout(r, 1500));
  await quit();

  app = await startApp({ home });
  await pageReady();
  const restored = await app.waitFor(
    async () => {
      const state = await zoomState(app.driver);
      return state.variable === '1.25' && zoomedView(state) && state;
    },
    { what: 'the stored zoom level after the restart, the web view zoomed' },
  );
  assert.equal(restored.stored, '1.25');

  await pressWithControl('0');
  await app.waitFor(async () => (await zoomState(app.driver)).stored === '1', { what: 'zoom level 1' });
});
