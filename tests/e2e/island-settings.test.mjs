// The island's page of the settings dialog in the real program. Another X
// client holds Alt+Space (as openbox's stock key bindings do): the island says
// so once at start in a desktop notice (python3-dbusmock's notification
// daemon on the suite's own bus) and the page says it too; a hot key recorded
// on the page with real key presses (xdotool) is the one the island then
// answers to; switching the coding agents off there takes the island's hooks
// out of the real Claude Code settings file while the person's own entries
// stay. With ZARP_E2E_SCREENSHOTS the page is photographed
// (island-settings-<language>.png).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startApp, startSessionBus, closeFirstRunGuide } from './harness.mjs';
import { probeOf } from './island-agents-tab.mjs';

const language = process.env.ZARP_E2E_LANGUAGE === 'zh' ? 'zh' : 'en';
// In Chinese the program runs in a zh_CN.UTF-8 locale built for the run
// (glibc reads LOCPATH first), as a Chinese desktop starts it.
let locales;
function chineseEnvironment() {
  locales = mkdtempSync(join(tmpdir(), 'zarp-e2e-locales-'));
  execFileSync('localedef', ['-i', 'zh_CN', '-f', 'UTF-8', join(locales, 'zh_CN.UTF-8')]);
  return { LANG: 'zh_CN.UTF-8', LANGUAGE: '', LC_ALL: '', LOCPATH: locales };
}
const home = mkdtempSync(join(tmpdir(), 'zarp-island-settings-'));
const probeFile = join(home, 'island-probe.json');
const probe = () => probeOf(probeFile);
const claudeSettings = join(home, '.claude', 'settings.json');
const xdo = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' }).trim();
let app;
let bus;
let daemon;
let holder;

const gdbus = (...args) =>
  execFileSync('gdbus', args, { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address }, encoding: 'utf8' });
const notifyCalls = () =>
  gdbus('call', '--session', '--dest', 'org.freedesktop.Notifications', '--object-path',
    '/org/freedesktop/Notifications', '--method', 'org.freedesktop.DBus.Mock.GetMethodCalls', '--', "'Notify'");

// The person's own Claude Code settings: a status line and a hook of theirs.
const ownSettings = {
  statusLine: { type: 'command', command: 'echo my-own-line' },
  hooks: { Stop: [{ hooks: [{ type: 'command', command: 'echo my-own-hook' }] }] },
};

before(async () => {
  mkdirSync(join(home, '.claude'), { recursive: true });
  writeFileSync(claudeSettings, JSON.stringify(ownSettings, null, 2));
  bus = await startSessionBus();
  daemon = spawn('/usr/bin/python3', ['-m', 'dbusmock', '--session', '-t', 'notification_daemon'], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address },
    stdio: 'ignore',
  });
  gdbus('wait', '--session', '--timeout', '20', 'org.freedesktop.Notifications');
  holder = spawn('/usr/bin/python3', [fileURLToPath(new URL('./hold-key.py', import.meta.url)), 'space', 'alt'], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const [held] = await once(holder.stdout, 'data');
  assert.equal(String(held).trim(), 'held');
  xdo('mousemove', 5, 1000); // away from the island
  app = await startApp({
    home,
    env: {
      DBUS_SESSION_BUS_ADDRESS: bus.address,
      ZARP_ISLAND_PROBE: probeFile,
      ...(language === 'zh' ? chineseEnvironment() : { LANG: 'C.UTF-8', LANGUAGE: 'en' }),
    },
  });
  const { driver, By, until } = app;
  await driver.wait(until.elementLocated(By.css('[data-testid="day-blocks"][data-ready="true"]')), 30000);
  await closeFirstRunGuide(app);
  await app.waitFor(() => probe()?.visible, { what: 'the island' });
  await driver.findElement(By.css('.settings-button')).click();
  const dialog = await driver.wait(until.elementLocated(By.css('.settings-dialog')), 10000);
  for (const button of await dialog.findElements(By.css('.settings-nav button')))
    if (/^(Island|灵动岛)$/.test(await button.getText())) await button.click();
  await driver.wait(until.elementLocated(By.css('[data-testid="island-hot-key"]')), 10000);
  await app.waitFor(async () => (await shown()).hotKey === 'Alt+Space', { what: 'the page to load the preferences' });
  assert.equal(probe()?.open, false);
});

after(async () => {
  await app?.stop();
  holder?.stdin.end();
  holder?.kill('SIGTERM');
  daemon?.kill('SIGTERM');
  await bus?.stop();
  rmSync(home, { recursive: true, force: true });
  if (locales) rmSync(locales, { recursive: true, force: true });
});

// What the page shows.
const shown = () =>
  app.driver.executeScript(`
    const q = (id) => document.querySelector('[data-testid="' + id + '"]');
    return {
      hotKey: q('island-hot-key')?.textContent,
      taken: q('island-hot-key-taken')?.textContent ?? null,
      recorder: q('island-hot-key-record')?.textContent,
      hooks: q('island-agentHooks')?.checked,
      failure: q('island-settings-failure')?.textContent ?? null,
    };`);

// The main window's X window, focused, so that xdotool's keys reach the page.
function focusMainWindow() {
  const ids = xdo('search', '--all', '--onlyvisible', '--name', '^(Zarp Calendar)$').split('\n').filter(Boolean);
  assert.ok(ids.length > 0, 'the main window is on screen');
  xdo('windowfocus', '--sync', ids[0]);
}

async function shoot(name) {
  const dir = process.env.ZARP_E2E_SCREENSHOTS;
  if (!dir) return;
  mkdirSync(dir, { recursive: true });
  const page = await app.driver.findElement(app.By.css('.settings-dialog'));
  writeFileSync(join(dir, name), await page.takeScreenshot(), 'base64');
}

test('a key another program holds is told once at start, in a notice and on the page', async () => {
  const taken =
    language === 'zh' ? 'Alt+Space 已被其他程序占用，请换一个快捷键。' : 'Alt+Space is taken by another program. Choose another key.';
  await app.waitFor(async () => (await shown()).taken === taken, { what: 'the page to say the key is taken' });
  const body =
    language === 'zh'
      ? 'Alt+Space 已被其他程序占用，请在 设置 → 灵动岛 里换一个快捷键。'
      : 'Alt+Space is taken by another program. Choose another key in Settings → Island.';
  await app.waitFor(() => notifyCalls().includes(body), { what: 'the desktop notice', timeoutMs: 30000 });
  await shoot(`island-settings-${language}.png`);
  // Once: later snapshots post nothing more.
  await new Promise((r) => setTimeout(r, 3000));
  assert.equal(notifyCalls().split(body).length - 1, 1, notifyCalls());
});

test('a hot key recorded on the page opens the island', async () => {
  const { driver, By } = app;
  await driver.findElement(By.css('[data-testid="island-hot-key-record"]')).click();
  await app.waitFor(async () => /Esc/.test((await shown()).recorder), { what: 'the recorder to listen' });
  focusMainWindow();
  xdo('key', 'ctrl+alt+k');
  await app.waitFor(async () => (await shown()).hotKey === 'Ctrl+Alt+K', { what: 'the page to show the new key' });
  const page = await shown();
  assert.equal(page.taken, null, 'the new key is free');
  assert.equal(page.failure, null);

  // The island answers to the new key, the pointer far from it.
  assert.equal(probe()?.open, false);
  xdo('mousemove', 5, 1000);
  xdo('key', 'ctrl+alt+k');
  await app.waitFor(() => probe()?.open === true, { what: 'the new key to open the island' });
  xdo('key', 'ctrl+alt+k');
  await app.waitFor(() => probe()?.open === false, { what: 'the new key to close the island' });
});

test('switching the agents off takes the hooks out of Claude Code’s settings', async () => {
  const { driver, By } = app;
  const settings = () => JSON.parse(readFileSync(claudeSettings, 'utf8'));
  const ours = () => JSON.stringify(settings().hooks ?? {}).includes('zarp-island-hook');

  await driver.findElement(By.css('[data-testid="island-agentHooks"]')).click();
  await app.waitFor(() => ours(), { what: 'the hooks in ~/.claude/settings.json' });
  await app.waitFor(async () => (await shown()).hooks === true, { what: 'the page to show them on' });

  await driver.findElement(By.css('[data-testid="island-agentHooks"]')).click();
  await app.waitFor(() => !ours(), { what: 'the hooks gone from ~/.claude/settings.json' });
  await app.waitFor(async () => (await shown()).hooks === false, { what: 'the page to show them off' });
  const after = settings();
  assert.deepEqual(after.statusLine, ownSettings.statusLine, 'the status line is the person’s again');
  assert.deepEqual(after.hooks?.Stop, ownSettings.hooks.Stop, 'the person’s own hook stays');
  assert.equal((await shown()).failure, null);
});
