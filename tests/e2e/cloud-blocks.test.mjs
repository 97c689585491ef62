// Pages stored as blocks, with two real programs and the fake cloud at block
// format 1. While an old device (registered here without the
// "block_documents" capability) blocks the switch, the first program's page
// reaches the fake with its text. Once that device can hold blocks, the first
// program switches the backend, helps it convert and moves its own queue to
// blocks: the fake then holds the page (and the day's note) without text and
// its text in blocks, and the first program still shows its page unchanged. A second program,
// signed in to the same account, shows the same page from those blocks; its
// edit goes back as blocks and appears in the first.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { closeFirstRunGuide, inPage, startApp } from './harness.mjs';
import { closeSettings, cloudEnv, openAccount, signInByEmail, startFakeCloud, waitForPhase } from './cloud-services.mjs';

const OLD_DEVICE = '0ddde71c-0000-4000-8000-000000000001';
const TEXT = 'Milestones for the zebrafish study';
const DAY_TEXT = 'Met about the grant';

let cloud;
let first;
let second;

before(async () => {
  cloud = await startFakeCloud({ blockFormat: 1 });
  const old = { name: 'Old laptop', platform: 'macos', appVersion: '1.0.0' };
  assert.equal((await cloud.api('PUT', `/api/v1/devices/${OLD_DEVICE}`, old)).status, 200);
});

after(async () => {
  await first?.stop();
  await second?.stop();
  await cloud?.stop();
});

async function click(app, selector) {
  const { driver, By, until } = app;
  const element = await driver.wait(until.elementLocated(By.css(selector)), 20000);
  await driver.wait(until.elementIsVisible(element), 20000);
  await element.click();
  return element;
}

/** The text of the open page's editor. */
async function editorText(app) {
  const { driver, By, until } = app;
  const content = await driver.wait(until.elementLocated(By.css('[data-testid="note-editor"] .cm-content')), 20000);
  return content.getText();
}

/** Types at the end of today's daily note, then leaves it so the edit settles. */
async function typeInDay(app, text) {
  const { driver, By, until } = app;
  await click(app, 'a[href="/notes"]');
  await click(app, '[data-testid="notes-tab-daily"]');
  const today = await driver.wait(until.elementLocated(By.css('[data-testid^="daily-editor-"]')), 20000);
  const id = await today.getAttribute('data-testid');
  const line = await driver.wait(until.elementLocated(By.css(`[data-testid="${id}"] .cm-content`)), 20000);
  await line.click();
  await driver.actions({ async: true }).sendKeys('\uE010').perform();
  await line.sendKeys(text);
  await click(app, '[data-testid="notes-search"]');
}

/** The text of today's daily note. */
async function dayText(app) {
  const { driver, By, until } = app;
  await click(app, 'a[href="/notes"]');
  await click(app, '[data-testid="notes-tab-daily"]');
  const today = await driver.wait(until.elementLocated(By.css('[data-testid^="daily-editor-"]')), 20000);
  const id = await today.getAttribute('data-testid');
  return (await driver.wait(until.elementLocated(By.css(`[data-testid="${id}"] .cm-content`)), 20000)).getText();
}

/** Opens the page of that title from the page list. */
async function openPage(app, title) {
  const { driver, By } = app;
  await click(app, 'a[href="/notes"]');
  await click(app, '[data-testid="notes-tab-pages"]');
  const row = await app.waitFor(
    async () =>
      (await driver.findElements(By.xpath(`//tr[@data-testid='page-row']//button[contains(., '${title}')]`)))[0],
    { what: `the page "${title}" in the list`, timeoutMs: 60000 },
  );
  await row.click();
}

const pages = async () => (await cloud.entities()).filter((e) => e.entityType === 'note' && !e.deleted);
const blockTexts = async () =>
  (await cloud.entities())
    .filter((e) => e.entityType === 'note_block' && !e.deleted)
    .map((e) => e.data.block.text);

/** A wake the sync engine takes at once, as when the window gains focus. */
async function focusWake(app) {
  await inPage(app.driver, (done) => {
    window.dispatchEvent(new Event('focus'));
    done(null);
  });
}

test('a page goes as text while an old device blocks the switch, then as blocks once it can hold them', async () => {
  first = await startApp({ env: cloudEnv(cloud) });
  await closeFirstRunGuide(first);
  await first.driver.manage().window().setRect({ x: 0, y: 0, width: 1440, height: 900 });
  const { driver, By, until } = first;
  await click(first, 'a[href="/notes"]');
  await click(first, '[data-testid="notes-new-page"]');
  const title = await driver.wait(until.elementLocated(By.css('[data-testid="note-title"]')), 20000);
  await title.sendKeys('\uE009a');
  await title.sendKeys('\uE003');
  await title.sendKeys('Project Plan\uE007');
  const line = await driver.wait(until.elementLocated(By.css('[data-testid="note-editor"] .cm-content')), 20000);
  await line.click();
  await driver.actions({ async: true }).sendKeys('\uE010').perform();
  await line.sendKeys(TEXT);
  await click(first, '[data-testid="notes-search"]');
  const written = await editorText(first);
  assert.match(written, new RegExp(TEXT));
  await typeInDay(first, DAY_TEXT);

  await click(first, 'a[href="/"]');
  await signInByEmail(first, true);
  await first.waitFor(async () => (await pages()).some((page) => String(page.data.body ?? '').includes(TEXT)), {
    what: 'the page with its text on the fake',
    timeoutMs: 60000,
  });
  await closeSettings(first);

  // The old device learns blocks; the first program registers again and switches.
  const upgraded = { name: 'Old laptop', platform: 'macos', appVersion: '2.0.0', capabilities: ['block_documents'] };
  assert.equal((await cloud.api('PUT', `/api/v1/devices/${OLD_DEVICE}`, upgraded)).status, 200);
  await focusWake(first);
  await first.waitFor(
    async () => {
      const [page] = await pages();
      return page?.data.blockFormat === 2 && (await blockTexts()).some((text) => text.includes(TEXT));
    },
    { what: 'the page as blocks on the fake', timeoutMs: 90000 },
  );
  await first.waitFor(
    async () =>
      (await cloud.entities()).some((e) => e.entityType === 'daily_block' && String(e.data.block.text).includes(DAY_TEXT)),
    { what: 'the daily note as blocks on the fake', timeoutMs: 60000 },
  );
  assert.ok((await cloud.entities()).every((e) => e.entityType !== 'daily_note' || e.data.lines === undefined));
  const [page] = await pages();
  assert.equal(page.data.body, undefined);
  assert.equal(page.data.title, 'Project Plan');
  await openAccount(first);
  await waitForPhase(first, 'ready');
  await closeSettings(first);
  await openPage(first, 'Project Plan');
  assert.equal(await editorText(first), written);
});

test('a second program shows the page from its blocks, and its edit reaches the first as blocks', async () => {
  second = await startApp({ env: cloudEnv(cloud) });
  await closeFirstRunGuide(second);
  await second.driver.manage().window().setRect({ x: 0, y: 0, width: 1440, height: 900 });
  const written = await editorText(first);
  await signInByEmail(second, false);
  await closeSettings(second);
  await second.waitFor(async () => (await dayText(second)).includes(DAY_TEXT), {
    what: "the first program's daily note in the second",
    timeoutMs: 60000,
  });
  await openPage(second, 'Project Plan');
  await second.waitFor(async () => (await editorText(second)) === written, {
    what: 'the same page text in the second program',
    timeoutMs: 60000,
  });

  const line = await second.driver.findElement(second.By.css('[data-testid="note-editor"] .cm-content'));
  await line.click();
  await second.driver.actions({ async: true }).sendKeys('\uE010').perform();
  await line.sendKeys(' and the grant');
  await click(second, '[data-testid="notes-search"]');
  await second.waitFor(async () => (await blockTexts()).some((text) => text.includes('and the grant')), {
    what: "the second program's edit as a block on the fake",
    timeoutMs: 60000,
  });
  assert.ok((await pages()).every((page) => page.data.body === undefined));

  await focusWake(first);
  await openPage(first, 'Project Plan');
  await first.waitFor(async () => (await editorText(first)).includes(`${TEXT} and the grant`), {
    what: "the second program's edit in the first",
    timeoutMs: 60000,
  });
});
