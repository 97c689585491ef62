// Plugins on the native surfaces and in main, in the real program under X11
// with the development features on (a test build's ZARP_TEST_ONLY_PLUGIN_DEV_FEATURES):
// - a development package made here, asking for "ui.island" and "ui.tray",
//   shows its card on the island's focus tab and on the tray panel, and a
//   press on each card's button (a real X click, xdotool's XTest) reaches
//   the plugin, which presents the other button;
// - Time Blocks installed from the market adds the calendar's Blocks view;
// - the tray panel's "Start focus" starts the pomodoro, which main shows in
//   its header and on the pomodoro page.
// Where the cards and controls are is read from the island's and the tray's
// state probes (ZARP_ISLAND_PROBE, ZARP_TRAY_PROBE). With ZARP_E2E_SCREENSHOTS
// naming a folder, the suite also takes the plugin screenshots of the cards,
// the market's panels, Blocks and the running pomodoro's page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp, inPage, callInPage, closeFirstRunGuide, zoneWhereItIsNow } from './harness.mjs';

// The block stored below runs from now - 10 to now + 50 minutes, inside today:
// the suite and the program run in a zone where it is now mid-morning.
process.env.TZ = zoneWhereItIsNow(10);
import { clickStatusItem, findStatusItem } from './tray-host.mjs';
import { startOfficialSource } from './official-plugins.mjs';
import { readIslandProbe } from './island-probe.mjs';

const work = mkdtempSync(join(tmpdir(), 'zarp-e2e-plugin-surfaces-'));
const islandProbeFile = join(work, 'island.json');
const trayProbeFile = join(work, 'tray.json');
const shots = process.env.ZARP_E2E_SCREENSHOTS;
let app;
let source;
let trayHost;
let icon;

const readProbe = (file) => () => {
  try {
    return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : undefined;
  } catch {
    return undefined; // replaced while read
  }
};
const island = () => readIslandProbe(islandProbeFile);
const tray = readProbe(trayProbeFile);
const xdo = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
const centre = (r) => [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function call(command, args = {}) {
  const answer = await inPage(app.driver, callInPage, command, args);
  assert.equal(answer.result, 'resolve', `${command}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

// A region of the screen as the X server shows it, into the screenshot folder.
function grab({ x, y, width, height }, file) {
  if (!shots) return;
  const m = 12;
  const crop = `${Math.round(width + 2 * m)}x${Math.round(height + 2 * m)}+${Math.max(0, Math.round(x - m))}+${Math.max(0, Math.round(y - m))}`;
  execFileSync('import', ['-window', 'root', '-crop', crop, '+repage', join(shots, file)]);
}
// The whole of main, as the person sees it.
async function grabMain(file) {
  if (!shots) return;
  await sleep(800); // the last frame drawn
  const { x, y, width, height } = await app.driver.manage().window().getRect();
  grab({ x: x + 12, y: y + 12, width: width - 24, height: height - 24 }, file);
}

// The development plugin: one card on the island and one on the tray, each
// with one button; "start" counts and offers "stop", "stop" offers "start"
// again. Its log says each command it took.
const CARDS_ID = 'dev.cards';
const cardsPackage = {
  manifest: {
    id: CARDS_ID,
    version: '0.0.0-dev',
    apiVersion: 2,
    runtime: { kind: 'webview', entry: 'main.js' },
    permissions: ['ui.island', 'ui.tray', 'ui.desktop'],
    commands: ['start', 'stop'],
  },
  files: {
    'main.js': `
const client = window.zarpPlugin;
let running = false;
let starts = 0;
const card = (surface) => ({
  surface,
  title: 'Reading sprint',
  text: running ? 'Sprint ' + starts + ' running' : 'Ready for sprint ' + (starts + 1),
  deadline: running ? Date.now() + 15 * 60000 : null,
  actions: [running ? { command: 'stop', label: 'Stop' } : { command: 'start', label: 'Start' }],
});
const show = async () => {
  await client.present(card('island'));
  await client.present(card('tray'));
  await client.present(card('desktop'));
};
client.onCommand(async (command) => {
  if (command === 'start') { running = true; starts += 1; }
  if (command === 'stop') running = false;
  await client.log('took ' + command);
  await show();
});
await show();
`,
  },
};

// The cards carry the plugin's runtime identifier, which the host names.
let runtimeId;
const actionControl = (command) => `plugin-surface-action-${runtimeId}-${command}`;
const cardControl = (surface) => `plugin-surface-${runtimeId}-${surface}`;

// The control `name` once it stood still between two looks of `probe` (the
// island moves while it opens and its pages change height).
async function stillControl(probe, name, what) {
  let last;
  return app.waitFor(
    () => {
      const place = JSON.stringify(probe()?.controls?.[name]);
      const still = place !== undefined && place === last;
      last = place;
      return still && probe();
    },
    { what, stepMs: 150 },
  );
}

async function pressAt(probe, name, what) {
  const state = await stillControl(probe, name, what);
  xdo('mousemove', ...centre(state.controls[name]).map(String), 'click', '1');
}

// Presses the card's `from` button on `surface` until the probe shows the
// `to` button in its place: a loaded machine can swallow a click that lands
// while the panel is still settling, and a person would press again.
async function pressCardAction(probe, surface, from, to) {
  for (let attempt = 1; ; attempt += 1) {
    await pressAt(probe, actionControl(from), `the ${surface} card's ${from} button`);
    const changed = await app
      .waitFor(() => probe()?.controls?.[actionControl(to)] && probe(), {
        what: `the ${surface} card to offer ${to}`,
        timeoutMs: 8000,
      })
      .catch((error) => {
        if (attempt === 3) throw error;
        return null;
      });
    if (changed) return changed;
  }
}

const cardsView = async () => (await call('plugin_dev_status')).find((v) => v.info.pluginId === CARDS_ID);
const commandsTaken = async () => {
  const view = await cardsView();
  return (view?.logs ?? []).filter((line) => line.includes('took '));
};



// Opens the tray panel; on a loaded machine main may take the keyboard after
// the panel showed, which hides it again: the icon is clicked again (after the
// 2 s the icon waits before it reopens a panel it just closed).
async function openTray() {
  const shown = () => tray()?.visible && tray()?.focused === 'tray-capture' && tray();
  for (let attempt = 1; attempt <= 3; attempt += 1) {
    if (tray()?.visible) {
      clickStatusItem(icon);
      await app.waitFor(() => tray()?.visible === false, { what: 'the tray panel to hide', timeoutMs: 5000 });
      await sleep(2100);
    }
    clickStatusItem(icon);
    const opened = await app.waitFor(shown, { what: 'the tray panel to show', timeoutMs: 8000 }).catch(() => null);
    if (opened) return opened;
  }
  return app.waitFor(shown, { what: 'the tray panel to show' });
}
const trayHidden = () => app.waitFor(() => tray()?.visible === false, { what: 'the tray panel to hide' });

async function openIslandFocusTab() {
  if (!island()?.open) xdo('key', 'alt+space');
  await app.waitFor(() => island()?.open === true && island()?.controls?.['tab-focus'], { what: 'the island to open' });
  for (let attempt = 1; island()?.tab !== 1; attempt += 1) {
    await pressAt(island, 'tab-focus', 'the focus tab');
    const on = await app
      .waitFor(() => island()?.tab === 1, { what: 'the focus tab', timeoutMs: 5000 })
      .catch((error) => {
        if (attempt === 3) throw error;
      });
    if (on) break;
  }
}

const nav = (name) => `//nav[contains(@class,'workspace-nav')]/a[normalize-space(.)='${name}']`;
async function click(xpath, what = xpath) {
  const { driver, By, until } = app;
  const element = await driver.wait(until.elementLocated(By.xpath(xpath)), 30000, `${what} to show`);
  await driver.wait(until.elementIsEnabled(element), 60000, `${what} to be enabled`);
  await element.click();
}

const pad = (n) => String(n).padStart(2, '0');
const today = (d = new Date()) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;

before(async () => {
  xdo('mousemove', '5', '1000'); // the pointer away from the island
  trayHost = spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'request', '--height', '32'], {
    stdio: 'ignore',
  });
  source = await startOfficialSource(work);
  source.offer('1.0.0');
  app = await startApp({
    env: {
      ...source.env,
      ZARP_TEST_ONLY_PLUGIN_DEV_FEATURES: '1',
      ZARP_ISLAND_PROBE: islandProbeFile,
      ZARP_TRAY_PROBE: trayProbeFile,
      LANG: 'C.UTF-8',
    },
  });
  const { driver, By, until } = app;
  await driver.wait(until.elementLocated(By.css('[data-testid="day-blocks"][data-ready="true"]')), 20000);
  await closeFirstRunGuide(app);
  await driver.manage().window().setRect({ x: 0, y: 60, width: 1440, height: 900 });

  // A block in progress, which the tray offers to focus on.
  const now = new Date();
  const minute = now.getHours() * 60 + now.getMinutes();
  const stored = await call('document_load');
  stored.blocks = [
    {
      id: 'block-now',
      title: 'Read the plugin notes',
      date: today(now),
      startMin: Math.max(0, minute - 10),
      endMin: Math.min(24 * 60 - 1, minute + 50),
      category: 'focus',
      status: 'confirmed',
    },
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
  await source?.stop();
  trayHost?.kill();
  rmSync(work, { recursive: true, force: true });
});

test('a development plugin shows its cards on the island and the tray, and a press on each reaches it', async () => {
  // Installed as a development plugin of this workspace (its first scope, epoch 0).
  const context = await call('plugin_local_context');
  await call('plugin_local_install', {
    package: cardsPackage,
    grants: cardsPackage.manifest.permissions,
    workspaceEpoch: 0,
    context,
  });
  const view = await app.waitFor(async () => (await cardsView())?.lifecycle === 'running' && cardsView(), {
    what: 'the development plugin to run',
    timeoutMs: 60000,
  });
  runtimeId = view.info.id;

  await openIslandFocusTab();
  await app.waitFor(() => island()?.controls?.[actionControl('start')], {
    what: 'the island card with its Start button',
    timeoutMs: 60000,
  });
  assert.ok(island().controls[cardControl('island')], 'the island card');
  const islandShown = await stillControl(island, cardControl('island'), 'the island card at rest');
  grab(islandShown.body, 'plugin-card-island.png');

  const pressed = await pressCardAction(island, 'island', 'start', 'stop');
  assert.equal(pressed.controls[actionControl('start')], undefined);
  // The countdown of the running card's deadline shows now.
  assert.ok(pressed.controls[`plugin-surface-countdown-${runtimeId}`]);
  assert.deepEqual(await app.waitFor(async () => (await commandsTaken()).length === 1 && commandsTaken()), [
    'took start',
  ]);
  if (shots) {
    const running = await stillControl(island, cardControl('island'), 'the running island card');
    grab(running.body, 'plugin-card-island-running.png');
  }
  xdo('key', 'alt+space');
  await app.waitFor(() => island()?.open === false, { what: 'the island to close' });
  xdo('mousemove', '5', '1000');

  // The tray panel draws the same plugin's tray card, already running, at its top.
  const shown = await openTray();
  assert.ok(shown.controls[actionControl('stop')], JSON.stringify(Object.keys(shown.controls)));
  const card = shown.controls[cardControl('tray')];
  assert.ok(card.y < shown.controls['tray-start-focus'].y, 'the card above the focus block');
  await sleep(300); // the last frame drawn
  grab(tray().window, 'plugin-card-tray.png');
  await pressCardAction(tray, 'tray', 'stop', 'start');
  assert.deepEqual(await app.waitFor(async () => (await commandsTaken()).length === 2 && commandsTaken()), [
    'took start',
    'took stop',
  ]);
  xdo('key', 'Escape');
  await trayHidden();
});

test('Time Blocks installed from the market adds the Blocks view to the calendar', async () => {
  const { driver, By, until } = app;
  await click(nav('Plugin Market'), 'the market link');
  await driver.wait(until.elementLocated(By.xpath("//section[@aria-label='Local Plugins']")), 30000);
  await driver.wait(
    until.elementLocated(By.xpath(`//span[contains(@class,'local-plugin-id') and normalize-space(.)='${CARDS_ID}']`)),
    30000,
  );
  await driver.wait(until.elementLocated(By.xpath("//section[@aria-label='Official Countdown']//p[contains(@class,'official-version')]")), 30000);
  if (shots) {
    await click("//section[@aria-label='Local Plugins']//button[normalize-space(.)='Open']", 'the Open button');
    await driver.wait(until.elementLocated(By.xpath("//section[@aria-label='Reading sprint']")), 30000);
    const panels = await driver.findElement(By.xpath("//section[@aria-label='Official Countdown']"));
    await driver.executeScript('arguments[0].scrollIntoView({ block: "center" })', panels);
    await grabMain('plugin-panels.png');
  }

  const blocks = "//li[@data-plugin-id='zarp.blocks']";
  await driver.executeScript(
    'arguments[0].scrollIntoView({ block: "center" })',
    await driver.wait(until.elementLocated(By.xpath(blocks)), 20000),
  );
  await click(`${blocks}//button[normalize-space(.)='Install']`, 'the Blocks install button');
  await click("//div[@role='dialog']//button[normalize-space(.)='Confirm Installation']", 'the installation confirm');
  await app.waitFor(async () => (await driver.findElement(By.xpath(blocks)).getText()).includes('Enabled'), {
    what: 'Time Blocks installed',
  });

  await click(nav('Calendar'), 'the calendar link');
  await click("//*[@data-testid='calendar-view-blocks']", 'the Blocks view button');
  const view = await driver.wait(until.elementLocated(By.css('[data-testid="calendar-blocks"]')), 20000);
  assert.ok(await view.isDisplayed());
  assert.equal(
    await driver.findElement(By.css('[data-testid="calendar-view-blocks"]')).getAttribute('aria-pressed'),
    'true',
  );
  await grabMain('plugin-blocks.png');
});

test('"Start focus" on the tray starts the pomodoro that main shows', async () => {
  const { driver, By, until } = app;
  // A click swallowed by a loaded machine leaves the panel up: press again.
  for (let attempt = 1; ; attempt += 1) {
    if (!tray()?.visible) await openTray();
    await pressAt(tray, 'tray-start-focus', "the tray's Start focus");
    const hidden = await app
      .waitFor(() => tray()?.visible === false, { what: 'the tray panel to hide', timeoutMs: 8000 })
      .catch((error) => {
        if (attempt === 3) throw error;
        return false;
      });
    if (hidden) break;
  }
  const timer = await app.waitFor(
    async () => (await call('document_load')).plugins?.data?.['zarp.pomodoro']?.timer,
    { what: 'the focus timer saved with the workspace' },
  );
  assert.equal(timer.status, 'running');
  assert.equal(timer.target.id, 'block-now');

  // Main's header offers the running timer with its time left, and leads to its page.
  const header = await driver.wait(until.elementLocated(By.css('button.pomodoro-header')), 20000);
  await app.waitFor(async () => /^View Pomodoro (2[45]|60):\d\d$/.test(await header.getText()), {
    what: 'the header to show the time left',
  });
  // With the timer's button added, every name and button of the header keeps
  // to one line (the page links may take a second row of their own).
  const broken = await driver.executeScript(`
    const lines = (el) => { const r = document.createRange(); r.selectNodeContents(el); return new Set([...r.getClientRects()].map((q) => Math.round(q.top))).size; };
    return [...document.querySelectorAll('.workspace-header h1, .workspace-header nav a, .workspace-header button')]
      .filter((el) => lines(el) > 1).map((el) => el.textContent);`);
  assert.deepEqual(broken, []);
  await header.click();
  await app.waitFor(
    async () => (await driver.findElements(By.xpath("//main//button[normalize-space(.)='Pause']"))).length === 1,
    { what: 'the pomodoro page with the running timer' },
  );
  const page = await driver.findElement(By.css('main')).getText();
  assert.match(page, /Read the plugin notes/);
  assert.match(page, /(2[45]|60):\d\d/);
  await grabMain('plugin-page-pomodoro.png');
});
