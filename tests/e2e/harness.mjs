// Starts WebKitWebDriver and, through it, the real zarp-calendar in a private
// home folder and a session bus of its own; hands the tests a WebDriver
// session on the window `main`. A suite that leaves a process of its run
// behind fails.
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { mkdtempSync, readFileSync, readdirSync, existsSync, rmSync } from 'node:fs';
import { connect, createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Builder, By, until } from 'selenium-webdriver';

const here = dirname(fileURLToPath(import.meta.url));
export const appPath = resolve(process.env.ZARP_APP ?? join(here, '../../build/src/zarp-calendar'));

// A test that drives a real outside program (a test peer: Claude Code from
// tests/agents, a Debian tool the bootstrap installs) asks for it here. When
// `path` is there: false. When it is missing: the text for the test's `skip`,
// naming the peer; under CI=true it throws that text instead, which fails the
// suite, since a skipped test passes and a CI run that never installed the
// peers must not look whole.
export function peerMissing(path, what) {
  if (existsSync(path)) return false;
  const message = `missing test peer: ${what} (${path}; scripts/bootstrap installs it)`;
  if (process.env.CI === 'true') throw new Error(`${message}, required under CI=true`);
  return message;
}

// Every process this suite starts inherits this variable, and so do the
// daemons they start in turn, even those that leave the process group (a
// session bus autolaunched through X11 detaches into a session of its own).
// Environments built from scratch take it through `runMark`.
const kRunMarkName = 'ZARP_E2E_RUN';
export const runMark = { [kRunMarkName]: randomUUID() };
Object.assign(process.env, runMark);

// The processes other than this one whose environment holds `mark`, as
// "pid command line" lines. A process that has ended and waits to be reaped
// has no environment left, so it is not counted.
export function processesWithMark(mark = runMark) {
  const [[name, value]] = Object.entries(mark);
  const entry = Buffer.from(`${name}=${value}\0`);
  const found = [];
  for (const pid of readdirSync('/proc').filter((each) => /^\d+$/.test(each))) {
    if (Number(pid) === process.pid) continue;
    let environ;
    let command;
    try {
      environ = readFileSync(`/proc/${pid}/environ`);
      command = readFileSync(`/proc/${pid}/cmdline`, 'utf8').replaceAll('\0', ' ').trim();
    } catch {
      continue; // ended meanwhile, or another user's
    }
    if (environ.includes(entry)) found.push({ pid: Number(pid), command });
  }
  return found;
}

// A session bus of the suite's own, for `env`'s processes: left to
// themselves, GTK programs on an X display autolaunch one that detaches and
// outlives them, and the bus starts the accessibility bus beside it. What
// the bus starts for its clients ends when it goes.
export async function startSessionBus(env = process.env) {
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    env,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const exited = new Promise((r) => bus.once('exit', r));
  const address = await new Promise((res, rej) => {
    let text = '';
    bus.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) res(text.slice(0, text.indexOf('\n')).trim());
    });
    bus.once('error', rej);
    bus.once('exit', (code) => rej(new Error(`dbus-daemon ended with ${code}`)));
  });
  return {
    address,
    async stop() {
      bus.kill('SIGTERM');
      await exited;
    },
  };
}

const pause = (ms) => Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);

// Gives the processes of the run still there after `graceMs` (those ending
// on their own after their bus or parent went get that long), having killed
// them so that one faulty suite does not weigh on the next.
export function reapLeftProcesses({ mark = runMark, graceMs = 5000 } = {}) {
  const deadline = Date.now() + graceMs;
  let left = processesWithMark(mark);
  while (left.length > 0 && Date.now() < deadline) {
    pause(100);
    left = processesWithMark(mark);
  }
  for (const { pid } of left) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // ended meanwhile
    }
  }
  return left;
}

// When the suite's process ends (after every test and hook): none of its
// processes may be left. Synchronous, as an exit handler must be.
process.on('exit', () => {
  const left = reapLeftProcesses();
  if (left.length === 0) return;
  console.error(
    `harness: processes of this suite were left running (now killed):\n${left
      .map(({ pid, command }) => `  ${pid} ${command}`)
      .join('\n')}`,
  );
  process.exitCode = 1;
});

// Whether something accepts connections on the port now.
function listening(port) {
  return new Promise((res) => {
    const socket = connect(port, '127.0.0.1');
    socket.once('connect', () => {
      socket.destroy();
      res(true);
    });
    socket.once('error', () => res(false));
  });
}

function freePort() {
  return new Promise((res, rej) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => res(port));
    });
    server.on('error', rej);
  });
}

export async function waitFor(predicate, { timeoutMs = 20000, stepMs = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    let value;
    try {
      value = await predicate();
    } catch (error) {
      // A query that meets a node the page is replacing fails as stale;
      // the page is still changing, so ask again.
      if (error?.name !== 'StaleElementReferenceError') throw error;
    }
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, stepMs));
  }
}

// Clicks what `css` finds until `done()` says yes, again every 3 s: for a
// click that a second one does not undo (choosing an option), which a busy
// machine may lose, or make on an element the page is drawing again.
export async function clickUntil(app, css, done, what) {
  let clickedAt = 0;
  return waitFor(
    async () => {
      if (await done()) return true;
      const [element] = await app.driver.findElements(app.By.css(css));
      if (element && Date.now() - clickedAt > 3000 && (await element.isDisplayed())) {
        await element.click();
        clickedAt = Date.now();
      }
      return false;
    },
    { what, stepMs: 200 },
  );
}

// A session that ends while the program runs on means that one of its
// WebKit processes ended (the program's stderr says so for a page's process)
// or that its automation session was dropped: the processes left, and their
// ages against the program's (a restarted one is younger), tell which.
async function reportLostSession(driver, pid) {
  try {
    await driver.executeScript('return 1');
    return;
  } catch (error) {
    if (error.name !== 'NoSuchSessionError') return;
  }
  let running = true;
  try {
    process.kill(pid, 0);
  } catch {
    running = false;
  }
  if (!running) return; // launch-app.sh has said how it ended
  const ps = (...args) => spawnSync('ps', args, { encoding: 'utf8' }).stdout.trim();
  const age = ps('-o', 'etimes=', '-p', String(pid));
  const children = ps('-o', 'pid,etimes,args', '--ppid', String(pid));
  console.error(`harness: the WebDriver session was lost while the program (pid ${pid}, ${age} s old) runs; ` +
    `its child processes:\n${children}`);
}

// A fixed-offset zone ("Etc/GMT-N" is N hours east of UTC) in which the
// local time is now about `hour` o'clock: a suite whose cases plan around
// "now" (a free slot before the day's end, a block that must not cross
// midnight) sets it as TZ for itself and the program, and so runs the same
// at any time of the real day.
export function zoneWhereItIsNow(hour) {
  let offset = hour - new Date().getUTCHours();
  if (offset < -12) offset += 24;
  if (offset > 14) offset -= 24;
  if (offset === 0) return 'Etc/GMT';
  return offset > 0 ? `Etc/GMT-${offset}` : `Etc/GMT+${-offset}`;
}

// `home`: a home folder to start in (kept at stop), so that a second start
// finds what the first one stored; by default a new one that stop removes.
// `program`: the file to start in place of the built program (a copy of it);
// `env`: extra environment variables for the program (a DBUS_SESSION_BUS_ADDRESS
// among them puts it on that bus instead of one that stop ends); `browserName`: the name
// the program gives its automation session (another program than ours, such
// as the benchmarks' bare web view, gives its own).
// A program that ends before the driver's session has started (no display,
// a crash at its start) leaves WebKitWebDriver waiting for it for good:
// this fails the start at once with the program's status and last lines.
async function programEndedBeforeSession(state, settled) {
  while (!settled()) {
    const statusFile = join(state, 'status');
    if (existsSync(statusFile)) {
      const status = readFileSync(statusFile, 'utf8').trim();
      const stderrFile = join(state, 'stderr');
      const said = existsSync(stderrFile) ? readFileSync(stderrFile, 'utf8').trim().split('\n').slice(-3).join(' | ') : '';
      throw new Error(`the program ended with status ${status} before its session started${said ? `: ${said}` : ''}`);
    }
    await new Promise((r) => setTimeout(r, 200));
  }
}

export async function startApp({
  home: givenHome,
  program = appPath,
  env: extraEnv = {},
  browserName = 'Zarp Calendar',
} = {}) {
  if (!existsSync(program)) throw new Error(`program not built: ${program}`);
  const home = givenHome ?? mkdtempSync(join(tmpdir(), 'zarp-e2e-home-'));
  const removeHome = () => givenHome === undefined && rmSync(home, { recursive: true, force: true });
  const state = mkdtempSync(join(tmpdir(), 'zarp-e2e-state-'));
  const port = await freePort();
  // Never the desktop session's bus of whoever runs the tests, and no
  // accessibility bridge: no test reads the accessibility tree.
  const ownBus = 'DBUS_SESSION_BUS_ADDRESS' in extraEnv ? null : await startSessionBus();
  const env = {
    ...process.env,
    ...(ownBus && { DBUS_SESSION_BUS_ADDRESS: ownBus.address }),
    NO_AT_BRIDGE: '1',
    HOME: home,
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_CACHE_HOME: join(home, '.cache'),
    ZARP_E2E_APP: program,
    ZARP_E2E_STATE: state,
    ...extraEnv,
  };
  // Its own process group: the driver, the launcher and the program end together.
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
    env,
    stdio: ['ignore', 'inherit', 'inherit'],
    detached: true,
  });
  const killGroup = (signal) => {
    try {
      process.kill(-driverProcess.pid, signal);
    } catch {
      // the group has ended
    }
  };
  const driverExited = new Promise((r) => driverProcess.on('exit', r));
  let driver;
  let sessionSettled = false;
  try {
    // The driver listens a moment after it starts (seconds on a busy machine);
    // a session asked for before that is refused.
    await waitFor(() => listening(port), { what: `WebKitWebDriver to listen on port ${port}` });
    const session = new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({
        browserName,
        'webkitgtk:browserOptions': { binary: join(here, 'launch-app.sh'), args: ['--automation'] },
      })
      .build();
    session.catch(() => {}); // settled below, or abandoned with the driver
    driver = await Promise.race([session, programEndedBeforeSession(state, () => sessionSettled)]);
  } catch (error) {
    killGroup('SIGKILL');
    await driverExited;
    await ownBus?.stop();
    removeHome();
    rmSync(state, { recursive: true, force: true });
    throw error;
  } finally {
    sessionSettled = true;
  }

  const pid = await waitFor(() => existsSync(join(state, 'pid')) && Number(readFileSync(join(state, 'pid'), 'utf8')), {
    what: 'the program to start',
  });

  return {
    driver,
    pid,
    home,
    By,
    until,
    waitFor,
    state,
    // The program's exit status once it has ended, else null.
    exitStatus() {
      const file = join(state, 'status');
      return existsSync(file) ? Number(readFileSync(file, 'utf8').trim()) : null;
    },
    isRunning() {
      try {
        process.kill(pid, 0);
        return true;
      } catch {
        return false;
      }
    },
    async stop() {
      await reportLostSession(driver, pid);
      try {
        await driver.quit();
      } catch {
        // The session is gone when the program has already exited.
      }
      killGroup('SIGKILL');
      await driverExited;
      await ownBus?.stop();
      removeHome();
      rmSync(state, { recursive: true, force: true });
    },
  };
}

// Runs `fn(done, ...args)` in the page as an asynchronous script.
export function inPage(driver, fn, ...args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     (${fn.toString()})(done, ...args);`,
    ...args,
  );
}

// The raw call of the IPC contract (docs/ipc.md), so the tests can also send
// what the front end's client never would, such as a wrong invoke key.
export const callInPage = (done, command, args, key) => {
  const internals = window.__ZARP_INTERNALS__;
  fetch(`ipc://localhost/${encodeURIComponent(command)}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'Zarp-Invoke-Key': key ?? internals.invokeKey },
    body: JSON.stringify(args ?? {}),
  })
    .then(async (r) => done({ result: r.headers.get('Zarp-Ipc-Result'), value: await r.json() }))
    .catch((e) => done({ result: 'network-error', value: String(e) }));
};

// Records in the page every delivery of `event` to `target` under the
// listener id `handler`, in window.__heard[event], beside the front end's own
// listeners. Gives the listen call's result header.
export const listenInPage = (done, event, target, handler) => {
  const internals = window.__ZARP_INTERNALS__;
  window.__heard = window.__heard ?? {};
  window.__heard[event] = [];
  const previous = internals.onEvent;
  internals.onEvent = (name, id, payload) => {
    if (id === handler) window.__heard[name].push(payload);
    else previous?.(name, id, payload);
  };
  fetch(`ipc://localhost/${encodeURIComponent('plugin:event|listen')}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'Zarp-Invoke-Key': internals.invokeKey },
    body: JSON.stringify({ event, target, handler }),
  }).then((r) => done(r.headers.get('Zarp-Ipc-Result')));
};

// A region of the screen as PNG in ZARP_E2E_SCREENSHOTS, when that is set
// (ImageMagick's import reads the X server).
export function grabScreen(region, file) {
  const dir = process.env.ZARP_E2E_SCREENSHOTS;
  if (!dir) return;
  const { x, y, width, height } = region;
  execFileSync('import', ['-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, '+repage', join(dir, file)]);
}
// The island's body, as its state probe places it, with a margin.
export const grabIslandBody = (state, file) =>
  grabScreen({ x: state.body.x - 20, y: 0, width: state.body.width + 40, height: state.body.height + 20 }, file);

// Calls `command` from the page and asserts that it resolved; gives its value.
export async function callOk(app, command, args = {}) {
  const answer = await inPage(app.driver, callInPage, command, args);
  assert.equal(answer.result, 'resolve', `${command}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

// Whether the window `onboarding` exists and shows.
export async function firstRunGuideShown(app) {
  return (
    (await callOk(app, 'plugin:window|get_all_windows')).includes('onboarding') &&
    (await callOk(app, 'plugin:window|is_visible', { label: 'onboarding' }))
  );
}

// The first-run guide's Connect for Google Calendar (its first provider), as a
// person uses it: the guide opens main's accounts dialog on Google's page, and
// that page's Connect is pressed. Leaves the driver on `main` and gives the
// guide's window handle, for the caller to come back to.
export async function connectGoogleFromFirstRunGuide(app) {
  const { driver } = app;
  const main = await driver.getWindowHandle();
  await app.waitFor(() => firstRunGuideShown(app), { what: 'the first-run guide to show', timeoutMs: 60000 });
  const guide = await app.waitFor(async () => (await driver.getAllWindowHandles()).find((h) => h !== main), {
    what: "the guide's window handle",
  });
  await driver.switchTo().window(guide);
  await (await driver.wait(until.elementLocated(By.css('[data-testid="guide-dot-accounts"]')), 20000)).click();
  await (await driver.wait(until.elementLocated(By.css('[data-testid="guide-account-calendar:google"]')), 20000)).click();
  await driver.switchTo().window(main);
  const submit = await driver.wait(
    until.elementLocated(By.css('[data-testid="calendar-connect-form-google"] [data-testid="calendar-connect-submit"]')),
    20000,
  );
  await driver.wait(until.elementIsVisible(submit), 20000);
  await submit.click();
  return guide;
}

// A fresh home folder is a first start: `main` opens the first-run guide in
// the window `onboarding` (also titled "Zarp Calendar"). Tests of `main` alone
// put it off the way the user would, by closing its window.
// In the guide's window: waits until the guide shows Google connected, then
// puts the guide away from its overview (as a person pressing "Later" would).
export async function putAwayGuideWithGoogle(app) {
  const { driver } = app;
  await driver.wait(
    until.elementLocated(By.css('[data-testid="guide-account-calendar:google"][data-connected="true"]')),
    20000,
  );
  await driver.findElement(By.css('[data-testid="guide-dot-overview"]')).click();
  await (await driver.wait(until.elementLocated(By.css('.permission-guide .pg-buttons button')), 20000)).click();
}

export async function closeFirstRunGuide(app) {
  await app.waitFor(() => firstRunGuideShown(app), { what: 'the first-run guide to show' });
  await callOk(app, 'plugin:window|close', { label: 'onboarding' });
  await app.waitFor(async () => !(await callOk(app, 'plugin:window|get_all_windows')).includes('onboarding'), {
    what: 'the first-run guide to close',
  });
}
