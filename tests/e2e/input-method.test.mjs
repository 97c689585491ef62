// The real program in a Chinese locale on a desktop without an input method
// (no GTK_IM_MODULE, no XIM server, painting without a GPU, as under Xvfb or
// in a virtual machine): a text field of `main` focused with a real click and
// typed into with real keys (xdotool's XTest, through GTK's input method)
// shows what was typed on the screen. The screen is read from the X server
// (ImageMagick's import), not from WebDriver, whose screenshots the page
// renders for itself and which looked right while the window did not repaint.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp, closeFirstRunGuide } from './harness.mjs';

// The machine may have no zh_CN locale installed: one is made for the suite
// alone (glibc reads LOCPATH before its own locale archive).
const locales = mkdtempSync(join(tmpdir(), 'zarp-e2e-locales-'));
execFileSync('localedef', ['-i', 'zh_CN', '-f', 'UTF-8', join(locales, 'zh_CN.UTF-8')]);
const chinese = { LANG: 'zh_CN.UTF-8', LANGUAGE: '', LC_ALL: '', LOCPATH: locales };
// Nothing chooses an input method: GTK falls back to XIM by the locale.
delete process.env.GTK_IM_MODULE;
delete process.env.XMODIFIERS;

let app;
const xdo = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();

// The number of pixels that differ between two grabs of one screen region.
function differingPixels(region) {
  const { x, y, width, height } = region;
  const grab = (file) =>
    execFileSync('import', ['-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, '+repage', file]);
  return {
    grab,
    count(a, b) {
      // compare exits 1 when the images differ; its count goes to stderr.
      try {
        return Number(execFileSync('compare', ['-metric', 'AE', a, b, 'null:'], { stdio: 'pipe' }).toString() || 0);
      } catch (error) {
        return Number(error.stderr.toString().trim());
      }
    },
  };
}

before(async () => {
  const charmap = execFileSync('locale', ['charmap'], { env: { ...process.env, ...chinese }, encoding: 'utf8' }).trim();
  assert.equal(charmap, 'UTF-8', 'the zh_CN.UTF-8 locale was not made');
  app = await startApp({ env: chinese });
  await app.driver.wait(app.until.elementLocated(app.By.css('[data-testid="day-blocks"][data-ready="true"]')), 30000);
  await closeFirstRunGuide(app);
});

after(async () => {
  await app?.stop();
  rmSync(locales, { recursive: true, force: true });
});

test('typing into a focused text field of main shows on the screen', async () => {
  const { driver, By } = app;
  const field = await driver.findElement(By.css('[data-testid="block-title-input"]'));
  assert.equal(await field.getAttribute('placeholder'), '新时间块标题', 'the program runs in Chinese');
  await app.waitFor(() => field.isEnabled(), { what: 'the block title field' });
  const rect = await field.getRect();
  const mainId = xdo('search', '--onlyvisible', '--name', '^Zarp Calendar$').split('\n')[0];
  const frame = Object.fromEntries(
    xdo('getwindowgeometry', '--shell', mainId)
      .split('\n')
      .map((line) => line.split('='))
      .map(([key, value]) => [key, Number(value)]),
  );
  // The page sits below the window's menu bar.
  const top = frame.Y + frame.HEIGHT - (await driver.executeScript('return window.innerHeight'));
  const region = {
    x: frame.X + Math.round(rect.x),
    y: top + Math.round(rect.y),
    width: Math.round(rect.width),
    height: Math.round(rect.height),
  };

  xdo('mousemove', String(region.x + 10), String(region.y + Math.round(region.height / 2)));
  xdo('click', '1');
  await app.waitFor(
    () => driver.executeScript('return document.activeElement?.dataset.testid === "block-title-input"'),
    {
      what: 'the field to have the focus',
    },
  );
  const dir = mkdtempSync(join(tmpdir(), 'zarp-e2e-grabs-'));
  try {
    const pixels = differingPixels(region);
    // The focused field as painted before the keys.
    await new Promise((r) => setTimeout(r, 500));
    pixels.grab(join(dir, 'before.png'));
    xdo('type', '--delay', '60', 'WWWWWWWW');
    await app.waitFor(async () => (await field.getAttribute('value')) === 'WWWWWWWW', {
      what: 'the page to get the keys',
    });
    // Painted within a second or two, or never.
    let changed = 0;
    await app
      .waitFor(
        () => {
          pixels.grab(join(dir, 'after.png'));
          changed = pixels.count(join(dir, 'before.png'), join(dir, 'after.png'));
          return changed > 100;
        },
        { what: 'the typed text on the screen', timeoutMs: 5000, stepMs: 250 },
      )
      .catch(() => {});
    assert.ok(changed > 100, `only ${changed} pixels of the field changed on the screen`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
