// The workspace survives the program: an edit made in the front end is saved
// by the persistence engine on its own, is there after the program is killed
// and started again on the same data folder, and a quit saves what is pending.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp, inPage, callInPage, closeFirstRunGuide } from './harness.mjs';

let app;
// One home folder, and so one data folder, for every start of the program.
const home = mkdtempSync(join(tmpdir(), 'zarp-e2e-home-'));

after(async () => {
  await app?.stop();
  rmSync(home, { recursive: true, force: true });
});

async function openDayBlocks() {
  const { driver, By, until } = app;
  return driver.wait(until.elementLocated(By.css('[data-testid="day-blocks"][data-ready="true"]')), 20000);
}

async function blockTitles() {
  const { driver, By } = app;
  const titles = await driver.findElements(By.css('[data-testid="day-block-title"]'));
  return Promise.all(titles.map((t) => t.getText()));
}

/** What the core has stored, read with the same command the front end loads with. */
async function storedBlockTitles() {
  const answer = await inPage(app.driver, callInPage, 'document_load', {});
  assert.equal(answer.result, 'resolve', JSON.stringify(answer.value));
  return (answer.value?.blocks ?? []).map((b) => b.title);
}

async function waitUntilStored(title) {
  await app.waitFor(async () => (await storedBlockTitles()).includes(title), { what: `"${title}" to be stored` });
}

async function restart({ signal }) {
  process.kill(app.pid, signal);
  // The launcher records the status after it has reaped the program, so the
  // status file, not the pid, tells that the program has ended.
  await app.waitFor(() => app.exitStatus() !== null, { what: 'the program to end' });
  const status = app.exitStatus();
  await app.stop();
  app = await startApp({ home });
  app.startedAt = Date.now();
  return status;
}

test('a block added and renamed in the front end is there after a kill and a restart', async () => {
  app = await startApp({ home });
  await closeFirstRunGuide(app);
  const { driver, By } = app;
  await openDayBlocks();

  await driver.findElement(By.css('[data-testid="block-title-input"]')).sendKeys('Write report');
  await driver.findElement(By.css('[data-testid="block-add"]')).click();
  await app.waitFor(async () => (await blockTitles()).includes('Write report'), { what: 'the new block' });
  await waitUntilStored('Write report');

  await driver.findElement(By.xpath('//li[@data-testid="day-block"]//button')).click();
  const rename = await driver.findElement(By.css('[data-testid="block-rename-input"]'));
  await rename.clear();
  await rename.sendKeys('Write the report');
  await driver.findElement(By.xpath('//li[@data-testid="day-block"]//button[@type="submit"]')).click();
  await waitUntilStored('Write the report');

  await restart({ signal: 'SIGKILL' });
  await openDayBlocks();
  assert.deepEqual(await blockTitles(), ['Write the report']);
});

test('quitting right after an edit saves it before the program ends', async () => {
  const { driver, By } = app;
  await openDayBlocks();
  await driver.findElement(By.css('[data-testid="block-title-input"]')).sendKeys('Call Ann');
  await driver.findElement(By.css('[data-testid="block-add"]')).click();
  await app.waitFor(async () => (await blockTitles()).includes('Call Ann'), { what: 'the new block' });

  // The quit is held back until the front end has saved and said so (or the
  // core's two seconds have passed, which the timing in the message tells).
  const quitAt = Date.now();
  const status = await restart({ signal: 'SIGTERM' });
  const quitMs = app.startedAt - quitAt;
  assert.equal(status, 0);
  await openDayBlocks();
  assert.deepEqual((await blockTitles()).sort(), ['Call Ann', 'Write the report'], `quit and restart took ${quitMs} ms`);
});
