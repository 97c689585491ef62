// The window `main` in the real program under X11: menu shortcuts reach the
// front end as "menu-command", "Paste and Match Style" pastes plain text, the
// header's double click zooms the window and back, and our close button hides
// `main` while the program keeps running. Keys and clicks are real X events
// (xdotool's XTest), so they take the same path as the user's.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { join } from 'node:path';
import { appPath, startApp, inPage, callInPage, closeFirstRunGuide, listenInPage } from './harness.mjs';

let app;
let windowId;

const xdo = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();

function geometry(id) {
  const out = xdo('getwindowgeometry', '--shell', id);
  const value = (key) => Number(out.match(new RegExp(`^${key}=(-?\\d+)`, 'm'))[1]);
  return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
}

function visibleMainWindows() {
  try {
    // Each test run has a display of its own: main is its only window of that name.
    return xdo('search', '--onlyvisible', '--name', '^Zarp Calendar$').split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits with 1 when nothing matches
  }
}

// The island's X windows (shown or not).
function islandWindows() {
  try {
    return xdo('search', '--name', '^Zarp Island$').split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

// What the page heard of `event` once `count` deliveries arrived, or after 10 s.
async function heard(event, count) {
  const seen = () => app.driver.executeScript(`return (window.__heard || {})[${JSON.stringify(event)}] || []`);
  try {
    return await app.waitFor(async () => ((await seen()).length >= count ? seen() : null), { timeoutMs: 10000 });
  } catch {
    return seen();
  }
}

// No window manager under Xvfb: main gets the X input focus directly, with
// the pointer over its page so that the keys reach it.
function focusMain() {
  xdo('windowfocus', '--sync', windowId);
  xdo('mousemove', '--window', windowId, '720', '450');
}

before(async () => {
  app = await startApp();
  const { driver, By, until } = app;
  await driver.wait(until.elementLocated(By.id('app-root')), 20000);
  await closeFirstRunGuide(app);
  const found = await app.waitFor(() => visibleMainWindows()[0], { what: 'the X window of main' });
  windowId = found;
});

after(async () => {
  await app?.stop();
});

test('menu shortcuts reach main as menu-command with the command name', async () => {
  assert.equal(await inPage(app.driver, listenInPage, 'menu-command', { kind: 'Any' }, 5150), 'resolve');
  const shortcuts = [
    ['ctrl+k', 'search'],
    ['ctrl+shift+slash', 'toggle-editor-sidebar'],
    ['ctrl+grave', 'go-calendar'],
    ['ctrl+2', 'go-tasks'],
    ['ctrl+comma', 'settings'],
  ];
  focusMain();
  for (const [keys] of shortcuts) xdo('key', keys);
  const payloads = await heard('menu-command', shortcuts.length);
  assert.deepEqual(
    payloads,
    shortcuts.map(([, name]) => name),
  );
  // "settings" opened the settings dialog over the page; Escape closes it.
  await app.waitFor(() => app.driver.executeScript("return document.querySelector('[role=dialog]') !== null"), {
    what: 'the settings dialog',
  });
  xdo('key', 'Escape');
  await app.waitFor(() => app.driver.executeScript("return document.querySelector('[role=dialog]') === null"), {
    what: 'the settings dialog to close',
  });
});

test('Paste and Match Style pastes the clipboard as plain text', async () => {
  // Rich text on the clipboard, copied by the page itself.
  await app.driver.executeScript(`
    const source = document.createElement('div');
    source.id = 'paste-source';
    source.innerHTML = '<b>Bold</b> and <i>plain</i>';
    const target = document.createElement('div');
    target.id = 'paste-target';
    target.contentEditable = 'true';
    document.body.append(source, target);
    const range = document.createRange();
    range.selectNodeContents(source);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    document.execCommand('copy');
  `);
  const pasteWith = async (keys) => {
    await app.driver.executeScript(`
      const target = document.getElementById('paste-target');
      target.innerHTML = '';
      target.focus();`);
    focusMain();
    xdo('key', keys);
    return app.waitFor(
      async () => {
        const html = await app.driver.executeScript(`return document.getElementById('paste-target').innerHTML`);
        return html.includes('Bold') ? html : null;
      },
      { what: `the paste of ${keys}`, timeoutMs: 10000 },
    );
  };
  // The ordinary paste keeps the bold text, so the clipboard really holds rich text.
  assert.match(await pasteWith('ctrl+v'), /<b>Bold<\/b>/);
  const plain = await pasteWith('ctrl+alt+shift+v');
  assert.doesNotMatch(plain, /<b>|<i>|style=/);
  assert.match(plain, /Bold and plain/);
});

test("the header's double click zooms main to the screen and back", async () => {
  const start = geometry(windowId);
  const [screenWidth, screenHeight] = xdo('getdisplaygeometry').split(' ').map(Number);
  const toggle = await inPage(app.driver, callInPage, 'toggle_header_zoom', {});
  assert.deepEqual(toggle, { result: 'resolve', value: null });
  const zoomed = await app.waitFor(
    () => {
      const g = geometry(windowId);
      return g.width === screenWidth && g.height === screenHeight ? g : null;
    },
    { what: 'main to fill the screen', timeoutMs: 5000 },
  );
  assert.equal(zoomed.x, 0);
  assert.equal(zoomed.y, 0);
  // The last frames round to the screen's size before the 0.3 s are over, and
  // a double click while the animation runs is ignored: let it end.
  await new Promise((r) => setTimeout(r, 400));
  await inPage(app.driver, callInPage, 'toggle_header_zoom', {});
  await app.waitFor(
    () => {
      const g = geometry(windowId);
      return g.width === start.width && g.height === start.height && g.x === start.x && g.y === start.y;
    },
    { what: 'main back at its frame', timeoutMs: 5000 },
  );
});

test('our close button hides main and the program keeps running', async () => {
  const frame = geometry(windowId);
  const pageHeight = await app.driver.executeScript('return window.innerHeight');
  // The menu bar sits above the page; the buttons are centred in the page's
  // top 52 points, the close button's left edge 20 points in.
  const menuBarHeight = frame.height - pageHeight;
  xdo('mousemove', '--window', windowId, '27', String(menuBarHeight + 26));
  xdo('click', '1');
  await app.waitFor(() => visibleMainWindows().length === 0, { what: 'main to hide', timeoutMs: 5000 });
  assert.ok(app.isRunning(), 'the program still runs');
  const visible = await inPage(app.driver, callInPage, 'plugin:window|is_visible', {});
  assert.deepEqual(visible, { result: 'resolve', value: false });
  // Reopening the application brings it back.
  process.kill(app.pid, 'SIGUSR2');
  await app.waitFor(() => visibleMainWindows().length === 1, { what: 'main to show again', timeoutMs: 5000 });
});

// The program started again on the same data folder while the first runs with
// `main` closed (the island keeps it running): the second hands over and ends
// with status 0, and the first shows, restores and focuses `main`. Nothing
// of the second stays: no island of its own, no window.
test('a second start hands over to the running program and ends', async () => {
  const frame = geometry(windowId);
  const pageHeight = await app.driver.executeScript('return window.innerHeight');
  xdo('mousemove', '--window', windowId, '27', String(frame.height - pageHeight + 26));
  xdo('click', '1');
  await app.waitFor(() => visibleMainWindows().length === 0, { what: 'main to hide', timeoutMs: 5000 });
  await app.waitFor(() => islandWindows().length === 1, { what: "the first program's island" });

  const second = spawn(appPath, [], {
    env: {
      ...process.env,
      HOME: app.home,
      XDG_DATA_HOME: join(app.home, '.local/share'),
      XDG_CONFIG_HOME: join(app.home, '.config'),
      XDG_CACHE_HOME: join(app.home, '.cache'),
      NO_AT_BRIDGE: '1',
      // A bus of nobody's: what the second program would start on one must not outlive it.
      DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent',
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let said = '';
  second.stderr.on('data', (chunk) => (said += chunk));
  const ended = new Promise((r) => second.once('exit', (code, signal) => r({ code, signal })));
  const outcome = await Promise.race([ended, new Promise((r) => setTimeout(() => r(null), 30000))]);
  if (outcome === null) second.kill('SIGKILL');
  assert.deepEqual(outcome, { code: 0, signal: null }, `the second start: ${said}`);

  await app.waitFor(() => visibleMainWindows().length === 1, { what: 'main to show again', timeoutMs: 10000 });
  assert.equal(xdo('getwindowfocus'), windowId, 'main has the focus');
  assert.ok(app.isRunning(), 'the first program still runs');
  assert.equal(islandWindows().length, 1, 'one island');
});

test('a press on the header band beside the buttons reaches the page', async () => {
  await app.driver.executeScript(`
    window.__bandPresses = 0;
    document.querySelector('[data-zarp-drag-region]').addEventListener('mousedown', () => window.__bandPresses++);`);
  const frame = geometry(windowId);
  const pageHeight = await app.driver.executeScript('return window.innerHeight');
  xdo('mousemove', '--window', windowId, '400', String(frame.height - pageHeight + 20));
  xdo('click', '1');
  await app.waitFor(() => app.driver.executeScript('return window.__bandPresses === 1'), {
    what: 'the press in the page',
    timeoutMs: 5000,
  });
});

test('reduce_transparency answers false: the desktop has no such setting', async () => {
  const answer = await inPage(app.driver, callInPage, 'reduce_transparency', {});
  assert.deepEqual(answer, { result: 'resolve', value: false });
});
