// The real program as a new user in China finds it: a Chinese locale, a
// window manager (openbox), no input method (no GTK_IM_MODULE, no XIM
// server) and painting without a GPU, as under Xvfb or in a virtual machine.
// What `main` shows is read from the X server (ImageMagick's import), not
// from WebDriver, whose screenshots the page renders for itself and which
// looked right while the window did not repaint. Clicks and keys are real X
// events (xdotool's XTest), through GTK's input method as a person's are.
// - A text field focused and typed into shows what was typed.
// - A dialog's dimming covers the header band (title and navigation under
//   the window buttons) and leaves it with the dialog.
// - Minimised and restored, `main` shows its header and page again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp, closeFirstRunGuide } from './harness.mjs';

// The machine may have no zh_CN locale installed: one is made for the suite
// alone from the locales package's sources (glibc reads LOCPATH before its
// own locale archive), which needs no root.
const locales = mkdtempSync(join(tmpdir(), 'zarp-e2e-locales-'));
execFileSync('localedef', ['-i', 'zh_CN', '-f', 'UTF-8', join(locales, 'zh_CN.UTF-8')]);
const chinese = { LANG: 'zh_CN.UTF-8', LANGUAGE: '', LC_ALL: '', LOCPATH: locales, TZ: 'Asia/Shanghai' };
// Nothing chooses an input method: GTK falls back to XIM by the locale.
delete process.env.GTK_IM_MODULE;
delete process.env.XMODIFIERS;

const grabs = mkdtempSync(join(tmpdir(), 'zarp-e2e-grabs-'));
let app;
let windowManager;
let mainId;
const xdo = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// A region of the screen as a PNG file of the suite's.
function grab(region, name) {
  const file = join(grabs, `${name}.png`);
  const { x, y, width, height } = region;
  execFileSync('import', ['-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, '+repage', file]);
  return file;
}

// How many pixels of two grabs of one region differ.
function differing(a, b) {
  try {
    return Number(execFileSync('compare', ['-metric', 'AE', a, b, 'null:'], { stdio: 'pipe' }).toString() || 0);
  } catch (error) {
    return Number(error.stderr.toString().trim()); // compare exits 1 when they differ
  }
}

// Grabs `region` until `done(file)` holds, for at most `timeoutMs`: painted
// within a second or two, or never. Gives the last grab.
async function grabUntil(region, name, done, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const file = grab(region, name);
    if (done(file) || Date.now() > deadline) return file;
    await pause(250);
  }
}

// Where `main`'s page is on the screen (below the window's menu bar).
async function pageOnScreen() {
  const geometry = Object.fromEntries(
    xdo('getwindowgeometry', '--shell', mainId)
      .split('\n')
      .map((line) => line.split('='))
      .map(([key, value]) => [key, Number(value)]),
  );
  const [width, height] = await app.driver.executeScript('return [window.innerWidth, window.innerHeight]');
  return { x: geometry.X, y: geometry.Y + geometry.HEIGHT - height, width, height };
}

// An element's box on the screen.
async function onScreen(element) {
  const page = await pageOnScreen();
  const rect = await element.getRect();
  return {
    x: page.x + Math.round(rect.x),
    y: page.y + Math.round(rect.y),
    width: Math.round(rect.width),
    height: Math.round(rect.height),
  };
}

function clickAt(region, dx = region.width / 2, dy = region.height / 2) {
  xdo('mousemove', String(Math.round(region.x + dx)), String(Math.round(region.y + dy)));
  xdo('click', '1');
}

before(async () => {
  const charmap = execFileSync('locale', ['charmap'], { env: { ...process.env, ...chinese }, encoding: 'utf8' }).trim();
  assert.equal(charmap, 'UTF-8', 'the zh_CN.UTF-8 locale was not made');
  assert.ok(existsSync('/usr/bin/openbox'), 'needs openbox (scripts/bootstrap installs it)');
  windowManager = spawn('/usr/bin/openbox', ['--sm-disable'], { stdio: 'ignore' });
  await pause(1500);
  app = await startApp({ env: chinese });
  await app.driver.wait(app.until.elementLocated(app.By.css('[data-testid="day-blocks"][data-ready="true"]')), 30000);
  await closeFirstRunGuide(app);
  mainId = await app.waitFor(() => xdo('search', '--onlyvisible', '--name', '^Zarp Calendar$').split('\n')[0], {
    what: 'the X window of main',
  });
  xdo('mousemove', '5', '1000'); // the pointer away from what is grabbed
});

after(async () => {
  await app?.stop();
  windowManager?.kill();
  rmSync(locales, { recursive: true, force: true });
  rmSync(grabs, { recursive: true, force: true });
});

test('typing into a focused text field of main shows on the screen', async () => {
  const { driver, By } = app;
  const field = await driver.findElement(By.css('[data-testid="block-title-input"]'));
  assert.equal(await field.getAttribute('placeholder'), '新时间块标题', 'the program runs in Chinese');
  await app.waitFor(() => field.isEnabled(), { what: 'the block title field' });
  const region = await onScreen(field);
  clickAt(region, 10);
  await app.waitFor(
    () => driver.executeScript('return document.activeElement?.dataset.testid === "block-title-input"'),
    {
      what: 'the field to have the focus',
    },
  );
  await pause(500);
  const before = grab(region, 'field-before');
  xdo('type', '--delay', '60', 'WWWWWWWW');
  await app.waitFor(async () => (await field.getAttribute('value')) === 'WWWWWWWW', {
    what: 'the page to get the keys',
  });
  const after = await grabUntil(region, 'field-after', (file) => differing(before, file) > 100);
  const changed = differing(before, after);
  assert.ok(changed > 100, `only ${changed} pixels of the field changed on the screen`);
  // No blinking caret in what the next cases compare.
  await driver.executeScript('document.activeElement.blur()');
});

// The header band: the page's top 52 points, under the window buttons.
async function headerBand() {
  const page = await pageOnScreen();
  return { x: page.x, y: page.y, width: page.width, height: 52 };
}

test("a dialog's dimming covers the header band and leaves with the dialog", async () => {
  const { driver, By } = app;
  const band = await headerBand();
  const before = grab(band, 'band-before');
  clickAt(await onScreen(await driver.findElement(By.css('.settings-button'))));
  await app.waitFor(() => driver.executeScript("return document.querySelector('[role=dialog]') !== null"), {
    what: 'the settings dialog',
  });
  const dimmed = await grabUntil(band, 'band-dimmed', (file) => differing(before, file) > band.width * 40);
  assert.ok(differing(before, dimmed) > band.width * 40, 'the header band was not dimmed on the screen');
  xdo('key', 'Escape');
  await app.waitFor(() => driver.executeScript("return document.querySelector('[role=dialog]') === null"), {
    what: 'the dialog to close',
  });
  const after = await grabUntil(band, 'band-after', (file) => differing(before, file) === 0);
  assert.equal(differing(before, after), 0, 'the header band stayed dimmed');
});

test('minimised and restored, main shows its header band and page again', async () => {
  const band = await headerBand();
  // The header band and the calendar's toolbar below it (the line of the
  // current time, further down, moves by itself). The window buttons are left
  // out: the pressed one may come back drawn as hovered or pressed until the
  // pointer crosses it again, which is GTK's and not the fault looked for here.
  const buttons = 80;
  const view = { ...band, x: band.x + buttons, width: band.width - buttons, height: 120 };
  const before = grab(view, 'view-before');
  // The window's own minimise button: 20 points to the right of close.
  clickAt(band, 47, 26);
  xdo('mousemove', '5', '1000');
  await app.waitFor(
    () => {
      try {
        return !xdo('search', '--onlyvisible', '--name', '^Zarp Calendar$');
      } catch {
        return true; // nothing visible
      }
    },
    { what: 'main to be minimised', timeoutMs: 5000 },
  );
  xdo('windowactivate', '--sync', mainId);
  const after = await grabUntil(view, 'view-after', (file) => differing(before, file) === 0);
  const changed = differing(before, after);
  assert.equal(changed, 0, `${changed} pixels of the header and page differ after the restore`);
});
