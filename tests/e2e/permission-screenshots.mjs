// Takes the permission guide's pictures from the real program: its welcome
// page, a permission step, the accounts step and the overview in the
// first-run window, then the settings' Permissions section.
// Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1440x900x24" node permission-screenshots.mjs [folder]
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join, resolve } from 'node:path';
import { firstRunGuideShown, startApp } from './harness.mjs';

const out = resolve(process.argv[2] ?? join(import.meta.dirname, '../../docs/screenshots'));
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const shoot = async (name) => {
  await pause(800); // past the page's fade
  execFileSync('import', ['-window', 'root', join(out, name)]);
};

let app;
try {
  app = await startApp({});
  const { driver, By, until } = app;
  await driver.manage().window().setRect({ x: 0, y: 0, width: 1440, height: 900 });
  const main = await driver.getWindowHandle();
  await app.waitFor(() => firstRunGuideShown(app), { what: 'the first-run guide to show', timeoutMs: 60000 });
  const guide = await app.waitFor(async () => (await driver.getAllWindowHandles()).find((h) => h !== main), {
    what: "the guide's window handle",
  });
  await driver.switchTo().window(guide);
  const page = () => driver.findElement(By.css('[data-testid="permission-guide"]')).getAttribute('data-page');
  const dot = (id) => driver.findElement(By.css(`[data-testid="guide-dot-${id}"]`)).click();
  await driver.wait(until.elementLocated(By.css('[data-testid="permission-guide"]')), 20000);
  assert.equal(await page(), '-2');
  await shoot('permission-guide-welcome.png');
  await dot('notifications');
  assert.equal(await page(), '0');
  await shoot('permission-guide-step.png');
  await dot('accounts');
  await driver.wait(until.elementLocated(By.css('[data-testid="guide-account-calendar:google"]')), 10000);
  await shoot('permission-guide-accounts.png');
  await dot('overview');
  assert.equal(await page(), '-1');
  await shoot('permission-guide-overview.png');
  await driver.findElement(By.css('.permission-guide .pg-buttons button')).click(); // Later
  await driver.switchTo().window(main);

  await driver.wait(until.elementLocated(By.css('.settings-button')), 20000).click();
  const entry = await driver.wait(
    until.elementLocated(
      By.xpath("//nav[contains(@class,'settings-nav')]/button[normalize-space(.)='Permissions' or normalize-space(.)='权限']"),
    ),
    10000,
  );
  await entry.click();
  const section = await driver.wait(until.elementLocated(By.css('[data-testid="settings-permissions"]')), 10000);
  assert.equal((await section.findElements(By.css('li'))).length, 7);
  await shoot('settings-permissions.png');
  console.log(`screenshots in ${out}`);
} finally {
  await app?.stop();
}
