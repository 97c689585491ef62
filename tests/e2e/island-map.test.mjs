// The island's map tab in the real program under X11: the map lists the
// front end's tasks, the arrow keys walk between places, Control with the
// wheel zooms, holding Control alone shows the tab badges, and a double
// click on a place enters the task, whose step rows start a round on that
// step (the workspace remembers the step's id). Keys and the wheel are X
// events sent by xdotool; places come from the island's state probe.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp, callOk, closeFirstRunGuide, grabScreen, grabIslandBody } from './harness.mjs';
import { readIslandProbe } from './island-probe.mjs';

let app;
const home = mkdtempSync(join(tmpdir(), 'zarp-island-map-home-'));
const probeDir = mkdtempSync(join(tmpdir(), 'zarp-island-map-probe-'));
const probeFile = join(probeDir, 'island.json');

const xdo = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
const probe = () => readIslandProbe(probeFile);
const centre = (r) => [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const placeIds = (state) =>
  Object.keys(state?.controls ?? {})
    .filter((k) => k.startsWith('map-place-'))
    .map((k) => k.slice('map-place-'.length))
    .sort();


// The arrow keys' rule on the probe's places: the place ahead (more than 4
// world points) with the smallest along + 2.2 × across; none keeps it.
function expectedNeighbour(state, [dx, dy]) {
  const at = (id) => centre(state.controls[`map-place-${id}`]);
  const [cx, cy] = at(state.selected);
  let best;
  for (const id of placeIds(state)) {
    const [x, y] = at(id);
    const along = dx * (x - cx) + dy * (y - cy);
    if (along <= 4 * state.zoom) continue;
    const score = along + 2.2 * Math.abs(dx * (y - cy) - dy * (x - cx));
    if (best === undefined || score < best.score) best = { id, score };
  }
  return best?.id ?? state.selected;
}

before(async () => {
  xdo('mousemove', '5', '1000');
  app = await startApp({ home, env: { ZARP_ISLAND_PROBE: probeFile, LANG: 'C.UTF-8' } });
  const { driver, By, until } = app;
  await driver.wait(until.elementLocated(By.css('[data-testid="day-blocks"][data-ready="true"]')), 20000);
  await closeFirstRunGuide(app);
  const stored = await callOk(app, 'document_load');
  const projectId = stored.projects?.[0]?.id ?? 'inbox';
  const task = (id, title, extra = {}) => ({ id, projectId, title, hours: 1, status: 'todo', ...extra });
  stored.tasks = [
    task('t-report', 'Write the island report'),
    task('s-outline', 'Outline the sections', { parentId: 't-report' }),
    task('s-draft', 'Draft the summary', { parentId: 't-report' }),
    task('t-plan', 'Plan the trip'),
    task('t-mail', 'Answer the mail'),
    task('t-tax', 'File the taxes'),
  ];
  await callOk(app, 'document_save', { document: stored, expectedOwner: 'local' });
  await driver.navigate().refresh();
  await driver.wait(until.elementLocated(By.css('[data-testid="day-blocks"][data-ready="true"]')), 20000);
});

after(async () => {
  await app?.stop();
  rmSync(probeDir, { recursive: true, force: true });
  rmSync(home, { recursive: true, force: true });
});

test('the map lists the tasks, walks with the arrows and zooms with Control and the wheel', async () => {
  await app.waitFor(() => probe()?.revision >= 1 && probe()?.selected, { what: 'a snapshot with a suggestion' });
  xdo('key', 'alt+space');
  const open = await app.waitFor(
    () => probe()?.open && probe()?.tab === 0 && placeIds(probe()).length === 6 && probe(),
    { what: 'the map with its places' },
  );
  // Every task of the front end's snapshot has its place (steps are tasks too).
  assert.deepEqual(placeIds(open), ['s-draft', 's-outline', 't-mail', 't-plan', 't-report', 't-tax']);
  await sleep(800); // the camera has reached its place
  const shown = probe();
  grabIslandBody(shown, 'island-map.png');
  grabScreen({ x: shown.body.x - 20, y: 0, width: shown.body.width + 40, height: 44 }, 'island-header.png');

  // The arrows follow the rule of the places on screen; at least one moves.
  const seen = new Set([open.selected]);
  for (const [key, dir] of [
    ['Right', [1, 0]],
    ['Down', [0, 1]],
    ['Left', [-1, 0]],
    ['Up', [0, -1]],
    ['Right', [1, 0]],
  ]) {
    await sleep(800);
    const before = probe();
    const expected = expectedNeighbour(before, dir);
    xdo('key', key);
    const after = await app.waitFor(() => probe()?.selected === expected && probe(), {
      what: `${key} to select ${expected}`,
    });
    assert.equal(after.entry, false);
    seen.add(after.selected);
  }
  assert.ok(seen.size > 1, 'the arrows moved the selection');

  // Control with the wheel over the map zooms in by e^(0.012 × 15) per notch.
  const map = probe().controls['island-map'];
  xdo('mousemove', ...centre(map).map(String));
  const zoom = probe().zoom;
  xdo('keydown', 'ctrl', 'click', '4', 'keyup', 'ctrl');
  const zoomed = await app.waitFor(() => probe()?.zoom > zoom && probe(), { what: 'Control and the wheel to zoom' });
  assert.ok(Math.abs(zoomed.zoom - Math.min(2.6, zoom * Math.exp(0.18))) < 1e-6, String(zoomed.zoom));
  // The wheel alone pans, the zoom stays.
  xdo('click', '5');
  await sleep(300);
  assert.equal(probe().zoom, zoomed.zoom);
});

test('holding Control alone shows the tab badges until it is released', async () => {
  xdo('keydown', 'ctrl');
  await app.waitFor(() => probe()?.showsTabShortcuts === true, { what: 'the badges after 0.35 s of Control' });
  xdo('keyup', 'ctrl');
  await app.waitFor(() => probe()?.showsTabShortcuts === false, { what: 'the badges to hide on release' });
});

test('a place and a map control show their hover labels under them; a click takes the label away', async () => {
  const state = probe();
  const map = state.controls['island-map'];
  const inside = (r, [x, y]) => x >= r.x && x <= r.x + r.width && y >= r.y && y <= r.y + r.height;
  const controls = ['map-zoom-in', 'map-zoom-out', 'map-locate'].map((k) => state.controls[k]);
  const titles = { 't-plan': 'Plan the trip', 't-mail': 'Answer the mail', 't-tax': 'File the taxes' };
  const id = Object.keys(titles).find((k) => {
    const at = centre(state.controls[`map-place-${k}`]);
    return inside(map, at) && !controls.some((c) => inside(c, at));
  });
  assert.ok(id, 'a place in sight');
  const place = state.controls[`map-place-${id}`];
  xdo('mousemove', ...centre(place).map(String));
  const tipped = await app.waitFor(() => probe()?.tipTitle === titles[id] && probe(), {
    what: `the hover label of ${id}`,
  });
  // Under the place, centred on it (the island hangs from the screen's top).
  assert.ok(tipped.tip.y >= place.y + place.height / 2, JSON.stringify({ tip: tipped.tip, place }));
  assert.ok(Math.abs(tipped.tip.x + tipped.tip.width / 2 - centre(place)[0]) <= 2, JSON.stringify(tipped.tip));
  await sleep(300); // the label's window has been drawn
  grabScreen(
    { x: tipped.body.x - 20, y: 0, width: tipped.body.width + 40, height: tipped.tip.y + tipped.tip.height + 10 },
    'island-map-tip.png');

  // Sliding on to the zoom button shows its label at once; a click takes
  // it down and still zooms.
  const zoomIn = state.controls['map-zoom-in'];
  xdo('mousemove', ...centre(zoomIn).map(String));
  const control = await app.waitFor(() => probe()?.tipTitle === 'Zoom in (pinch out)' && probe(), {
    what: 'the zoom button\'s hover label',
  });
  assert.ok(control.tip.y >= zoomIn.y + zoomIn.height / 2, JSON.stringify(control.tip));
  const zoom = control.zoom;
  xdo('click', '1');
  await app.waitFor(() => probe()?.tip === null && probe()?.zoom > zoom, { what: 'the click to zoom and hide the label' });
  xdo('mousemove', '5', '1000');
});

test("a double click on a place enters the task and a step's double click starts a round on that step", async () => {
  const state = probe();
  xdo('mousemove', ...centre(state.controls['map-place-t-report']).map(String));
  xdo('click', '--repeat', '2', '--delay', '90', '1');
  const entered = await app.waitFor(() => probe()?.entry && probe()?.controls?.['step-row-1'] && probe(), {
    what: 'the step overlay of the entered task',
  });
  assert.equal(entered.selected, 't-report');
  assert.equal(entered.zoom, 2.8);
  await sleep(800);
  grabIslandBody(probe(), 'island-map-steps.png');

  xdo('mousemove', ...centre(probe().controls['step-row-1']).map(String));
  xdo('click', '--repeat', '2', '--delay', '90', '1');
  const document = await app.waitFor(
    async () => {
      const d = await callOk(app, 'document_load');
      return d.tasks.find((t) => t.id === 't-report')?.islandStepId && d;
    },
    { what: 'the round to start on the second step' },
  );
  assert.equal(document.tasks.find((t) => t.id === 't-report').islandStepId, 's-draft');
  const timer = document.plugins?.data?.['zarp.pomodoro']?.timer;
  assert.equal(timer?.status, 'running');
  assert.equal(timer?.target?.id, 'task:t-report');
});

test('a Control-dragged compact icon keeps its new place after a restart', async () => {
  xdo('mousemove', '5', '1000');
  if (probe()?.open) xdo('key', 'alt+space');
  const closed = await app.waitFor(() => probe()?.open === false && probe()?.controls?.['compact-notch'] && probe(), {
    what: 'the compact bar',
  });
  await sleep(500); // the collapse has settled
  grabScreen({ x: closed.body.x - 20, y: 0, width: closed.body.width + 40, height: 40 }, 'island-compact-bar.png');
  const notch = closed.controls['compact-notch'];
  const notchCentre = notch.x + notch.width / 2;
  // The right wing's last icon goes to the left wing (a fourth icon on a
  // full side would be refused).
  const rightIcons = Object.keys(closed.controls)
    .filter((k) => k.startsWith('compact-tab-') && centre(closed.controls[k])[0] > notchCentre)
    .sort((a, b) => closed.controls[a].x - closed.controls[b].x);
  const icon = rightIcons.at(-1);
  assert.ok(icon, 'a compact icon right of the notch');
  const target = Math.round(notch.x - 12);
  const isLeft = (state) => state?.controls?.[icon] && centre(state.controls[icon])[0] < notchCentre;
  // On a loaded machine the island may take the first gesture's press late
  // (before it saw Control); a person would drag again, and so does the test.
  for (let attempt = 1; attempt <= 3 && !isLeft(probe()); attempt += 1) {
    // A slow gesture may have let the pointer's rest open the island: start again from the closed bar.
    xdo('mousemove', '5', '1000');
    if (probe()?.open) xdo('key', 'alt+space');
    const bar = await app.waitFor(() => probe()?.open === false && probe()?.controls?.[icon] && probe(), {
      what: 'the compact bar again',
    });
    const [x, y] = centre(bar.controls[icon]);
    xdo('keydown', 'ctrl');
    await sleep(100);
    xdo('mousemove', String(x), String(y));
    await sleep(100);
    xdo('mousedown', '1');
    for (let step = 1; step <= 10; step += 1) {
      xdo('mousemove', String(Math.round(x + ((target - x) * step) / 10)), String(y));
      await sleep(50);
    }
    xdo('mouseup', '1');
    xdo('keyup', 'ctrl');
    xdo('mousemove', '5', '1000');
    await app.waitFor(() => isLeft(probe()), { what: `${icon} to move left of the notch`, timeoutMs: 8000 }).catch(
      () => undefined,
    );
  }
  assert.ok(isLeft(probe()), `${icon} did not move left of the notch`);

  await app.stop();
  rmSync(probeFile, { force: true });
  app = await startApp({ home, env: { ZARP_ISLAND_PROBE: probeFile, LANG: 'C.UTF-8' } });
  const restarted = await app.waitFor(() => probe()?.controls?.['compact-notch'] && probe(), {
    what: 'the compact bar after the restart',
  });
  assert.ok(isLeft(restarted), JSON.stringify(restarted.controls[icon]));
});
