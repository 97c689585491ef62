// The native tray panel in the real program under X11: a tray host (trayer)
// holds the status item; a click on it opens the Qt Quick panel under the
// icon with the block in progress and the next one. What the panel shows and
// where its controls are is read from its state probe (ZARP_TRAY_PROBE);
// clicks and keys are real X events (xdotool's XTest).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp, inPage, callInPage, closeFirstRunGuide, zoneWhereItIsNow } from './harness.mjs';

// The blocks stored below run from now - 10 to now + 90 minutes, inside today:
// the suite and the program run in a zone where it is now mid-morning.
process.env.TZ = zoneWhereItIsNow(10);
import { clickStatusItem, findStatusItem } from './tray-host.mjs';

let app;
let trayHost;
let icon;
const probeDir = mkdtempSync(join(tmpdir(), 'zarp-tray-probe-'));
const probeFile = join(probeDir, 'tray.json');
const probe = () => {
  try {
    return existsSync(probeFile) ? JSON.parse(readFileSync(probeFile, 'utf8')) : undefined;
  } catch {
    return undefined; // replaced while read
  }
};

const xdo = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();



function clickControl(name) {
  const place = probe().controls[name];
  assert.ok(place, `the control ${name} on the panel`);
  xdo('mousemove', String(Math.round(place.x + place.width / 2)), String(Math.round(place.y + place.height / 2)));
  xdo('click', '1');
}

async function call(command, args = {}) {
  const answer = await inPage(app.driver, callInPage, command, args);
  assert.equal(answer.result, 'resolve', `${command}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const openPanel = async () => {
  const shownWithKeyboard = () => probe()?.visible && probe()?.focused === 'tray-capture' && probe();
  // On a loaded machine `main`, raised by the test before, may take the
  // keyboard after the panel showed; a person would click the icon again
  // (twice: the first click closes the panel, and the icon reopens it only
  // after 2 s), and so does the test.
  for (let attempt = 1; attempt <= 3; attempt += 1) {
    if (probe()?.visible) {
      clickStatusItem(icon);
      await app.waitFor(() => probe()?.visible === false, { what: 'the tray panel to hide', timeoutMs: 5000 });
      await sleep(2100);
    }
    clickStatusItem(icon);
    const shown = await app
      .waitFor(shownWithKeyboard, { what: 'the tray panel to show', timeoutMs: 8000 })
      .catch(() => null);
    if (shown) return shown;
  }
  return app.waitFor(shownWithKeyboard, { what: 'the tray panel to show with the keyboard in the capture field' });
};
const panelHidden = () => app.waitFor(() => probe()?.visible === false, { what: 'the tray panel to hide' });

// With ZARP_E2E_SCREENSHOTS naming a folder: the panel as the X server shows
// it, cut from the whole screen with a margin around it.
async function screenshot(name, also) {
  const folder = process.env.ZARP_E2E_SCREENSHOTS;
  if (!folder) return;
  await sleep(300); // the last frame drawn
  let { x, y, width, height } = probe().window;
  if (also) {
    // The panel and a window beside it (the hover label) in one picture.
    const right = Math.max(x + width, also.x + also.width);
    const bottom = Math.max(y + height, also.y + also.height);
    x = Math.min(x, also.x);
    y = Math.min(y, also.y);
    width = right - x;
    height = bottom - y;
  }
  const m = 12;
  const whole = join(probeDir, 'screen.png');
  execFileSync('import', ['-window', 'root', whole]);
  const crop = `${width + 2 * m}x${height + 2 * m}+${Math.max(0, x - m)}+${Math.max(0, y - m)}`;
  execFileSync('convert', [whole, '-crop', crop, '+repage', join(folder, name)]);
}

const pad = (n) => String(n).padStart(2, '0');
const today = (d = new Date()) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;

before(async () => {
  trayHost = spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'request', '--height', '32'], {
    stdio: 'ignore',
  });
  app = await startApp({ env: { ZARP_TRAY_PROBE: probeFile, LANG: 'C.UTF-8' } });
  const { driver, By, until } = app;
  await driver.wait(until.elementLocated(By.css('[data-testid="day-blocks"][data-ready="true"]')), 20000);
  await closeFirstRunGuide(app);

  const now = new Date();
  const minute = now.getHours() * 60 + now.getMinutes();
  const stored = await call('document_load');
  const block = (id, title, start, end) => ({
    id,
    title,
    date: today(now),
    startMin: start,
    endMin: end,
    category: 'focus',
    status: 'confirmed',
  });
  stored.blocks = [
    block('block-now', 'Write the tray report', Math.max(0, minute - 10), minute + 50),
    block('block-next', 'Review with Ann', minute + 60, minute + 90),
  ];
  await call('document_save', { document: stored, expectedOwner: 'local' });
  await driver.navigate().refresh();
  await driver.wait(until.elementLocated(By.css('[data-testid="day-blocks"][data-ready="true"]')), 20000);
  await app.waitFor(async () => (await call('tray_snapshot')).focus?.id === 'block-now', {
    what: 'the agenda to reach the tray',
  });
  icon = await findStatusItem(app);
});

after(async () => {
  await app?.stop();
  trayHost?.kill();
  rmSync(probeDir, { recursive: true, force: true });
});

test('a click on the icon opens the panel under it with the block in progress and the next one', async () => {
  const shown = await openPanel();
  const iconPlace = xdo('getwindowgeometry', '--shell', icon);
  const iconX = Number(/X=(\d+)/.exec(iconPlace)[1]);
  const iconY = Number(/Y=(\d+)/.exec(iconPlace)[1]);
  const iconHeight = Number(/HEIGHT=(\d+)/.exec(iconPlace)[1]);
  // 5 below the icon, 340 wide, kept 8 inside the screen's right edge.
  assert.equal(shown.window.y, iconY + iconHeight + 5);
  assert.equal(shown.window.width, 340);
  assert.ok(shown.window.x + 340 <= 1920 - 8, JSON.stringify(shown.window));
  assert.ok(shown.window.x <= iconX && iconX <= shown.window.x + 340);
  assert.ok(shown.window.height >= 120);
  assert.equal(shown.focusTitle, 'Write the tray report');
  assert.deepEqual(shown.upcoming, ['Review with Ann']);
  assert.ok(shown.controls['tray-start-focus'] && shown.controls['tray-row-block-next']);
  await screenshot('tray-panel.png');

  // The settings button's hover label: the island's shared label window,
  // after half a second on the button.
  const settings = shown.controls['tray-settings'];
  const settingsX = Math.round(settings.x + settings.width / 2);
  xdo('mousemove', String(settingsX), String(Math.round(settings.y + settings.height / 2)));
  const tipped = await app.waitFor(() => probe()?.tip && probe(), { what: "the settings button's hover label" });
  // Next to the button it belongs to.
  assert.ok(tipped.tip.x <= settingsX + 40 && settingsX - 40 <= tipped.tip.x + tipped.tip.width, JSON.stringify(tipped));
  await screenshot('tray-panel-settings-tip.png', tipped.tip);
  xdo('mousemove', String(tipped.window.x + 20), String(tipped.window.y + 10));
  await app.waitFor(() => probe()?.tip === null, { what: 'the hover label to go when the pointer leaves' });

  // Escape hides it.
  xdo('key', 'Escape');
  await panelHidden();
});

test('an idea and Return become a task on the projects board', async () => {
  await openPanel();
  xdo('type', '--delay', '20', '  Call the printer shop  ');
  await app.waitFor(() => probe()?.idea === '  Call the printer shop  ', { what: 'the idea in the field' });
  xdo('key', 'Return');
  await panelHidden();
  const task = await app.waitFor(
    async () => (await call('document_load')).tasks?.find((t) => t.title === 'Call the printer shop'),
    { what: 'the idea to be saved as a task' },
  );
  assert.ok(task);
  await app.waitFor(async () => (await app.driver.getCurrentUrl()).includes('/projects'), {
    what: 'main to show the projects board',
  });
});

test('a row of the upcoming list reaches main', async () => {
  await openPanel();
  clickControl('tray-row-block-next');
  await panelHidden();
  await app.waitFor(async () => !(await app.driver.getCurrentUrl()).includes('/projects'), {
    what: 'main to go back to the day',
  });
});

test('"Start focus" starts the focus timer in main and the panel shows it', async () => {
  await openPanel();
  clickControl('tray-start-focus');
  await panelHidden();
  const timer = await app.waitFor(
    async () => (await call('document_load')).plugins?.data?.['zarp.pomodoro']?.timer,
    { what: 'the focus timer to be saved with the workspace' },
  );
  assert.equal(timer.status, 'running');
  assert.equal(timer.target.id, 'block-now');
  await app.waitFor(async () => (await call('tray_snapshot')).pluginFocus, { what: 'the timer to reach the tray' });
  const shown = await openPanel();
  const withTimer = await app.waitFor(() => probe()?.timerClock && probe(), { what: 'the timer card' });
  assert.match(withTimer.timerClock, /^(2[45]|60):\d\d$/);
  assert.ok(withTimer.window.height > shown.window.height - 1);
  await screenshot('tray-panel-timer.png');
  xdo('key', 'Escape');
  await panelHidden();

  // The panel's language is the data's: Chinese for anything but "en".
  if (process.env.ZARP_E2E_SCREENSHOTS) {
    await call('set_tray_preferences', { visible: true, showRemaining: true, locale: 'zh' });
    await sleep(300);
    await openPanel();
    await screenshot('tray-panel-zh.png');
    xdo('key', 'Escape');
    await panelHidden();
    await call('set_tray_preferences', { visible: true, showRemaining: true, locale: 'en' });
  }
});

test('a click on the icon while the panel shows closes it and does not reopen it', async () => {
  if (!probe()?.visible) await openPanel();
  clickStatusItem(icon);
  await panelHidden();
  await sleep(1500);
  assert.equal(probe().visible, false);
  // The next click opens it again.
  await openPanel();
});

test('Quit ends the program with status 0', async () => {
  if (process.env.ZARP_E2E_SCREENSHOTS) {
    if (probe()?.visible) {
      xdo('key', 'Escape');
      await panelHidden();
    }
    await call('set_plugin_focus', { focus: null });
    await call('set_tray_upcoming', { focus: null, upcoming: [] });
    await sleep(300);
    await openPanel();
    await screenshot('tray-panel-empty.png');
  }
  if (!probe()?.visible) await openPanel();
  clickControl('tray-quit');
  await app.waitFor(() => app.exitStatus() !== null, { what: 'the program to exit' });
  assert.equal(app.exitStatus(), 0);
});
