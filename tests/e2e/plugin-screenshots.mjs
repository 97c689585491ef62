// Takes docs/screenshots/plugin-market.png (the official countdown installed
// from the local fake source, its card open in the local plugins panel, the
// built-in plugins below), plugin-details.png (the pomodoro's details and
// permissions) and plugin-settings.png (the settings' "All plugins" list)
// from the real program. Needs a test build (ZARP_SERVICE_TEST_HOOKS).
// Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1440x900x24" node plugin-screenshots.mjs [folder]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { closeFirstRunGuide, startApp } from './harness.mjs';
import { startOfficialSource } from './official-plugins.mjs';

const out = resolve(process.argv[2] ?? join(import.meta.dirname, '../../docs/screenshots'));
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const shoot = async (name) => {
  await pause(1000);
  execFileSync('import', ['-window', 'root', join(out, name)]);
};

const work = mkdtempSync(join(tmpdir(), 'zarp-plugin-shots-'));
const source = await startOfficialSource(work);
source.offer('1.0.0', '1.1.0');
const app = await startApp({ env: source.env });
try {
  await closeFirstRunGuide(app);
  const { driver, By, until } = app;
  const click = async (xpath) => {
    const element = await driver.wait(until.elementLocated(By.xpath(xpath)), 30000);
    await driver.wait(until.elementIsEnabled(element), 60000);
    await element.click();
  };
  const official = "//section[@aria-label='Official Countdown']";
  await driver.manage().window().setRect({ x: 0, y: 0, width: 1440, height: 900 });
  await click("//nav[contains(@class,'workspace-nav')]/a[normalize-space(.)='Plugin Market']");
  await click(`${official}//button[normalize-space(.)='Install']`);
  await click(`${official}//div[@role='alertdialog']//button[normalize-space(.)='Install']`);
  await click("//section[@aria-label='Local Plugins']//button[normalize-space(.)='Open']");
  await driver.wait(until.elementLocated(By.xpath("//section[@aria-label='Countdown']")), 30000);
  await shoot('plugin-market.png');

  await click("//li[@data-plugin-id='zarp.pomodoro']//button[normalize-space(.)='More']");
  await click("//button[@role='menuitem' and normalize-space(.)='Details & Permissions']");
  await driver.wait(until.elementLocated(By.xpath("//div[@role='dialog' and @aria-label='Pomodoro']")), 10000);
  await shoot('plugin-details.png');
  await click("//div[@role='dialog']//button[normalize-space(.)='Cancel']");

  await click("//section[@aria-label='Countdown']//button[normalize-space(.)='Close']");
  await click("//button[contains(@class,'settings-button')]");
  await click("//nav[contains(@class,'settings-nav')]/button[normalize-space(.)='All plugins']");
  const page = await driver.wait(until.elementLocated(By.css('[data-testid="settings-plugins"]')), 10000);
  await driver.executeScript('arguments[0].scrollIntoView({ block: "start" })', page);
  await shoot('plugin-settings.png');
} finally {
  await app.stop();
  await source.stop();
  rmSync(work, { recursive: true, force: true });
}
