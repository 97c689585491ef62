// The island's shadow under a compositing manager, in the real program under
// X11: xcompmgr runs on this suite's display before the program starts, so
// the island window gets an alpha channel (a 32-bit visual) and draws the
// body's shadow into a band below it; that band darkens what lies beneath,
// and a click in it still reaches the window beneath (the island takes the
// pointer only on its body). Places come from the island's state probe;
// pixels are read back from the X server with ImageMagick's import.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp, inPage, callInPage, closeFirstRunGuide, waitFor } from './harness.mjs';
import { readIslandProbe } from './island-probe.mjs';

let app;
let compositor;
const probeDir = mkdtempSync(join(tmpdir(), 'zarp-island-shadow-probe-'));
const probeFile = join(probeDir, 'island.json');

const xdo = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
const probe = () => readIslandProbe(probeFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const PAGE = 0xc0; // the backdrop's grey

// Waits until a region's brightness passes `test`, and returns it: the
// compositor repaints a few frames after the island changes, later still on a
// busy machine, so one read after a fixed pause can see the frame before.
async function brightnessWhen(region, test, what) {
  const seen = await app.waitFor(
    () => {
      const value = brightness(region);
      return test(value) ? { value } : null;
    },
    { what, stepMs: 100 },
  );
  return seen.value;
}

async function call(command, args = {}) {
  const answer = await inPage(app.driver, callInPage, command, args);
  assert.equal(answer.result, 'resolve', `${command}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

function screenSize() {
  const [width, height] = xdo('getdisplaygeometry').split(' ').map(Number);
  return { width, height };
}

// The mean brightness (0 to 255) of a screen region, read from the X server.
function brightness({ x, y, width, height }) {
  const crop = `${width}x${height}+${x}+${y}`;
  const rgb = execFileSync('import', ['-window', 'root', '-crop', crop, '-depth', '8', 'rgb:-']);
  let sum = 0;
  for (const byte of rgb) sum += byte;
  return sum / rgb.length;
}

function grab(region, file) {
  const dir = process.env.ZARP_E2E_SCREENSHOTS;
  if (!dir) return;
  const { x, y, width, height } = region;
  execFileSync('import', ['-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, '+repage', join(dir, file)]);
}

// The X window tree names xcompmgr's own window once it holds the
// compositing manager's selection.
const compositorReady = () => / "xcompmgr"/.test(execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' }));

// Waits until the island's body stops changing size.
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

before(async () => {
  compositor = spawn('xcompmgr', [], { stdio: 'ignore' });
  await waitFor(compositorReady, { what: 'xcompmgr to manage the display' });
  xdo('mousemove', '5', String(screenSize().height - 5)); // the pointer away from the island
  app = await startApp({ env: { ZARP_ISLAND_PROBE: probeFile, LANG: 'C.UTF-8' } });
  const { driver, By, until } = app;
  await driver.wait(until.elementLocated(By.css('[data-testid="day-blocks"][data-ready="true"]')), 20000);
  await closeFirstRunGuide(app);
  // A plain grey page under the island, which records where it is pressed:
  // what the shadow darkens and where a click through the band lands.
  await inPage(app.driver, (done) => {
    const cover = document.createElement('div');
    cover.id = 'shadow-backdrop';
    cover.style.cssText = 'position:fixed;inset:0;z-index:2147483647;background:#c0c0c0';
    window.backdropPresses = [];
    cover.addEventListener('mousedown', (e) => window.backdropPresses.push([e.screenX, e.screenY]));
    document.body.appendChild(cover);
    done(true);
  });
});

after(async () => {
  await app?.stop();
  compositor?.kill();
  rmSync(probeDir, { recursive: true, force: true });
});

test('under a compositing manager the open island casts its shadow below the body, and clicks pass through it', async () => {
  await app.waitFor(() => probe()?.visible && probe(), { what: 'the island' });
  // The island window has an alpha channel.
  const id = xdo('search', '--name', '^Zarp Island$').split('\n')[0];
  assert.match(execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' }), /Depth: 32/);

  xdo('key', 'alt+space');
  await app.waitFor(() => probe()?.open === true, { what: 'the hot key to open the island' });
  await sleep(500);
  const { body } = await settledBody();
  const bottom = body.y + body.height;
  // Four rows just below the middle half of the body; the shadow falls
  // there, straight down (no offset) and soft.
  const band = { x: Math.round(body.x + body.width / 4), y: bottom + 1, width: Math.round(body.width / 2), height: 4 };
  const shaded = await brightnessWhen(band, (b) => b < PAGE - 10, 'the shadow below the open body');
  grab({ x: body.x - 60, y: 0, width: body.width + 120, height: body.height + 60 }, 'island-shadow.png');
  // The body stays opaque black above the band: the translucent window
  // shows nothing of the page through it.
  assert.ok(brightness({ ...band, y: bottom - 8 }) < 2);

  // A press in the band lands on the page beneath, and the island stays open.
  const [px, py] = [Math.round(body.x + body.width / 2), bottom + 6];
  xdo('mousemove', String(px), String(py), 'click', '1');
  const presses = await app.waitFor(
    () => app.driver.executeScript(() => (window.backdropPresses.length ? window.backdropPresses : null)),
    { what: 'the press to reach the page beneath' },
  );
  assert.deepEqual(presses.at(-1), [px, py]);
  assert.equal(probe().open, true);

  // The same band once the island has collapsed to the compact bar far above
  // it: the plain page.
  xdo('key', 'alt+space');
  await app.waitFor(() => probe()?.open === false, { what: 'the hot key to collapse the island' });
  await settledBody();
  const plain = await brightnessWhen(band, (b) => Math.abs(b - PAGE) < 1, 'the plain page where the shadow was');
  assert.ok(plain - shaded > 10, JSON.stringify({ shaded, plain }));
});

test('under a compositing manager the compact body enlarged under the pointer is drawn whole and takes the pointer', async () => {
  const hoverScaleIs = (want) => (p) => p && Math.abs(p.hoverScale - want) < 1e-6;
  xdo('mousemove', '5', String(screenSize().height - 5));
  if (probe()?.open) xdo('key', 'alt+space');
  // A white body that resting on does not open, at the largest scale.
  await call('island_preferences', { preferences: { hover: false, hoverScale: 1.1, light: true } });
  await app.waitFor(() => probe()?.open === false && hoverScaleIs(1)(probe()), { what: 'the compact island' });
  const { body } = await settledBody();
  const cx = Math.round(body.x + body.width / 2);
  // Just below the body at rest: the page (under the hover shadow once the
  // pointer is over it, never white).
  const below = { x: cx - 20, y: 31, width: 40, height: 1 };
  assert.ok(brightness(below) < 0xd0);
  xdo('mousemove', String(cx), '15');
  await app.waitFor(() => probe()?.hovering && hoverScaleIs(1.1)(probe()), { what: 'the body to grow' });
  // The enlarged body's lower edge is drawn there, white over the page.
  await brightnessWhen(below, (b) => b > 0xf0, 'the enlarged body drawn over the page');
  grab({ x: body.x - 40, y: 0, width: body.width + 80, height: 80 }, 'island-compact-hover-shadow.png');
  // Its enlarged rim is only drawn: the pointer there has left the body.
  xdo('mousemove', String(body.x - 3), '15');
  await app.waitFor(() => probe()?.hovering === false && hoverScaleIs(1)(probe()), {
    what: 'the body to shrink back once the pointer left it',
  });
  await call('island_preferences', { preferences: { hover: true, hoverScale: 1.02, light: false } });
});
