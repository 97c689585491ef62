// Dialogs of the real program in a window of 1280 × 872: the settings'
// "All plugins" page, taller than the window, stays inside it with its title
// and close button in view and scrolls; the desktop-only plugins name the
// system the program runs on. The calendar's accounts dialog keeps the focus
// when its text is clicked (the calendar behind does not take it) and closes
// on Escape.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Key } from 'selenium-webdriver';
import { startApp, closeFirstRunGuide } from './harness.mjs';

let app;

before(async () => {
  app = await startApp();
  await closeFirstRunGuide(app);
  await app.driver.manage().window().setRect({ x: 0, y: 0, width: 1280, height: 872 });
  await app.driver.wait(app.until.elementLocated(app.By.css('[data-testid="calendar"]')), 20000);
});

after(async () => {
  await app?.stop();
});

const boxOf = (driver, selector) =>
  driver.executeScript(
    `const box = document.querySelector(arguments[0])?.getBoundingClientRect();
     return box ? { top: box.top, bottom: box.bottom, height: box.height, viewport: innerHeight } : null;`,
    selector,
  );

test('the settings page of all plugins stays inside the window and scrolls', async () => {
  const { driver, By, until } = app;
  await driver.findElement(By.css('.settings-button')).click();
  const dialog = await driver.wait(until.elementLocated(By.css('.settings-dialog')), 10000);
  const nav = await dialog.findElements(By.css('.settings-nav button'));
  for (const button of nav) if (/All plugins|全部插件/.test(await button.getText())) await button.click();
  await driver.wait(until.elementLocated(By.css('[data-plugin-id="zarp.usage"]')), 10000);

  const box = await boxOf(driver, '.settings-dialog');
  assert.ok(box.top >= 0 && box.bottom <= box.viewport, `the dialog fits the window: ${JSON.stringify(box)}`);
  const close = await boxOf(driver, '.settings-dialog .dialog-close');
  assert.ok(close.top >= box.top && close.bottom <= box.viewport, 'the close button shows');
  const title = await boxOf(driver, '.settings-nav h2');
  assert.ok(title.top >= 0, 'the title shows');

  // The page scrolls to its last plugin.
  const scrolled = await driver.executeScript(`
    const page = document.querySelector('.settings-dialog > .settings-page');
    const before = page.scrollHeight > page.clientHeight;
    page.scrollTop = page.scrollHeight;
    const rows = document.querySelectorAll('.plugin-settings-row');
    const last = rows[rows.length - 1].getBoundingClientRect();
    const frame = page.getBoundingClientRect();
    return { scrolls: before, lastShown: last.bottom <= frame.bottom + 1 && last.top >= frame.top };`);
  assert.deepEqual(scrolled, { scrolls: true, lastShown: true });

  // Usage tracking works here (X11): its line names this system.
  const line = await driver.findElement(By.css('[data-plugin-id="zarp.usage"] .market-status')).getText();
  assert.match(line, /^(Linux only|仅限 Linux)$/);

  await driver.findElement(By.css('.settings-dialog .dialog-close')).click();
  await driver.wait(async () => (await driver.findElements(By.css('.settings-dialog'))).length === 0, 10000);
});

test('the calendar accounts dialog keeps the focus on a click and closes on Escape', async () => {
  const { driver, By, until } = app;
  await driver.findElement(By.css('[data-testid="calendar-accounts-button"]')).click();
  const dialog = await driver.wait(until.elementLocated(By.css('[data-testid="calendar-accounts-dialog"]')), 10000);
  const focused = () =>
    driver.executeScript(
      `const dialog = document.querySelector('[data-testid="calendar-accounts-dialog"]');
       return { inDialog: !!dialog && dialog.contains(document.activeElement), calendar: document.activeElement?.dataset?.testid === 'calendar' };`,
    );
  assert.deepEqual(await focused(), { inDialog: true, calendar: false });
  // A click on the dialog's own text, away from its controls.
  const heading = await dialog.findElement(By.css('h2, p'));
  await driver.actions().move({ origin: heading }).click().perform();
  assert.deepEqual(await focused(), { inDialog: true, calendar: false });

  await driver.actions().sendKeys(Key.ESCAPE).perform();
  await driver.wait(
    async () => (await driver.findElements(By.css('[data-testid="calendar-accounts-dialog"]'))).length === 0,
    5000,
    'Escape closes the accounts dialog',
  );
});
