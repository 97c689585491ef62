// The plugin market of the real program against a local fake of the official
// plugin source (official-plugins.mjs): the official countdown is installed
// from a catalog signed at test time, runs with its card in the local plugins
// panel and takes its action; an update from 1.0.0 to 1.1.0 and the way back
// to 1.0.0; and its removal. The built-in pomodoro is uninstalled from the
// market keeping its data, installed again, and uninstalled erasing it. Needs
// a test build (ZARP_SERVICE_TEST_HOOKS).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { closeFirstRunGuide, startApp } from './harness.mjs';
import { startOfficialSource } from './official-plugins.mjs';

let work;
let source;
let app;

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'zarp-e2e-plugins-'));
  source = await startOfficialSource(work);
  source.offer('1.0.0');
  app = await startApp({ env: source.env });
  await closeFirstRunGuide(app);
});

after(async () => {
  await app?.stop();
  await source?.stop();
  rmSync(work, { recursive: true, force: true });
});

const official = "//section[@aria-label='Official Countdown']";
const local = "//section[@aria-label='Local Plugins']";
const button = (scope, name) => `${scope}//button[normalize-space(.)='${name}']`;

async function click(xpath, what = xpath) {
  const { driver, By, until } = app;
  const element = await driver.wait(until.elementLocated(By.xpath(xpath)), 20000, `${what} to show`);
  await driver.wait(until.elementIsEnabled(element), 60000, `${what} to be enabled`);
  await element.click();
}

async function textOf(xpath) {
  const elements = await app.driver.findElements(app.By.xpath(xpath));
  return elements.length ? await elements[0].getText().catch(() => '') : '';
}

const waitText = (xpath, expected, what) =>
  app.waitFor(async () => (await textOf(xpath)).includes(expected), { timeoutMs: 60000, what });

// Confirms the open dialog of the official panel with its button `name`.
const confirm = (name) => click(`${official}//div[@role='alertdialog']//button[normalize-space(.)='${name}']`);

test('the official countdown installs from the signed catalog, runs its card action, updates, rolls back and is removed', async () => {
  await click("//nav[contains(@class,'workspace-nav')]/a[normalize-space(.)='Plugin Market']", 'the market link');
  await waitText(`${official}//p[contains(@class,'official-version')]`, '1.0.0', 'the newest release');
  assert.ok(source.requests.includes('/catalog.json'));

  await click(button(official, 'Install'));
  await confirm('Install');
  await waitText(`${local}//span[contains(@class,'local-plugin-id')]`, 'zarp.countdown', 'the installed countdown');
  assert.ok(source.requests.includes('/packages/1.0.0.json'));
  assert.equal(await textOf(`${official}//p[@role='alert']`), '');

  // Its card, and the card's action reaching the running plugin.
  await click(button(local, 'Open'));
  const card = `${local}//section[@aria-label='Countdown']`;
  await waitText(card, 'Countdown 1.0.0 · resets 0', 'the countdown card');
  await click(button(card, 'Reset'));
  await waitText(card, 'resets 1', 'the reset to reach the plugin');
  await click(button(card, 'Close'));

  // 1.1.0 appears in the catalog: update, then restore 1.0.0.
  source.offer('1.0.0', '1.1.0');
  await click(button(official, 'Check for updates'));
  await click(button(official, 'Update'));
  await confirm('Update');
  await waitText(`${official}//p[contains(@class,'official-version')]`, '1.1.0', 'the update');
  await click(button(official, 'Restore previous version'));
  await confirm('Restore previous version');
  await waitText(`${official}//p[contains(@class,'official-version')]`, '1.0.0', 'the rollback');
  await click(button(local, 'Open'));
  await waitText(card, 'Countdown 1.0.0', 'the restored version running');
  // After the rollback there is nothing to go back to, and 1.1.0 is offered again.
  await app.waitFor(async () => (await app.driver.findElements(app.By.xpath(button(official, 'Update')))).length === 1, {
    what: 'the update offered again',
  });

  await click(button(local, 'Uninstall'));
  await click(`${local}//div[@role='alertdialog']//button[normalize-space(.)='Uninstall']`);
  await app.waitFor(async () => (await app.driver.findElements(app.By.xpath(local))).length === 0, {
    timeoutMs: 30000,
    what: 'the local panel to empty',
  });
  await app.waitFor(async () => (await textOf(button(official, 'Install'))) === 'Install', {
    what: 'the countdown offered for install again',
  });
});

const pomodoroCard = "//li[@data-plugin-id='zarp.pomodoro']";

async function uninstallPomodoro(erase) {
  // The market's list can render again as its data comes, closing a menu
  // just opened: the menu is opened until its entry shows.
  const uninstall = `${pomodoroCard}//button[@role='menuitem' and normalize-space(.)='Uninstall']`;
  const shown = async () => (await app.driver.findElements(app.By.xpath(uninstall))).length > 0;
  await app.waitFor(
    async () => {
      if (await shown()) return true;
      await click(`${pomodoroCard}//button[normalize-space(.)='More']`, 'the More menu');
      await new Promise((resolve) => setTimeout(resolve, 1000));
      return shown();
    },
    { timeoutMs: 40000, what: 'the More menu to open' },
  );
  await click(uninstall);
  const dialog = "//div[@role='alertdialog']";
  if (erase) await click(`${dialog}//label[contains(., 'Delete this plugin')]/input`, 'the erase choice');
  await click(`${dialog}//button[normalize-space(.)='Uninstall']`);
  await app.waitFor(async () => (await app.driver.findElements(app.By.xpath(dialog))).length === 0, {
    what: 'the uninstall question to close',
  });
}

test('the built-in pomodoro uninstalls keeping its data, and again erasing it', async () => {
  // A running timer: data the pomodoro keeps.
  await click("//nav[contains(@class,'workspace-nav')]/a[normalize-space(.)='Pomodoro']", 'the pomodoro page link');
  await click("//main//button[normalize-space(.)='Start']", 'the start button');
  await click("//nav[contains(@class,'workspace-nav')]/a[normalize-space(.)='Plugin Market']", 'the market link');
  await uninstallPomodoro(false);
  await waitText(pomodoroCard, 'Previous data retained', 'the kept data mark');
  assert.equal(
    (await app.driver.findElements(app.By.xpath("//nav[contains(@class,'workspace-nav')]/a[normalize-space(.)='Pomodoro']")))
      .length,
    0,
    'the pomodoro page left the sidebar',
  );

  await click(`${pomodoroCard}//button[normalize-space(.)='Install']`);
  await click("//div[@role='dialog']//button[normalize-space(.)='Confirm Installation']");
  await waitText(pomodoroCard, 'Enabled', 'the pomodoro installed again');
  await click("//nav[contains(@class,'workspace-nav')]/a[normalize-space(.)='Pomodoro']", 'the pomodoro page link');
  await click("//nav[contains(@class,'workspace-nav')]/a[normalize-space(.)='Plugin Market']", 'the market link');

  await uninstallPomodoro(true);
  await app.waitFor(async () => !(await textOf(pomodoroCard)).includes('Previous data retained') && (await textOf(pomodoroCard)).includes('Install'), {
    what: 'the pomodoro card without kept data',
  });
});
