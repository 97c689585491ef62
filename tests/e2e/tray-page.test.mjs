// The web tray page, the tray of a program started without its native
// surfaces (ZARP_NATIVE_ISLAND=off), under X11: a tray host (trayer) holds
// the status item; a click on it opens the web tray page, which shows the
// block in progress and the next one, and "Start Focus" there starts the
// focus timer in the workspace. Clicks are real X events (xdotool's XTest).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { startApp, inPage, callInPage, closeFirstRunGuide, zoneWhereItIsNow } from './harness.mjs';

// The blocks stored below run from now - 10 to now + 90 minutes, inside today:
// the suite and the program run in a zone where it is now mid-morning.
process.env.TZ = zoneWhereItIsNow(10);
import { clickStatusItem, findStatusItem } from './tray-host.mjs';

let app;
let trayHost;

async function call(command, args = {}) {
  const answer = await inPage(app.driver, callInPage, command, args);
  assert.equal(answer.result, 'resolve', `${command}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

const pad = (n) => String(n).padStart(2, '0');
const today = (d = new Date()) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;

before(async () => {
  // The tray host docks status items at the top of the screen.
  trayHost = spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'request', '--height', '32'], {
    stdio: 'ignore',
  });
  // The last test asks the core's island commands with the island absent.
  app = await startApp({ env: { ZARP_NATIVE_ISLAND: 'off' } });
  const { driver, By, until } = app;
  await driver.wait(until.elementLocated(By.css('[data-testid="day-blocks"][data-ready="true"]')), 20000);
  await closeFirstRunGuide(app);

  // A block in progress and one later today, stored by the core, then loaded
  // by the front end as at any start.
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
});

after(async () => {
  await app?.stop();
  trayHost?.kill();
});

test('the status item opens the tray page with the block in progress and the next one', async () => {
  const { driver, By, until } = app;
  // The front end has pushed its agenda to the core.
  await app.waitFor(async () => (await call('tray_snapshot')).focus?.id === 'block-now', {
    what: 'the agenda to reach the tray',
  });

  // The status item is the host's embedded icon window.
  const icon = await findStatusItem(app);
  clickStatusItem(icon, 1);

  const main = await driver.getWindowHandle();
  const trayWindow = await app.waitFor(
    async () => (await driver.getAllWindowHandles()).find((handle) => handle !== main),
    { what: 'the tray window' },
  );
  await driver.switchTo().window(trayWindow);
  const title = await driver.wait(until.elementLocated(By.css('[data-testid="tray-focus-title"]')), 20000);
  assert.equal(await title.getText(), 'Write the tray report');
  if (process.env.ZARP_E2E_SCREENSHOTS) {
    writeFileSync(process.env.ZARP_E2E_SCREENSHOTS + '/tray-page.png', await driver.takeScreenshot(), 'base64');
  }
  const upcoming = await driver.findElements(By.css('[data-testid="tray-upcoming-title"]'));
  assert.deepEqual(await Promise.all(upcoming.map((u) => u.getAttribute('textContent'))), ['Review with Ann']);

  // "Start Focus" goes to the core, which hides the tray window and tells main.
  await driver.findElement(By.css('[data-testid="tray-start-focus"]')).click();
  await driver.switchTo().window(main);
  await app.waitFor(async () => !(await call('plugin:window|is_visible', { label: 'tray' })), {
    what: 'the tray window to hide',
  });
  const timer = await app.waitFor(
    async () => (await call('document_load')).plugins?.data?.['zarp.pomodoro']?.timer,
    { what: 'the focus timer to be saved with the workspace' },
  );
  assert.equal(timer.status, 'running');
  assert.equal(timer.mode, 'focus');
  assert.equal(timer.title, 'Write the tray report');
  assert.equal(timer.target.id, 'block-now');
  // The timer reaches the tray as well.
  const snapshot = await app.waitFor(async () => (await call('tray_snapshot')).pluginFocus, {
    what: 'the timer to reach the tray',
  });
  assert.equal(snapshot.instanceId, timer.id);
  assert.equal(snapshot.status, 'running');

  // Opened again (a right click does as well), the tray page shows the running timer above the block.
  clickStatusItem(icon, 3);
  await app.waitFor(async () => call('plugin:window|is_visible', { label: 'tray' }), { what: 'the tray window' });
  await driver.switchTo().window(trayWindow);
  const left = await driver.wait(until.elementLocated(By.css('[data-testid="tray-timer-left"]')), 20000);
  assert.match(await left.getAttribute('textContent'), /^(2[45]|60):\d\d$/);
  if (process.env.ZARP_E2E_SCREENSHOTS) {
    writeFileSync(process.env.ZARP_E2E_SCREENSHOTS + '/tray-page-timer.png', await driver.takeScreenshot(), 'base64');
  }
  await driver.switchTo().window(main);
});

test('"Ask AI About Deferring" asks the assistant in a new chat thread of main', async () => {
  const { driver, By, until } = app;
  const icon = await findStatusItem(app);
  // The status item toggles the tray page: open it unless it is still open.
  if (!(await call('plugin:window|is_visible', { label: 'tray' }))) clickStatusItem(icon, 1);
  await app.waitFor(async () => call('plugin:window|is_visible', { label: 'tray' }), { what: 'the tray window' });
  const main = await driver.getWindowHandle();
  const trayWindow = await app.waitFor(
    async () => (await driver.getAllWindowHandles()).find((handle) => handle !== main),
    { what: 'the tray window' },
  );
  await driver.switchTo().window(trayWindow);
  await driver.wait(until.elementLocated(By.css('[data-testid="tray-ask-defer"]')), 20000).click();
  await driver.switchTo().window(main);
  // The chat panel opens on a new thread whose message names the block.
  const asked = await driver.wait(until.elementLocated(By.css('[data-testid="chat-user-message"]')), 20000);
  assert.match(await asked.getText(), /Write the tray report/);
  const threads = await app.waitFor(async () => {
    const stored = Object.values((await call('document_load')).threads ?? {});
    return stored.some((t) => (t.messages ?? []).some((m) => m.role === 'user' && /Write the tray report/.test(m.text))) && stored;
  }, { what: 'the thread with the question to be saved' });
  assert.ok(threads.length >= 1);
});

test('the island commands answer from main with the native module absent', async () => {
  const answer = (command, args) => inPage(app.driver, callInPage, command, args);
  assert.deepEqual(await answer('island_snapshot', { snapshot: { revision: -1, tasks: [] } }), {
    result: 'reject',
    value: 'Invalid island revision',
  });
  assert.deepEqual(await answer('island_snapshot', { snapshot: { revision: 3, tasks: [] } }), {
    result: 'resolve',
    value: null,
  });
  assert.deepEqual(await answer('island_preferences', {}), {
    result: 'reject',
    value: 'Invalid or unavailable island preferences',
  });
  assert.deepEqual(await answer('island_ack', { requestId: 'never' }), {
    result: 'reject',
    value: 'Unknown island action acknowledgment',
  });
  assert.deepEqual(await answer('agent_respond_permission', { runId: 'r', requestId: 'p', optionIds: ['allow'] }), {
    result: 'reject',
    value: '授权请求已结束',
  });
});
