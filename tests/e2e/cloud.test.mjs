// The cloud account from the window to the fake cloud and back, with two
// programs in data folders of their own: the first signs in by e-mail under
// Account, activates importing its local workspace, and its blocks reach the
// fake; the second signs in to the same account through the web sign-in (the
// test browser) and shows them; a block added there appears in the first;
// the second then switches back to its local workspace and signs the account
// out, which only an account that is not active allows; without its session
// the account can no longer be entered there. The first program's /mcp page
// shows the fake's cloud connection, decides its approval and revokes it.
// Started again on its data folder, the first program syncs at once.
// With ZARP_E2E_SCREENSHOTS set to a folder, the first program's Account
// section is photographed there (signed in with its sync status, the sync
// details).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { closeFirstRunGuide, inPage, startApp } from './harness.mjs';
import { activate, closeSettings, cloudEnv, openAccount, signInByEmail, startFakeCloud, waitForPhase } from './cloud-services.mjs';

let cloud;
let first;
let second;
const screenshots = process.env.ZARP_E2E_SCREENSHOTS;
// The first program's home (and so data folder), kept for its restart.
const firstHome = mkdtempSync(join(tmpdir(), 'zarp-e2e-home-'));

before(async () => {
  cloud = await startFakeCloud();
});

after(async () => {
  await first?.stop();
  await second?.stop();
  await cloud?.stop();
  rmSync(firstHome, { recursive: true, force: true });
});

async function addBlock(app, title) {
  const { driver, By, until } = app;
  await driver.wait(until.elementLocated(By.css('[data-testid="day-blocks"][data-ready="true"]')), 20000);
  await driver.findElement(By.css('[data-testid="block-title-input"]')).sendKeys(title);
  await driver.findElement(By.css('[data-testid="block-add"]')).click();
}

async function blockTitles(app) {
  const { driver, By } = app;
  const titles = await driver.findElements(By.css('[data-testid="day-block-title"]'));
  return Promise.all(titles.map((t) => t.getText()));
}

async function fakeBlockTitles() {
  return (await cloud.entities())
    .filter((entity) => entity.entityType === 'time_block' && !entity.deleted)
    .map((entity) => entity.data.title);
}

/** A wake the sync engine takes at once, as when the window gains focus. */
async function focusWake(app) {
  await inPage(app.driver, (done) => {
    window.dispatchEvent(new Event('focus'));
    done(null);
  });
}

function photograph(name) {
  if (screenshots) execFileSync('import', ['-window', 'root', join(screenshots, name)]);
}

test('signed in by e-mail, the local workspace is imported and a new block reaches the fake', async () => {
  first = await startApp({ home: firstHome, env: cloudEnv(cloud) });
  await closeFirstRunGuide(first);
  await first.driver.manage().window().setRect({ x: 0, y: 0, width: 1440, height: 900 });
  await addBlock(first, 'Planned before signing in');
  await first.waitFor(async () => (await blockTitles(first)).includes('Planned before signing in'), {
    what: 'the local block',
  });

  const { driver, By } = first;
  await signInByEmail(first, true);
  await first.waitFor(async () => (await fakeBlockTitles()).includes('Planned before signing in'), {
    what: 'the imported block on the fake',
    timeoutMs: 60000,
  });

  await closeSettings(first);
  await addBlock(first, 'Added while signed in');
  await first.waitFor(async () => (await fakeBlockTitles()).includes('Added while signed in'), {
    what: 'the new block on the fake',
    timeoutMs: 60000,
  });

  await openAccount(first);
  await waitForPhase(first, 'ready');
  photograph('account-signed-in.png');
  await driver.findElement(By.xpath("//div[@data-testid='account-sync']/button")).click();
  const details = await first.waitFor(async () => (await driver.findElements(By.css('.account-sync-details tr'))).length, {
    what: 'the sync details',
  });
  assert.ok(details >= 2, `${details} rows of sync details`);
  photograph('account-sync-details.png');
  await closeSettings(first);
});

test('a second program signs in to the same account on the web and shows it; its edit reaches the first', async () => {
  second = await startApp({ env: cloudEnv(cloud) });
  await closeFirstRunGuide(second);
  const { driver, By } = second;
  const section = await openAccount(second);
  await section.findElement(By.xpath(".//form[contains(@class,'account-sign-in')]/button[@type='button']")).click();
  await activate(second, false);
  await closeSettings(second);
  await second.waitFor(
    async () => {
      const titles = await blockTitles(second);
      return titles.includes('Planned before signing in') && titles.includes('Added while signed in');
    },
    { what: "the first program's blocks in the second", timeoutMs: 60000 },
  );

  await addBlock(second, 'From the second computer');
  await second.waitFor(async () => (await fakeBlockTitles()).includes('From the second computer'), {
    what: "the second program's block on the fake",
    timeoutMs: 60000,
  });
  await focusWake(first);
  await first.waitFor(async () => (await blockTitles(first)).includes('From the second computer'), {
    what: "the second program's block in the first",
    timeoutMs: 60000,
  });

  // Signing out needs the account not to be active: back to this device's workspace first.
  const again = await openAccount(second);
  const aliceRow = () => driver.findElements(By.xpath("//ul[@class='account-list']/li[not(@data-owner='local')]"));
  // The section reads the accounts after it opens.
  await second.waitFor(async () => (await aliceRow()).length === 1, { what: 'the account in the list' });
  await again.findElement(By.xpath(".//li[@data-owner='local']/button")).click();
  await second.waitFor(
    async () => (await driver.findElements(By.xpath("//li[@data-owner='local']/strong"))).length === 1,
    { what: 'the local workspace to be active' },
  );
  const [row] = await aliceRow();
  await row.findElement(By.xpath('./button[last()]')).click();
  await second.waitFor(async () => !(await row.findElement(By.xpath('./button[1]')).getAttribute('disabled')), {
    what: 'the sign-out to end',
  });
  assert.equal((await driver.findElements(By.css('.account-error'))).length, 0, 'the sign-out was refused');
  // The account stays on this device with its workspace, but without a session it cannot be entered.
  await row.findElement(By.xpath('./button[1]')).click();
  const error = await second.waitFor(async () => (await driver.findElements(By.css('.account-error')))[0], {
    what: 'the switch to be refused',
  });
  assert.match(await error.getText(), /CLOUD_LOGIN_REQUIRED/);
  assert.equal((await driver.findElements(By.xpath("//li[@data-owner='local']/strong"))).length, 1);
});

test("the /mcp page's cloud connections and approvals come from the fake and go back to it", async () => {
  const { driver, By, until } = first;
  await driver.findElement(By.css('a[href="/mcp"]')).click();
  const connection = await driver.wait(
    until.elementLocated(By.xpath("//li[@data-testid='mcp-cloud-connection'][contains(., 'Cloud assistant')]")),
    20000,
  );
  const approval = () =>
    driver.findElements(By.xpath("//article[@data-testid='mcp-approval'][contains(., 'Add a focus block tomorrow at 9')]"));
  await first.waitFor(async () => (await approval()).length === 1, { what: "the fake's pending approval" });
  await (await approval())[0].findElement(By.css('button.primary')).click();
  // Decided on the fake: the list read again no longer holds it.
  await first.waitFor(async () => (await approval()).length === 0, { what: 'the approval to be decided' });

  await connection.findElement(By.css('button')).click();
  await first.waitFor(
    async () =>
      (await driver.findElements(By.xpath("//li[@data-testid='mcp-cloud-connection'][@data-revoked='true']"))).length === 1,
    { what: 'the cloud connection to be revoked' },
  );
});

test('started again, the first program syncs the signed-in account at once', async () => {
  await first.stop();
  first = await startApp({ home: firstHome, env: cloudEnv(cloud) });
  // The first run comes once the workspace is loaded, well before the 30 s a
  // run for a not yet known owner would put it off by.
  await openAccount(first);
  const { driver, By } = first;
  await first.waitFor(
    async () => (await driver.findElements(By.css('[data-testid="account-sync-status"][data-phase="ready"]'))).length > 0,
    { what: 'the first sync after the start', timeoutMs: 20000 },
  );
  await closeSettings(first);
  const titles = await first.waitFor(async () => {
    const shown = await blockTitles(first);
    return shown.length >= 3 && shown;
  }, { what: 'the synced blocks' });
  assert.deepEqual([...titles].sort(), ['Added while signed in', 'From the second computer', 'Planned before signing in']);
});
