// Takes docs/screenshots/calendar-week.png, calendar-editor.png and calendar-month.png from the real
// program: Radicale (as iCloud) and the Google fake, seeded with a working
// week, beside local blocks. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1440x900x24" node calendar-screenshots.mjs
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { callOk, firstRunGuideShown, startApp } from './harness.mjs';
import {
  RADICALE_PASSWORD,
  RADICALE_USER,
  serviceEnv,
  startFakeGoogle,
  startIcloudProxy,
  startRadicale,
} from './calendar-services.mjs';

const out = resolve(process.argv[2] ?? join(import.meta.dirname, '../../docs/screenshots'));
const scratch = mkdtempSync(join(tmpdir(), 'zarp-shots-'));
const pad = (n) => String(n).padStart(2, '0');
const now = new Date();
const monday = new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), now.getUTCDate() - ((now.getUTCDay() + 6) % 7)));
const day = (offset) => new Date(monday.getTime() + offset * 86400000);
const iso = (d) => d.toISOString().slice(0, 10);
const compact = (d, h, m = 0) => `${iso(d).replaceAll('-', '')}T${pad(h)}${pad(m)}00Z`;
const rfc = (d, h, m = 0) => `${iso(d)}T${pad(h)}:${pad(m)}:00Z`;

const radicale = await startRadicale();
const google = await startFakeGoogle();
const icloud = await startIcloudProxy(radicale, scratch);
let app;
try {
  radicale.setColor('#3c9a5f');
  const radicaleEvents = [
    ['Design review', 1, 10, 0, 11, 30],
    ['1:1 with Mei', 2, 13, 0, 13, 45],
    ['Dentist', 3, 17, 0, 18, 0],
    ['Team lunch', 4, 12, 0, 13, 30],
    ['Quarterly planning', 0, 14, 0, 16, 0],
    ['Yoga', 5, 9, 0, 10, 0],
    ['Product demo', 9, 15, 0, 16, 0],
    ['Retro', 16, 11, 0, 12, 0],
  ];
  radicaleEvents.forEach(([title, d, h1, m1, h2, m2], i) =>
    radicale.put(`e${i}`, ['BEGIN:VEVENT', `UID:shot-${i}`, `DTSTAMP:${compact(monday, 0)}`, `DTSTART:${compact(day(d), h1, m1)}`,
      `DTEND:${compact(day(d), h2, m2)}`, `SUMMARY:${title}`, 'END:VEVENT']),
  );
  radicale.put('standup', ['BEGIN:VEVENT', 'UID:shot-standup', `DTSTAMP:${compact(monday, 0)}`, `DTSTART:${compact(day(-14), 9, 0)}`,
    `DTEND:${compact(day(-14), 9, 15)}`, 'RRULE:FREQ=DAILY;COUNT=40', 'SUMMARY:Standup', 'END:VEVENT']);
  const googleEvents = [
    ['Customer call', 1, 10, 30, 11, 30],
    ['Hiring sync', 2, 15, 0, 16, 0],
    ['Launch prep', 3, 10, 0, 12, 0],
    ['Flight to Berlin', 4, 16, 0, 19, 0],
    ['Board update', 0, 11, 0, 12, 0],
    ['Roadmap review', 8, 10, 0, 11, 0],
    ['Offsite', 11, 9, 0, 17, 0],
    ['Budget review', 18, 14, 0, 15, 0],
  ];
  for (const [summary, d, h1, m1, h2, m2] of googleEvents) {
    await google.insert('work', { summary, start: { dateTime: rfc(day(d), h1, m1) }, end: { dateTime: rfc(day(d), h2, m2) } });
  }
  await google.insert('work', { summary: 'Conference', start: { date: iso(day(2)) }, end: { date: iso(day(4)) } });

  app = await startApp({ env: serviceEnv(icloud, google, join(scratch, 'cas.pem')) });
  await app.waitFor(() => firstRunGuideShown(app), { what: 'the first-run guide', timeoutMs: 90000 });
  await callOk(app, 'plugin:window|close', { label: 'onboarding' });
  const { driver, By, until } = app;
  await driver.manage().window().setRect({ x: 0, y: 0, width: 1440, height: 900 });
  const googleAccount = await callOk(app, 'google_connect', {});
  const appleAccount = await callOk(app, 'apple_connect', { appleId: RADICALE_USER, appPassword: RADICALE_PASSWORD });
  // The window learns of the connections the way it does after a restart: its refresh.
  await driver.navigate().refresh();
  await driver.wait(until.elementLocated(By.css('[data-testid="day-blocks"][data-ready="true"]')), 30000);
  for (const title of ['Deep work: spec', 'Write notes']) {
    await driver.findElement(By.css('[data-testid="block-title-input"]')).sendKeys(title);
    await driver.findElement(By.css('[data-testid="block-add"]')).click();
  }
  await app.waitFor(
    async () =>
      (await driver.findElements(By.css('[data-provider="google"]'))).length > 0 &&
      (await driver.findElements(By.css('[data-provider="apple"]'))).length > 0,
    { what: 'events of both providers', timeoutMs: 60000 },
  ).catch(async (error) => {
    const status = await driver.findElements(By.css('[data-testid="calendar-sync-status"]'));
    const stored = await callOk(app, 'document_load', {});
    console.error(JSON.stringify(await callOk(app, 'google_status', {})), JSON.stringify(await callOk(app, 'apple_status', {})));
    throw new Error(`${error.message}: ${status[0] ? await status[0].getText() : 'no status'}; ${JSON.stringify(stored?.connections)}`);
  });
  // A comparison zone beside the hour ruler, chosen in the zone picker.
  await driver.findElement(By.css('[data-testid="zone-picker-button"]')).click();
  await driver.findElement(By.css('[data-testid="zone-picker"] input')).sendKeys('Tokyo');
  await driver.findElement(By.css('[data-testid="zone-picker"] [data-zone="Asia/Tokyo"]')).click();
  await driver.findElement(By.css('[data-testid="zone-picker-button"]')).click();
  await driver.wait(until.elementLocated(By.css('[data-testid="zone-ruler"] [data-zone="Asia/Tokyo"]')), 10000);
  await driver.wait(async () => (await driver.findElements(By.css('[data-testid="zone-picker"]'))).length === 0, 10000);
  await driver.executeScript("document.querySelector('[data-testid=\"calendar-grid-scroller\"]').scrollTop = 8.5 * 112");
  await new Promise((r) => setTimeout(r, 1500));
  // The context menu of a Google event.
  const card = await driver.findElement(By.css('[data-testid="calendar-card"][data-provider="google"]:not([data-all-day])'));
  // WebKitWebDriver's context click arrives as a primary click (it selects and opens the card), so the
  // screenshot opens the menu with the event the page would get from a right click.
  await driver.executeScript(
    `const r = arguments[0].getBoundingClientRect();
     arguments[0].dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2,
       clientX: r.left + r.width / 2, clientY: r.top + r.height / 2 }));`,
    card,
  );
  await driver.wait(until.elementLocated(By.css('[data-testid="calendar-context-menu"]')), 10000);
  await new Promise((r) => setTimeout(r, 500));
  execFileSync('import', ['-window', 'root', join(out, 'calendar-week.png')]);
  await driver.findElement(By.css('[data-testid="calendar-title"]')).click(); // a press elsewhere closes the menu
  // The editor of the same event beside its card while its title is typed: the card follows the draft.
  await app.waitFor(
    async () => {
      if ((await driver.findElements(By.css('[data-testid="calendar-event-editor"]'))).length > 0) return true;
      await card.click(); // the first click selects, a click on the selected card opens it
      return false;
    },
    { what: "the event's editor" },
  );
  await driver.findElement(By.css('[data-testid="calendar-editor-title"]')).sendKeys(' with the board');
  await driver.findElement(By.css('[data-testid="calendar-editor-time-summary"]')).click();
  await app.waitFor(async () => (await driver.findElement(By.css('[data-testid="calendar-editor-status"]')).getText()) !== '', {
    what: 'the autosave status',
  });
  await new Promise((r) => setTimeout(r, 1500));
  execFileSync('import', ['-window', 'root', join(out, 'calendar-editor.png')]);
  await driver.findElement(By.css('[data-testid="calendar-editor-close"]')).click();
  await driver.findElement(By.css('[data-testid="calendar-view-month"]')).click();
  await driver.wait(until.elementLocated(By.css('[data-testid="calendar-month"]')), 20000);
  await new Promise((r) => setTimeout(r, 3000));
  execFileSync('import', ['-window', 'root', join(out, 'calendar-month.png')]);
  console.log(`accounts: ${googleAccount.account}, ${appleAccount.account}; screenshots in ${out}`);
} finally {
  await app?.stop();
  await icloud.stop();
  await radicale.stop();
  await google.stop();
  rmSync(scratch, { recursive: true, force: true });
}
