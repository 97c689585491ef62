// The island's keep-awake, calendar and cat tabs and the event peek in the
// real program under X11. The program runs on a private system bus where
// python3-dbusmock plays logind and UPower (and, on its session bus, the
// screen saver), so the keep-awake locks are read back from logind's own
// inhibitor list, also across a killed program's restart; the agenda comes
// from blocks stored through the front end, "open-event" goes back to the
// front end's main window, and the cat's chat is answered by the front
// end's companion rules.
// What the island shows is read from its state probe (ZARP_ISLAND_PROBE);
// clicks are X events sent by xdotool.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  startApp,
  startSessionBus,
  waitFor,
  callOk,
  closeFirstRunGuide,
  grabIslandBody,
  zoneWhereItIsNow,
} from './harness.mjs';
import { readIslandProbe } from './island-probe.mjs';

// The seeded blocks sit a few minutes after now, on today and tomorrow: the
// suite and the program run in a zone where it is mid-morning.
process.env.TZ = zoneWhereItIsNow(10);

let app;
let systemBus;
let sessionBus;
const mocks = [];
const home = mkdtempSync(join(tmpdir(), 'zarp-island-panels-home-'));
const probeDir = mkdtempSync(join(tmpdir(), 'zarp-island-panels-probe-'));
const probeFile = join(probeDir, 'island.json');

const xdo = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
const probe = () => readIslandProbe(probeFile);
const centre = (r) => [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const pad = (n) => String(n).padStart(2, '0');
const dayKey = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const clock = (minutes) => `${pad(Math.floor(minutes / 60) % 24)}:${pad(minutes % 60)}`;

// logind's inhibitors as the mocked logind lists them: {what, who, mode}.
function inhibitors() {
  const out = execFileSync(
    'busctl',
    [
      `--address=${systemBus.address}`,
      '--json=short',
      'call',
      'org.freedesktop.login1',
      '/org/freedesktop/login1',
      'org.freedesktop.login1.Manager',
      'ListInhibitors',
    ],
    { encoding: 'utf8' },
  );
  return JSON.parse(out).data[0].map(([what, who, , mode]) => ({ what, who, mode }));
}
const ours = () => inhibitors().filter((i) => i.who === 'Zarp Calendar');

function startMock(args) {
  const mock = spawn('/usr/bin/python3', ['-m', 'dbusmock', ...args], {
    env: { ...process.env, DBUS_SYSTEM_BUS_ADDRESS: systemBus.address, DBUS_SESSION_BUS_ADDRESS: sessionBus.address },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  mocks.push(mock);
}
function serviceUp(bus, name) {
  try {
    const names = execFileSync('busctl', [`--address=${bus.address}`, '--json=short', 'list'], {
      encoding: 'utf8',
    });
    return JSON.parse(names).some((n) => n.name === name);
  } catch {
    return false;
  }
}
// A call to the screen saver's mock interface; its answer as JSON.
const screenSaver = (method, signature, ...args) =>
  JSON.parse(
    execFileSync(
      'busctl',
      [
        `--address=${sessionBus.address}`,
        '--json=short',
        'call',
        'org.freedesktop.ScreenSaver',
        '/org/freedesktop/ScreenSaver',
        'org.freedesktop.DBus.Mock',
        method,
        ...(signature ? [signature, ...args] : []),
      ],
      { encoding: 'utf8' },
    ) || 'null',
  );
// The screen saver's methods called so far, in order, with their arguments:
// "Inhibit", "UnInhibit 7".
const screenSaverCalls = () =>
  screenSaver('GetCalls').data[0].map(([, method, args]) =>
    [method, ...(method === 'UnInhibit' ? args.map((a) => a.data) : [])].join(' '),
  );

// Clicks a control of the island once the probe shows it in one place on
// two reads a moment apart (the panel has finished growing or moving).
async function click(name) {
  let last;
  const rect = await app.waitFor(
    async () => {
      const now = probe()?.controls?.[name];
      const same = now && last && JSON.stringify(now) === JSON.stringify(last);
      last = now;
      if (same) return now;
      await sleep(150);
      return false;
    },
    { what: `the control ${name} at rest` },
  );
  xdo('mousemove', ...centre(rect).map(String), 'click', '1');
}

// Opens the island (pinned by the hot key) on the tab `name`.
async function openTab(name, ready) {
  if (!probe()?.open) xdo('key', 'alt+space');
  await app.waitFor(() => probe()?.open && probe()?.controls?.[`tab-${name}`], { what: 'the open island' });
  await click(`tab-${name}`);
  return app.waitFor(() => probe()?.controls?.[ready] && probe(), { what: `the ${name} tab` });
}

// The program on the suite's buses, in the suite's home (kept across restarts).
const startProgram = () =>
  startApp({
    home,
    env: {
      ZARP_ISLAND_PROBE: probeFile,
      LANG: 'C.UTF-8',
      DBUS_SYSTEM_BUS_ADDRESS: systemBus.address,
      DBUS_SESSION_BUS_ADDRESS: sessionBus.address,
    },
  });

let start; // today's block: a few minutes from now
const soonId = 'block-soon';
const tomorrowId = 'block-tomorrow';

before(async () => {
  xdo('mousemove', '5', '1000'); // the pointer away from the island
  systemBus = await startSessionBus();
  sessionBus = await startSessionBus();
  startMock(['--system', '-t', 'logind']);
  startMock(['--system', '-t', 'upower']);
  startMock([
    '--session',
    'org.freedesktop.ScreenSaver',
    '/org/freedesktop/ScreenSaver',
    'org.freedesktop.ScreenSaver',
  ]);
  await waitFor(
    () =>
      serviceUp(systemBus, 'org.freedesktop.login1') &&
      serviceUp(systemBus, 'org.freedesktop.UPower') &&
      serviceUp(sessionBus, 'org.freedesktop.ScreenSaver'),
    { what: 'the mocked logind, UPower and screen saver' },
  );
  screenSaver('AddMethod', 'sssss', '', 'Inhibit', 'ss', 'u', 'ret = dbus.UInt32(7)');
  screenSaver('AddMethod', 'sssss', '', 'UnInhibit', 'u', '', '');
  app = await startProgram();
  const { driver, By, until } = app;
  await driver.wait(until.elementLocated(By.css('[data-testid="day-blocks"][data-ready="true"]')), 20000);
  await closeFirstRunGuide(app);
  await app.waitFor(() => probe()?.revision >= 1, { what: 'the first snapshot' });
});

after(async () => {
  await app?.stop();
  for (const mock of mocks) mock.kill('SIGTERM');
  await systemBus?.stop();
  await sessionBus?.stop();
  rmSync(probeDir, { recursive: true, force: true });
  rmSync(home, { recursive: true, force: true });
});

test('the closed island peeks at a block before it starts, for a few seconds', async () => {
  // Stored through the front end: a block four minutes ahead (inside the
  // ten-minute lead) and one tomorrow.
  const now = new Date();
  start = now.getHours() * 60 + now.getMinutes() + 4;
  const tomorrow = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
  const stored = await callOk(app, 'document_load');
  stored.blocks = [
    { id: soonId, title: 'Design review', date: dayKey(now), startMin: start, endMin: start + 30, category: 'meeting' },
    { id: tomorrowId, title: 'Dentist', date: dayKey(tomorrow), startMin: 600, endMin: 630, category: 'life' },
  ].map((b) => ({ ...b, status: 'confirmed' }));
  await callOk(app, 'document_save', { document: stored, expectedOwner: 'local' });
  await app.driver.navigate().refresh();

  const peeking = await app.waitFor(() => probe()?.eventPeek && probe(), { what: 'the event peek' });
  assert.equal(peeking.open, false);
  assert.equal(peeking.eventPeek.title, 'Design review');
  assert.equal(peeking.eventPeek.clock, clock(start));
  // Whole minutes to the start, rounded up: 4, or 3 when a minute turned meanwhile.
  assert.match(peeking.eventPeek.when, /^in [34] min$/);
  assert.ok(peeking.controls['event-peek'], 'the peek row is on screen');
  await sleep(300); // the row has been drawn at its height
  if (probe()?.eventPeek) grabIslandBody(probe(), 'island-event-peek.png');
  // It goes by itself, and the compact bar takes its own height back.
  const gone = await app.waitFor(() => probe()?.eventPeek === null && !probe()?.controls?.['event-peek'] && probe(), {
    what: 'the peek to go',
  });
  assert.ok(gone.body.height < peeking.body.height, JSON.stringify([gone.body, peeking.body]));
});

test('the coffee tab keeps the machine awake for 15 minutes, held by a logind lock until it is stopped', async () => {
  assert.deepEqual(ours(), [], 'no lock before a session');
  await openTab('coffee', 'coffee-preset-15');
  const asked = Date.now();
  await click('coffee-preset-15');
  // Sleep is blocked, and the lid switch too (the manual default), while the session runs.
  const whats = () =>
    ours()
      .filter((l) => l.mode === 'block')
      .map((l) => l.what)
      .sort();
  const held = await app.waitFor(
    () => JSON.stringify(whats()) === '["handle-lid-switch","idle:sleep"]' && probe()?.coffee?.active && probe(),
    { what: 'the sleep and lid-switch locks on logind' },
  );
  assert.equal(held.coffee.title, 'Keeping awake');
  // The display is kept on too (the manual default), through the screen saver.
  assert.equal(held.coffee.problem, '');
  await app.waitFor(() => screenSaverCalls().includes('Inhibit'), { what: 'the screen saver inhibit' });
  // "Until HH:MM, … left": the minute fifteen minutes after the click.
  const until = /^Until (\d\d):(\d\d), /.exec(held.coffee.detail);
  assert.ok(until, held.coffee.detail);
  const end = new Date(asked);
  end.setHours(Number(until[1]), Number(until[2]), 0, 0);
  const latest = Date.now() + 15 * 60000;
  assert.ok(
    end.getTime() > asked + 14 * 60000 && end.getTime() <= latest,
    `${held.coffee.detail} for a click between ${new Date(asked).toTimeString()} and now`,
  );
  await sleep(300);
  grabIslandBody(probe(), 'island-coffee.png');

  await click('coffee-stop');
  const stopped = await app.waitFor(() => ours().length === 0 && probe()?.coffee?.active === false && probe(), {
    what: 'the lock to be released',
  });
  assert.equal(stopped.coffee.title, 'Not keeping awake');
  await app.waitFor(() => screenSaverCalls().at(-1) === 'UnInhibit 7', { what: 'the screen saver inhibit to end' });
  assert.equal(stopped.controls['coffee-stop'], undefined);
});

test("the calendar tab lists the front end's agenda and a row opens its event in the main window", async () => {
  // The main window elsewhere first, so that opening the event shows.
  await app.driver.executeScript(() => {
    history.pushState({}, '', '/projects');
    dispatchEvent(new PopStateEvent('popstate'));
  });
  await app.waitFor(async () => (await app.driver.executeScript(() => location.pathname)) === '/projects', {
    what: 'the main window on the projects',
  });

  const shown = await openTab('calendar', `calendar-row-${soonId}`);
  assert.ok(shown.controls[`calendar-row-${tomorrowId}`], 'the next days list tomorrow');
  assert.equal(shown.controls['calendar-today-empty'], undefined);
  // Today's row in the left column, tomorrow's in the right one.
  assert.ok(shown.controls[`calendar-row-${soonId}`].x < shown.controls[`calendar-row-${tomorrowId}`].x);
  await sleep(300);
  grabIslandBody(probe(), 'island-calendar.png');

  await click(`calendar-row-${soonId}`);
  await app.waitFor(async () => (await app.driver.executeScript(() => location.pathname)) === '/', {
    what: 'the main window to open the calendar',
  });
  await app.waitFor(() => probe()?.open === false, { what: 'the island to close' });
});

test("the cat tab's chat gets the companion's reply from the front end", async () => {
  await openTab('cat', 'cat-reply-0');
  await sleep(300);
  grabIslandBody(probe(), 'island-cat.png');
  // "1 Talk with me" opens the chat and sends its words.
  await click('cat-reply-0');
  const answered = await app.waitFor(
    () => probe()?.catQuote === "I'm here with you. How has your day been so far?" && probe(),
    { what: "the companion's reply in the bubble" },
  );
  assert.equal(answered.catChatOpen, true);
  assert.equal(answered.catThinking, false);
  await app.waitFor(() => probe()?.controls?.['cat-chat-row'], { what: 'the chat row' });
  await sleep(2500); // the reply has been typed out
  grabIslandBody(probe(), 'island-cat-chat.png');
});

test('a killed program lets go of the lock, and its restart resumes the session that has not ended', async () => {
  await openTab('coffee', 'coffee-preset-30');
  await click('coffee-preset-30');
  const held = await app.waitFor(() => ours().length > 0 && probe()?.coffee?.active && probe(), {
    what: 'the locks of a 30-minute session',
  });
  const until = /^Until \d\d:\d\d/.exec(held.coffee.detail)?.[0];
  assert.ok(until, held.coffee.detail);

  // The locks are descriptors of the process: its death hands them back.
  process.kill(app.pid, 'SIGKILL');
  await app.waitFor(() => ours().length === 0, { what: "logind to drop the dead program's locks" });
  await app.stop();
  rmSync(probeFile, { force: true });

  // The stored session has not ended: the new program keeps awake until the same time.
  xdo('mousemove', '5', '1000');
  app = await startProgram();
  const resumed = await app.waitFor(() => ours().length > 0 && probe()?.coffee?.active && probe(), {
    what: 'the restarted program to take the locks again',
  });
  assert.ok(resumed.coffee.detail.startsWith(until), `${resumed.coffee.detail} after ${held.coffee.detail}`);
});
