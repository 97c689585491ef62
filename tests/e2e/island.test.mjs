// The notch island in the real program under X11: the Qt Quick island sits
// at the top centre of the screen, shows the calendar block in progress from
// the front end's snapshot, opens under the resting pointer, sends "start"
// (with the chosen step's id) to the front end and gets it acknowledged, and
// the global hot key (Alt-Space, sent as X events by xdotool) toggles it.
// What the island shows is read from its state probe (ZARP_ISLAND_PROBE).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp, inPage, callInPage, closeFirstRunGuide, zoneWhereItIsNow } from './harness.mjs';
import { readIslandProbe } from './island-probe.mjs';

// The focus cases need today's free slot after a block that runs to now + 50
// minutes, and the slots end at 19:00: the suite and the program run in a zone
// where it is now mid-morning.
process.env.TZ = zoneWhereItIsNow(10);

let app;
const probeDir = mkdtempSync(join(tmpdir(), 'zarp-island-probe-'));
const probeFile = join(probeDir, 'island.json');

const xdo = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
const probe = () => readIslandProbe(probeFile);
// The focus tab's start with the selected task: the readied task's button,
// or the idle view's task row.
const startControl = (p) => p?.controls?.['next-start'] ?? p?.controls?.['idle-target'];
const centre = (r) => [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];

async function call(command, args = {}) {
  const answer = await inPage(app.driver, callInPage, command, args);
  assert.equal(answer.result, 'resolve', `${command}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

function screenSize() {
  const [width, height] = xdo('getdisplaygeometry').split(' ').map(Number);
  return { width, height };
}

// A region of the screen as PNG (ImageMagick's import reads the X server).
function grab(region, file) {
  const dir = process.env.ZARP_E2E_SCREENSHOTS;
  if (!dir) return;
  const { x, y, width, height } = region;
  execFileSync('import', ['-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, '+repage', join(dir, file)]);
}

const pad = (n) => String(n).padStart(2, '0');
const today = (d = new Date()) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;

before(async () => {
  xdo('mousemove', '5', String(screenSize().height - 5)); // the pointer away from the island
  app = await startApp({
    env: { ZARP_ISLAND_PROBE: probeFile, LANG: 'C.UTF-8' },
  });
  const { driver, By, until } = app;
  await driver.wait(until.elementLocated(By.css('[data-testid="day-blocks"][data-ready="true"]')), 20000);
  await closeFirstRunGuide(app);

  // A task with two steps, and its calendar block in progress now.
  const now = new Date();
  const minute = now.getHours() * 60 + now.getMinutes();
  const stored = await call('document_load');
  const projectId = stored.projects?.[0]?.id ?? 'inbox';
  const task = (id, title, extra = {}) => ({
    id,
    projectId,
    title,
    hours: 1,
    status: 'todo',
    ...extra,
  });
  stored.tasks = [
    task('t-report', 'Write the island report'),
    task('s-outline', 'Outline the sections', { parentId: 't-report' }),
    task('s-draft', 'Draft the summary', { parentId: 't-report' }),
  ];
  stored.blocks = [
    {
      id: 'block-now',
      title: 'Island review block',
      date: today(now),
      startMin: Math.max(0, minute - 10),
      endMin: Math.min(1439, minute + 50),
      category: 'focus',
      status: 'confirmed',
      taskId: 't-report',
    },
  ];
  await call('document_save', { document: stored, expectedOwner: 'local' });
  await driver.navigate().refresh();
  await driver.wait(until.elementLocated(By.css('[data-testid="day-blocks"][data-ready="true"]')), 20000);
});

after(async () => {
  await app?.stop();
  rmSync(probeDir, { recursive: true, force: true });
});

test('the island shows the block in progress at the top centre, opens on hover and starts a round', async () => {
  const shown = await app.waitFor(() => probe()?.compactTitle === 'Island review block' && probe(), {
    what: 'the snapshot to reach the compact bar',
  });
  // Top centre of the screen.
  const { width } = screenSize();
  assert.equal(shown.visible, true);
  assert.equal(shown.body.y, 0);
  assert.ok(Math.abs(shown.body.x + shown.body.width / 2 - width / 2) <= 1, JSON.stringify(shown.body));
  assert.equal(shown.body.height, 30);
  assert.equal(shown.open, false);
  assert.equal(shown.selected, 't-report');
  // The window under the body's centre is the island's (it is not hidden behind main).
  const [cx, cy] = centre(shown.body);
  grab({ x: shown.body.x - 20, y: 0, width: shown.body.width + 40, height: 50 }, 'island-compact.png');

  // The pointer resting on the bar opens it (unpinned).
  xdo('mousemove', String(cx), String(cy));
  const opened = await app.waitFor(() => probe()?.open && probe()?.controls?.['tab-focus'] && probe(), {
    what: 'the island to open under the pointer',
  });
  assert.equal(opened.pinned, false);
  assert.ok(opened.body.height > 100);

  // The focus tab, then "start".
  xdo('mousemove', ...centre(opened.controls['tab-focus']).map(String), 'click', '1');
  const focus = await app.waitFor(() => probe()?.tab === 1 && startControl(probe()) && probe(), {
    what: 'the focus tab',
  });
  await new Promise((r) => setTimeout(r, 500)); // the panel has settled
  const settled = probe();
  grab(
    {
      x: settled.body.x - 20,
      y: 0,
      width: settled.body.width + 40,
      height: settled.body.height + 20,
    },
    'island-expanded.png',
  );
  assert.equal(focus.step, 0);
  xdo('mousemove', ...centre(startControl(settled)).map(String), 'click', '1');

  // The front end started the round on the task's first step and answered.
  const timer = await app.waitFor(
    async () => (await call('document_load')).plugins?.data?.['zarp.pomodoro']?.timer,
    { what: 'the focus timer to be saved with the workspace' },
  );
  assert.equal(timer.status, 'running');
  assert.equal(timer.target.id, 'task:t-report');
  const document = await app.waitFor(
    async () => {
      const d = await call('document_load');
      return d.tasks.find((t) => t.id === 't-report')?.islandStepId && d;
    },
    { what: 'the step to be remembered on the task' },
  );
  assert.equal(document.tasks.find((t) => t.id === 't-report').islandStepId, 's-outline');
  const acknowledged = await app.waitFor(() => probe()?.pending === false && probe()?.phase === 'focus' && probe(), {
    what: 'the acknowledgement and the running round on the island',
  });
  assert.equal(acknowledged.tab, 1);
  assert.notEqual(
    acknowledged.message,
    "The workspace didn't respond. The result is unknown; check the main window and try again.",
  );
  assert.ok(acknowledged.snapshotToFrameMs >= 0);
  grab(
    {
      x: acknowledged.body.x - 20,
      y: 0,
      width: acknowledged.body.width + 40,
      height: acknowledged.body.height + 20,
    },
    'island-expanded-running.png',
  );
});

test('the global hot key toggles the island', async () => {
  xdo('mousemove', '5', String(screenSize().height - 5));
  await app.waitFor(() => probe()?.open === false, {
    what: 'the island to collapse after the pointer left',
  });
  xdo('key', 'alt+space');
  const opened = await app.waitFor(() => probe()?.open === true && probe(), {
    what: 'the hot key to open the island',
  });
  assert.equal(opened.pinned, true);
  xdo('key', 'alt+space');
  await app.waitFor(() => probe()?.open === false, {
    what: 'the hot key to collapse the island',
  });
  await new Promise((r) => setTimeout(r, 800)); // the collapse has settled and the desktop repainted
  const compact = probe();
  assert.match(compact.compactTitle, /Write the island report/);
  grab(
    {
      x: compact.body.x - 20,
      y: 0,
      width: compact.body.width + 40,
      height: 50,
    },
    'island-compact-running.png',
  );
});

// The run of body-coloured pixels across one screen row, from the first to
// the last (the body's colour read in the notch gap at its centre).
function bodyRun(body, y) {
  const x = body.x - 60;
  const width = body.width + 120;
  const rgb = execFileSync('import', ['-window', 'root', '-crop', `${width}x1+${x}+${y}`, '-depth', '8', 'rgb:-']);
  const at = (i) => [rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]];
  const fill = at(Math.round(body.x + body.width / 2) - x);
  const near = (i) => at(i).every((v, k) => Math.abs(v - fill[k]) <= 16);
  let first = 0;
  while (first < width && !near(first)) first += 1;
  let last = width - 1;
  while (last > first && !near(last)) last -= 1;
  return last - first + 1;
}

// One screen pixel as [red, green, blue].
const pixel = (x, y) => [
  ...execFileSync('import', ['-window', 'root', '-crop', `1x1+${x}+${y}`, '-depth', '8', 'rgb:-']),
];

// Reads the screen until `holds` accepts the reading, and returns it: the X
// server shows the island's window as it was until the island has drawn it
// again (and the page under it, until the page has), which a busy machine
// puts off well past what the probe says. Fails with the last reading.
async function drawnWhen(read, holds, what) {
  let last;
  try {
    const seen = await app.waitFor(
      () => {
        last = read();
        return holds(last) && { last };
      },
      { what, stepMs: 100 },
    );
    return seen.last;
  } catch (error) {
    throw new Error(`${error.message}; the screen showed ${JSON.stringify(last)}`);
  }
}

// The main window (the one wide toplevel named "Zarp Calendar") with its
// place on the screen.
function mainWindow() {
  const ids = xdo('search', '--all', '--onlyvisible', '--name', '^Zarp Calendar$').split('\n').filter(Boolean);
  const frames = ids.map((id) => ({
    id,
    ...Object.fromEntries(
      xdo('getwindowgeometry', '--shell', id)
        .split('\n')
        .map((line) => line.split('='))
        .map(([k, v]) => [k, Number(v)]),
    ),
  }));
  const main = frames.find((f) => f.WIDTH >= 1000);
  assert.ok(main, `no main window among ${JSON.stringify(frames)}`);
  return main;
}

test('the compact body grows under the pointer by the preferred scale, not open and not with reduced motion', async (t) => {
  const hoverScaleIs = (want) => (p) => p && Math.abs(p.hoverScale - want) < 1e-6;
  // Main opens below the island's band; moved up as a person may drag it,
  // its page lies under the body's lower edge, where a grown body shows.
  const main = mainWindow();
  xdo('windowmove', main.id, String(main.X), '0');
  t.after(() => xdo('windowmove', main.id, String(main.X), String(main.Y)));
  xdo('mousemove', '5', String(screenSize().height - 5));
  if (probe()?.open) xdo('key', 'alt+space');
  // Resting on the bar must not open it here, and the largest scale shows
  // best; a white body stands out of the dark strip above the page.
  await call('island_preferences', {
    preferences: { hover: false, hoverScale: 1.1, reduceMotion: false, light: true },
  });
  await app.waitFor(() => probe()?.open === false && !probe().hovering && hoverScaleIs(1)(probe()), {
    what: 'the compact island at rest',
  });
  // A plain grey page under the island, where the body's lower edge shows.
  await inPage(app.driver, (done) => {
    const cover = document.createElement('div');
    cover.id = 'hover-backdrop';
    cover.style.cssText = 'position:fixed;inset:0;z-index:2147483647;background:#c0c0c0';
    document.body.appendChild(cover);
    done(true);
  });
  const { body } = await settledBody();
  const [cx] = centre(body);
  // Row 8 crosses the straight sides, 4 points in from the body's width; the
  // page below the body is the grey backdrop.
  const { run: rest } = await drawnWhen(
    () => ({ run: bodyRun(body, 8), below: pixel(cx, 31), body }),
    ({ run, below }) => Math.abs(run - (body.width - 8)) <= 2 && Math.abs(below[0] - 0xc0) <= 1,
    'the body at rest over the grey page',
  );
  xdo('mousemove', String(cx), '15');
  await app.waitFor(() => probe()?.hovering && hoverScaleIs(1.1)(probe()), { what: 'the body to grow' });
  // Below the body's own height, its enlarged lower edge is drawn over the page.
  await drawnWhen(
    () => ({ rest, grown: bodyRun(body, 8), below: pixel(cx, 31) }),
    ({ grown, below }) => Math.abs(grown / rest - 1.1) < 0.015 && Math.abs(below[0] - 0xc0) > 16,
    'the body drawn 1.1 times its width, over the page below it',
  );
  grab({ x: body.x - 30, y: 0, width: body.width + 60, height: 50 }, 'island-compact-hover.png');
  // Only the body at its own size takes the pointer: on the enlarged rim
  // beside it the pointer has left, and the body shrinks back.
  xdo('mousemove', String(body.x - 3), '15');
  await app.waitFor(() => probe()?.hovering === false && hoverScaleIs(1)(probe()), {
    what: 'the body to shrink back once the pointer left it',
  });
  const atRest = (reading) => Math.abs(reading.run - reading.rest) <= 1;
  await drawnWhen(() => ({ rest, run: bodyRun(body, 8) }), atRest, 'the body drawn at its size again');

  // Reduced motion keeps the hovered body at its size.
  xdo('mousemove', String(cx), '15');
  await app.waitFor(() => probe()?.hovering && hoverScaleIs(1.1)(probe()), { what: 'the body to grow again' });
  await call('island_preferences', { preferences: { reduceMotion: true } });
  await app.waitFor(() => probe()?.hovering && hoverScaleIs(1)(probe()), { what: 'reduced motion to shrink it' });
  await drawnWhen(() => ({ rest, run: bodyRun(body, 8) }), atRest, 'the hovered body drawn at its size');
  await call('island_preferences', { preferences: { reduceMotion: false } });
  await app.waitFor(() => hoverScaleIs(1.1)(probe()), { what: 'the body to grow once motion is back' });

  // The open island under the pointer is never enlarged.
  xdo('key', 'alt+space');
  await app.waitFor(() => probe()?.open === true, { what: 'the island to open' });
  await app.waitFor(() => hoverScaleIs(1)(probe()), { what: 'the open body at its size' });
  await new Promise((r) => setTimeout(r, 600));
  assert.equal(probe().open, true);
  assert.ok(hoverScaleIs(1)(probe()), JSON.stringify(probe().hoverScale));
  xdo('key', 'alt+space');
  await app.waitFor(() => probe()?.open === false, { what: 'the island to close' });

  xdo('mousemove', '5', String(screenSize().height - 5));
  await call('island_preferences', { preferences: { hover: true, hoverScale: 1.02, light: false } });
  await app.waitFor(() => probe()?.open === false && !probe().hovering && hoverScaleIs(1)(probe()), {
    what: 'the island at rest again',
  });
  await inPage(app.driver, (done) => {
    document.getElementById('hover-backdrop')?.remove();
    done(true);
  });
});

// Clicks a control the probe lists, after waiting for it.
// The island moves while it opens and its pages change height: a control is
// clicked once it stood still between two looks.
async function click(name, what = name) {
  let last;
  const state = await app.waitFor(
    () => {
      const place = JSON.stringify(probe()?.controls?.[name]);
      const still = place !== undefined && place === last;
      last = place;
      return still && probe();
    },
    { what, stepMs: 150 },
  );
  xdo('mousemove', ...centre(state.controls[name]).map(String), 'click', '1');
  return state;
}

async function openPinned() {
  if (!probe()?.open) xdo('key', 'alt+space');
  return app.waitFor(() => probe()?.open === true && probe(), {
    what: 'the island to open',
  });
}

async function grabBody(file) {
  const s = await settledBody();
  grab(
    {
      x: s.body.x - 20,
      y: 0,
      width: s.body.width + 40,
      height: s.body.height + 20,
    },
    file,
  );
}

test('the capture row offers Undo after a capture, not after scheduling', async () => {
  await openPinned();
  await click('tab-focus', 'the focus tab');
  // The round from the first test: pause, switch to another task, readied.
  await click('focus-pause', 'the pause button');
  await click('focus-switch', 'the switch button');
  await app.waitFor(() => probe()?.controls?.['swap-task'], {
    what: 'the switch panel',
  });
  await grabBody('island-focus-finish-choice.png');
  await click('swap-task', 'a task to switch to');
  await app.waitFor(() => probe()?.controls?.['next-start'] && probe()?.pending === false, {
    what: 'the next task readied',
  });
  await grabBody('island-focus-next.png');
  await click('next-help', 'Help me pick a step');
  await app.waitFor(() => probe()?.controls?.['help-schedule'], {
    what: 'the help card with a slot',
  });
  await grabBody('island-focus-help.png');
  await click('help-schedule', 'Add to calendar');
  await app.waitFor(() => probe()?.controls?.['help-undo-schedule'] && probe()?.pending === false, {
    what: 'the schedule acknowledged',
  });
  assert.equal(probe().controls['capture-undo'], undefined);

  await click('capture-input', 'the capture field');
  await new Promise((r) => setTimeout(r, 300));
  xdo('type', '--delay', '40', 'An idea from the island');
  xdo('key', 'Return');
  await app.waitFor(() => probe()?.controls?.['capture-undo'] && probe()?.pending === false, {
    what: 'Undo after the capture',
  });
});

test('the journal inserts a picked reference and a Return lands the entry in the day’s daily note', async () => {
  await openPinned();
  await click('tab-journal', 'the journal tab');
  await click('journal-editor', 'the composer');
  await new Promise((r) => setTimeout(r, 300)); // the island window has the keyboard
  xdo('type', '--delay', '40', 'Met [[');
  const picking = await app
    .waitFor(() => probe()?.controls?.['journal-suggestion-1'] && probe(), {
      what: 'the reference picker',
    })
    .catch((error) => {
      // Where the keys went: the control with the keyboard, and what was typed.
      const p = probe();
      const seen = { focusItem: p?.focusItem, windowActive: p?.windowActive, journal: p?.journal };
      throw new Error(`${error.message}: ${JSON.stringify(seen)}`);
    });
  assert.equal(picking.journal, 'Met [[');
  xdo('key', 'Down');
  await app.waitFor(() => probe()?.referenceIndex === 1, {
    what: 'Down to move the picker',
  });
  await grabBody('island-journal-picker.png');
  xdo('key', 'Return');
  const inserted = await app.waitFor(() => /^Met \[\[.+\]\] $/.test(probe()?.journal ?? '') && probe(), {
    what: 'Return to insert the reference',
  });
  assert.equal(inserted.journalLinks, 1);
  assert.equal(inserted.controls['journal-picker'], undefined);
  const title = inserted.journal.slice('Met [['.length, -3);

  // A screen capture goes into the entry as an image.
  xdo('type', '--delay', '40', 'about the plan');
  await click('journal-capture', 'the capture button');
  await app.waitFor(() => probe()?.journalImages === 1, {
    what: 'the captured screen in the entry',
  });
  // It shows in the composer as a thumbnail, one character of the text:
  // Backspace at the end takes it out of the entry, a new capture puts one in.
  xdo('mousemove', ...centre(probe().controls['journal-editor']).map(String));
  await new Promise((r) => setTimeout(r, 300));
  await grabBody('island-journal-image.png');
  await click('journal-editor', 'the composer');
  xdo('key', 'End', 'BackSpace');
  await app.waitFor(() => probe()?.journalImages === 0 && probe()?.journal.endsWith('about the plan'), {
    what: 'Backspace to delete the picture',
  });
  await click('journal-capture', 'the capture button');
  await app.waitFor(() => probe()?.journalImages === 1, {
    what: 'the captured screen in the entry again',
  });
  await click('journal-editor', 'the composer again');
  xdo('key', 'End', 'Return');
  await app.waitFor(() => probe()?.journal === '' && probe()?.pending === false, { what: 'the entry to be saved' });

  const day = today();
  const lines = await app.waitFor(
    async () => {
      const d = await call('document_load');
      const all = d.dailyNotes?.[day] ?? [];
      const first = all.find((line) => line.text.includes(`[[${title}]] about the plan`));
      return first && all.filter((line) => line.id === first.id || line.id.startsWith(`${first.id}.`));
    },
    { what: 'the entry in the daily note' },
  );
  // The reference is recorded, and the image follows on a line of its own.
  assert.equal(lines[0].links?.[0]?.targetId?.startsWith('task:'), true);
  assert.ok(
    lines.slice(1).some((line) => /zarp-image:[A-Za-z0-9-]+/.test(line.text)),
    JSON.stringify(lines),
  );
  await app.waitFor(() => probe()?.controls?.['journal-entry'], {
    what: 'the entry listed in the journal',
  });
  await grabBody('island-journal.png');

  // The day's daily note on the notes page shows the captured picture, loaded from the note image store.
  await inPage(app.driver, (done) => {
    document.querySelector('a[href="/notes"]').click();
    done(true);
  });
  const width = await app.waitFor(
    () =>
      app.driver.executeScript((d) => {
        const image = document.querySelector(`[data-testid="stream-day-${d}"] img[data-testid="note-image"]`);
        return image && image.complete && image.naturalWidth > 1 ? image.naturalWidth : null;
      }, day),
    { what: 'the journal image shown in the daily note', timeoutMs: 20000 },
  );
  assert.ok(width > 1);
});

// Waits until the island's body stops changing size, so a picture shows it whole.
async function settledBody() {
  let last;
  return app.waitFor(
    () => {
      const body = JSON.stringify(probe()?.body);
      const still = body === last;
      last = body;
      return still && probe();
    },
    { what: 'the island to settle', stepMs: 250 },
  );
}

test('the focus tab’s states and a hover label, on screen', async () => {
  await openPinned();
  await click('tab-focus', 'the focus tab');
  // The task readied by the switch above starts a round.
  await click('next-start', 'the start button of the readied task');
  await app.waitFor(() => probe()?.controls?.['task-query-input'] && probe()?.pending === false, {
    what: 'the running round',
  });
  await click('task-query-input', 'the task finder');
  await new Promise((r) => setTimeout(r, 300));
  xdo('type', '--delay', '40', 'the');
  await app.waitFor(() => probe()?.controls?.['finder-new-task'] && probe()?.controls?.['finder-match'], {
    what: 'the finder rows',
  });
  await grabBody('island-focus-finder.png');

  // Resting on the round's length shows its label under it.
  const length = (await settledBody()).controls['round-length'];
  xdo('mousemove', ...centre(length).map(String));
  const tip = (await app.waitFor(() => probe()?.tip && probe(), { what: 'the hover label' })).tip;
  // Under the control, centred on it.
  assert.ok(Math.abs(tip.x + tip.width / 2 - (length.x + length.width / 2)) <= 1, JSON.stringify({ tip, length }));
  assert.equal(Math.round(tip.y), Math.round(length.y + length.height + 6));
  await new Promise((r) => setTimeout(r, 200));
  grab(
    { x: Math.round(tip.x) - 160, y: Math.round(length.y) - 30, width: tip.width + 320, height: 90 },
    'island-tooltip.png',
  );

  await click('focus-end-early', 'End early');
  await app.waitFor(() => probe()?.controls?.['over-heading'] && probe()?.pending === false, {
    what: 'the round-over view',
  });
  await grabBody('island-focus-round-over.png');
  await click('focus-end-focus', 'End focus');
  await app.waitFor(() => probe()?.controls?.['idle-free-focus'], { what: 'the idle view' });
  await grabBody('island-focus-idle.png');
});

test('the focus tab in Chinese', async () => {
  const home = app.home;
  await app.stop();
  app = await startApp({ home, env: { ZARP_ISLAND_PROBE: probeFile, LANG: 'zh_CN.UTF-8', LANGUAGE: 'zh_CN' } });
  const { driver, By, until } = app;
  await driver.wait(until.elementLocated(By.css('[data-testid="day-blocks"][data-ready="true"]')), 20000);
  await closeFirstRunGuide(app);
  await openPinned();
  await click('tab-focus', 'the focus tab');
  await app.waitFor(() => probe()?.controls?.['idle-free-focus'], { what: 'the idle view' });
  await grabBody('island-focus-idle-zh.png');
});
