// Apple Reminders sync in the real program against the system's reminders
// store (Evolution Data Server in a private D-Bus session with its own
// folders): a task tagged #AppleReminders appears in the task list of EDS, and
// a task created in EDS by another program appears among the tasks.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Key } from 'selenium-webdriver';
import { startApp, inPage, callInPage, closeFirstRunGuide, runMark, startSessionBus } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = mkdtempSync(join(tmpdir(), 'zarp-e2e-reminders-'));
const home = join(root, 'home');
const runtime = join(root, 'run');
const folders = {
  HOME: home,
  XDG_DATA_HOME: join(home, '.local/share'),
  XDG_CONFIG_HOME: join(home, '.config'),
  XDG_CACHE_HOME: join(home, '.cache'),
  XDG_RUNTIME_DIR: runtime,
  GSETTINGS_BACKEND: 'memory',
};
let bus;
let address;
let app;

before(async () => {
  mkdirSync(home, { recursive: true });
  mkdirSync(runtime, { mode: 0o700 });
  // The bus starts EDS on first use, with the folders of the program's home
  // (and the run's mark, so that a service it leaves running fails the suite).
  bus = await startSessionBus({ PATH: process.env.PATH, ...folders, ...runMark });
  address = bus.address;
});

after(async () => {
  await app?.stop();
  await bus?.stop();
  rmSync(root, { recursive: true, force: true });
});

/** Runs the EDS helper in the test's session; gives its JSON answer. */
function eds(...args) {
  const run = spawnSync('/usr/bin/python3', [join(here, 'eds-tasks.py'), ...args], {
    env: { PATH: process.env.PATH, ...folders, DBUS_SESSION_BUS_ADDRESS: address },
    encoding: 'utf8',
  });
  assert.equal(run.status, 0, run.stderr);
  return JSON.parse(run.stdout);
}

const byTestId = (id) => app.By.css(`[data-testid="${id}"]`);

async function storedDocument() {
  const answer = await inPage(app.driver, callInPage, 'document_load', {});
  assert.equal(answer.result, 'resolve', JSON.stringify(answer.value));
  return answer.value ?? {};
}

test('a tagged task goes to the reminders store and a reminder made there comes in as a task', async () => {
  eds('add', 'e2e-water-plants', 'Water plants');
  app = await startApp({
    home,
    env: { DBUS_SESSION_BUS_ADDRESS: address, XDG_RUNTIME_DIR: runtime, GSETTINGS_BACKEND: 'memory' },
  });
  await closeFirstRunGuide(app);
  const { driver, By, until } = app;
  await driver.wait(until.elementLocated(By.css('a[href="/projects"]')), 20000).click();
  await driver.wait(until.elementLocated(byTestId('board-tasks')), 20000).click();
  await driver.wait(until.elementLocated(byTestId('mode-list')), 10000).click();
  await driver.wait(until.elementLocated(By.css('.task-add')), 10000).click();
  const input = await driver.wait(until.elementLocated(By.css('.task-new-input')), 10000);
  await input.sendKeys('Call the bank #AppleReminders', Key.ENTER);
  await app.waitFor(
    async () => ((await storedDocument()).tasks ?? []).some((t) => t.title === 'Call the bank #AppleReminders'),
    { what: 'the tagged task to be stored' },
  );

  await driver.findElement(byTestId('open-accounts')).click();
  await driver.wait(until.elementLocated(byTestId('accounts-apple-reminders')), 10000).click();
  await driver.wait(until.elementLocated(byTestId('reminders-connect')), 10000).click();
  // A first connection chooses the first writable list: the system's task list.
  const list = await driver.wait(until.elementLocated(byTestId('reminders-list-system-task-list')), 20000);
  await app.waitFor(() => list.isSelected(), { what: 'the task list to be chosen' });
  await driver.findElement(byTestId('reminders-sync-switch')).click();
  await driver.findElement(byTestId('reminders-sync-now')).click();

  const diagnose = async (error) => {
    const { remindersSync } = await storedDocument();
    throw new Error(`${error.message}; reminders settings: ${JSON.stringify(remindersSync)}`);
  };
  await app
    .waitFor(() => eds('list').some((each) => each.summary === 'Call the bank'), {
      what: 'the tagged task in the reminders store',
      timeoutMs: 30000,
    })
    .catch(diagnose);
  const imported = await app
    .waitFor(async () => ((await storedDocument()).tasks ?? []).find((t) => t.title === 'Water plants'), {
      what: 'the reminder made in the store among the tasks',
      timeoutMs: 30000,
    })
    .catch(diagnose);
  assert.deepEqual(imported.sourceTags, ['AppleReminders']);
  assert.equal(imported.status, 'unscheduled');
  const { remindersSync } = await storedDocument();
  assert.equal(remindersSync.links[imported.id].reminderId, 'e2e-water-plants');
  assert.equal(remindersSync.error, undefined);
  const screenshot = process.env.ZARP_E2E_SCREENSHOT_DIR;
  if (screenshot) writeFileSync(join(screenshot, 'reminders-panel.png'), await driver.takeScreenshot(), 'base64');

  // Linked both ways: another run makes no second reminder and no second task.
  await driver.findElement(byTestId('reminders-sync-now')).click();
  await app.waitFor(async () => (await storedDocument()).remindersSync?.lastSyncedAt !== remindersSync.lastSyncedAt, {
    what: 'a second run',
    timeoutMs: 30000,
  });
  assert.equal(eds('list').filter((each) => each.summary === 'Call the bank').length, 1);
  assert.equal(((await storedDocument()).tasks ?? []).filter((t) => t.title === 'Water plants').length, 1);
});

test('a one-time import of the synced list finds every reminder linked already', async () => {
  const { driver, until } = app;
  await driver.findElement(byTestId('reminders-import-open')).click();
  await driver.wait(until.elementLocated(byTestId('import-list-system-task-list')), 10000).click();
  await driver.findElement(byTestId('import-start')).click();
  const result = await driver.wait(until.elementLocated(byTestId('import-result')), 20000);
  assert.match(await result.getText(), /^Imported 0 tasks\./);
  const { remindersSync } = await storedDocument();
  assert.deepEqual(remindersSync.imported, {});
});
