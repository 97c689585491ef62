// Takes docs/screenshots/account-unconfigured.png from the real program: a
// build without a cloud service opens the settings' Account section, which
// says so and offers no sign-in (checked before the picture is taken).
// Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1440x900x24" node account-screenshots.mjs [folder]
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join, resolve } from 'node:path';
import { closeFirstRunGuide, startApp } from './harness.mjs';

const out = resolve(process.argv[2] ?? join(import.meta.dirname, '../../docs/screenshots'));

let app;
try {
  app = await startApp({});
  await closeFirstRunGuide(app);
  const { driver, By, until } = app;
  await driver.manage().window().setRect({ x: 0, y: 0, width: 1440, height: 900 });
  await driver.wait(until.elementLocated(By.css('.settings-button')), 20000).click();
  const entry = await driver.wait(
    until.elementLocated(
      By.xpath("//nav[contains(@class,'settings-nav')]/button[normalize-space(.)='Account' or normalize-space(.)='账号']"),
    ),
    10000,
  );
  await entry.click();
  const notice = await driver.wait(until.elementLocated(By.css('[data-testid="account-unconfigured"]')), 10000);
  assert.match(await notice.getText(), /no cloud service configured|未配置云服务/);
  const section = await driver.findElement(By.css('[data-testid="account-section"]'));
  assert.equal((await section.findElements(By.css('button, input'))).length, 0, 'no sign-in is offered');
  await new Promise((r) => setTimeout(r, 800));
  execFileSync('import', ['-window', 'root', join(out, 'account-unconfigured.png')]);
  console.log(`screenshot in ${out}`);
} finally {
  await app?.stop();
}
