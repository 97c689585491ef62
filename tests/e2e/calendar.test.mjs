// The calendar from the window to the servers and back: a Google account (the
// fake) connected from the first-run guide, Radicale connected as iCloud from
// the accounts dialog, their events in the week view beside a local block,
// and a drag, an occurrence delete, a title edit and a disconnect, each found
// on the server or in the view.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Origin } from 'selenium-webdriver/lib/input.js';
import { callOk, clickUntil, startApp, connectGoogleFromFirstRunGuide, putAwayGuideWithGoogle } from './harness.mjs';
import { RADICALE_PASSWORD, RADICALE_USER, serviceEnv, startFakeGoogle, startIcloudProxy, startRadicale } from './calendar-services.mjs';

const HOUR_PX = 112; // the grid's hour height at the default density

let app;
let radicale;
let icloud;
let google;
const scratch = mkdtempSync(join(tmpdir(), 'zarp-e2e-calendar-'));
// Stands in for xdg-open: records the links open_external hands over.
const opener = join(scratch, 'opener.sh');
const opened = join(scratch, 'opened.txt');

// Dates of the current week (the program runs with TZ=UTC, so its display zone is UTC).
const pad = (n) => String(n).padStart(2, '0');
const todayUtc = new Date();
const monday = new Date(Date.UTC(todayUtc.getUTCFullYear(), todayUtc.getUTCMonth(), todayUtc.getUTCDate() - ((todayUtc.getUTCDay() + 6) % 7)));
const day = (offset) => new Date(monday.getTime() + offset * 86400000);
const isoDate = (d) => d.toISOString().slice(0, 10);
const compact = (d, hour) => `${isoDate(d).replaceAll('-', '')}T${pad(hour)}0000Z`;
const rfc = (d, hour, minute = 0) => `${isoDate(d)}T${pad(hour)}:${pad(minute)}:00Z`;

let googleSingle;
let googleSeries;

before(async () => {
  radicale = await startRadicale();
  google = await startFakeGoogle();
  radicale.put('review', [
    'BEGIN:VEVENT',
    'UID:radicale-review',
    `DTSTAMP:${compact(monday, 0)}`,
    `DTSTART:${compact(day(1), 10)}`,
    `DTEND:${compact(day(1), 11)}`,
    'SUMMARY:Radicale review',
    'END:VEVENT',
  ]);
  radicale.put('standup', [
    'BEGIN:VEVENT',
    'UID:radicale-standup',
    `DTSTAMP:${compact(monday, 0)}`,
    `DTSTART:${compact(monday, 8)}`,
    `DTEND:${compact(monday, 9)}`,
    'RRULE:FREQ=DAILY;COUNT=5',
    'SUMMARY:Radicale standup',
    'END:VEVENT',
  ]);
  googleSingle = await google.insert('work', {
    summary: 'Google planning',
    start: { dateTime: rfc(day(1), 14) },
    end: { dateTime: rfc(day(1), 15) },
  });
  googleSeries = await google.insert('work', {
    summary: 'Google daily',
    start: { dateTime: rfc(monday, 16) },
    end: { dateTime: rfc(monday, 17) },
    recurrence: ['RRULE:FREQ=DAILY;COUNT=5'],
  });
  icloud = await startIcloudProxy(radicale, scratch);
  writeFileSync(opener, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${opened}'\n`);
  chmodSync(opener, 0o755);
  app = await startApp({ env: { ...serviceEnv(icloud, google, join(scratch, 'cas.pem')), ZARP_TEST_ONLY_OPENER: opener } });
});

after(async () => {
  await app?.stop();
  await icloud?.stop();
  await radicale?.stop();
  await google?.stop();
  rmSync(scratch, { recursive: true, force: true });
});

const css = (selector) => app.By.css(selector);
const cardsOf = (provider) => app.driver.findElements(css(`[data-testid="calendar-card"][data-provider="${provider}"]`));

async function findCard(title, provider, date) {
  const { driver, By } = app;
  const found = await app
    .waitFor(
      async () => {
        const cards = await driver.findElements(
          By.xpath(`//*[@data-testid="calendar-card"][@data-provider="${provider}"]${date ? `[@data-date="${date}"]` : ''}[contains(., "${title}")]`),
        );
        return cards[0];
      },
      { what: `the ${provider} card "${title}"`, timeoutMs: 30000 },
    )
    .catch(async (error) => {
      const status = await driver.findElements(css('[data-testid="calendar-sync-status"]'));
      throw new Error(`${error.message}; sync status: ${status[0] ? await status[0].getText() : 'none'}`);
    });
  await driver.executeScript('arguments[0].scrollIntoView({block: "center"})', found);
  return found;
}

/**
 * Finds a card and acts on it. A load that answers meanwhile may draw the card
 * anew (a moved event's card has a new id), so a stale card is looked up again.
 */
async function card(title, provider, date, action = async (c) => c) {
  for (let attempt = 0; ; attempt++) {
    try {
      return await action(await findCard(title, provider, date));
    } catch (error) {
      if (error.name !== 'StaleElementReferenceError' || attempt >= 5) throw error;
    }
  }
}

/** Selects a card with a click; a card already selected is not clicked again (that would open it). */
async function select(title, provider, date) {
  await app.waitFor(
    async () => {
      try {
        const found = await findCard(title, provider, date);
        if ((await found.getAttribute('class')).includes('selected')) return true;
        await found.click();
      } catch (error) {
        if (error.name !== 'StaleElementReferenceError') throw error;
      }
      return false;
    },
    { what: `the ${provider} card "${title}" to be selected` },
  );
}

async function click(selector) {
  const element = await app.driver.wait(app.until.elementLocated(css(selector)), 20000);
  await app.driver.wait(app.until.elementIsVisible(element), 20000);
  await element.click();
  return element;
}

/** Opens a provider's page of the accounts dialog and waits until it has read the account's state. */
async function openAccountPage(provider) {
  await click(`[data-testid="calendar-account-open-${provider}"]`);
  // The page shows a note while it reads the state, and its content may move when the read ends.
  await app.waitFor(
    async () => (await app.driver.findElements(css('[data-testid="calendar-account-checking"]'))).length === 0,
    { what: `the ${provider} account page to finish reading` },
  );
}

/** Waits for a provider's connected page; a connect that failed says why. */
async function connected(provider) {
  const { driver } = app;
  const shown = await app.waitFor(
    async () =>
      (await driver.findElements(css(`[data-testid="calendar-account-connected-${provider}"]`)))[0] ??
      (await driver.findElements(css('[data-testid="calendar-account-error"]')))[0],
    { what: `${provider} to connect`, timeoutMs: 30000 },
  );
  assert.equal(await shown.getAttribute('data-testid'), `calendar-account-connected-${provider}`, await shown.getText());
}

/** Waits for the scope dialog; a notice shown instead says why it did not come. */
async function scopeDialog() {
  const { driver } = app;
  const shown = await app.waitFor(
    async () =>
      (await driver.findElements(css('[data-testid="calendar-scope-dialog"]')))[0] ??
      (await driver.findElements(css('[data-testid="calendar-toast"]')))[0],
    { what: 'the scope dialog' },
  );
  assert.equal(await shown.getAttribute('data-testid'), 'calendar-scope-dialog', await shown.getText());
}

async function mainHandle() {
  return (await app.driver.getAllWindowHandles())[0];
}

test('accounts connected from the window show their events beside local blocks, and changes reach the servers', async () => {
  const { driver } = app;
  const main = await driver.getWindowHandle();

  // Google from the first-run guide: its Connect opens main's accounts dialog on Google's page.
  const guide = await connectGoogleFromFirstRunGuide(app);
  await connected('google');
  assert.equal(await driver.findElement(css('[data-testid="calendar-account-name"]')).getText(), 'tester@example.com');
  await click('[data-testid="calendar-accounts-close"]');

  // The guide shows Google connected; put it away.
  await driver.switchTo().window(guide);
  await putAwayGuideWithGoogle(app);
  await driver.switchTo().window(main);

  // Radicale as iCloud, from the accounts dialog of the main window.
  await click('[data-testid="calendar-accounts-button"]');
  await openAccountPage('apple');
  // The guide's Apple account page goes to the desktop's opener, checked by the core.
  await click('[data-testid="calendar-apple-account-link"]');
  await app.waitFor(() => existsSync(opened) && readFileSync(opened, 'utf8') === 'https://account.apple.com/\n', {
    what: 'the Apple account page handed to the opener',
  });
  await (await click('[data-testid="calendar-account-appleId"]')).sendKeys(RADICALE_USER);
  await (await click('[data-testid="calendar-account-appPassword"]')).sendKeys(RADICALE_PASSWORD);
  await click('[data-testid="calendar-connect-submit"]');
  await connected('apple');
  await click('[data-testid="calendar-accounts-close"]');

  // A local block of today beside them.
  await (await click('[data-testid="block-title-input"]')).sendKeys('Local focus');
  await click('[data-testid="block-add"]');

  await card('Radicale review', 'apple');
  await card('Radicale standup', 'apple', isoDate(day(2)));
  await card('Google planning', 'google');
  await card('Google daily', 'google', isoDate(day(3)));
  await card('Local focus', 'local');

  // Drag the Radicale event two hours later; the server has it at 12:00.
  await card('Radicale review', 'apple', undefined, (review) =>
    driver
      .actions({ async: true })
      .move({ origin: review })
      .press()
      .move({ origin: Origin.POINTER, x: 0, y: 20 })
      .move({ origin: Origin.POINTER, x: 0, y: 2 * HOUR_PX - 20 })
      .release()
      .perform(),
  );
  await app.waitFor(() => /DTSTART[^:\r\n]*:\d{8}T120000Z?/.test(radicale.objectHolding('Radicale review') ?? ''), {
    what: 'the moved event on Radicale',
    timeoutMs: 30000,
  });
  // The card is drawn anew at its new time (its id holds the start).
  const startOfReview = () => card('Radicale review', 'apple', undefined, (c) => c.getAttribute('data-start')).catch(() => null);
  await app.waitFor(async () => (await startOfReview()) === '720', { what: 'the moved card at 12:00' });

  // Delete Wednesday's standup only, through the scope dialog: Radicale keeps the series with an EXDATE.
  await select('Radicale standup', 'apple', isoDate(day(2)));
  await driver.actions({ async: true }).sendKeys('\uE017').perform(); // Delete
  await scopeDialog();
  assert.equal(await driver.findElement(css('[data-testid="calendar-scope-this"]')).isSelected(), true);
  assert.equal((await driver.findElements(css('[data-testid="calendar-scope-following"]'))).length, 0);
  await click('[data-testid="calendar-scope-run"]');
  await app.waitFor(async () => (await driver.findElements(css('[data-testid="calendar-scope-dialog"]'))).length === 0, {
    what: 'the scope dialog to close',
    timeoutMs: 30000,
  });
  await app.waitFor(() => /EXDATE[^:\r\n]*:[^\r\n]*\d{8}T080000Z?/.test(radicale.objectHolding('Radicale standup') ?? ''), {
    what: 'an EXDATE on Radicale',
    timeoutMs: 30000,
  });
  await app.waitFor(async () => (await driver.findElements(css(`[data-provider="apple"][data-date="${isoDate(day(2))}"]`))).length === 0, {
    what: "Wednesday's standup to leave the view",
  });
  assert.ok(await card('Radicale standup', 'apple', isoDate(day(3))), 'the other occurrences stay');

  // And Thursday's Google occurrence: the fake answers it as a cancelled instance.
  const instanceId = await card('Google daily', 'google', isoDate(day(3)), (c) => c.getAttribute('data-event-id'));
  assert.ok(instanceId.startsWith(`${googleSeries.id}_`), instanceId);
  await select('Google daily', 'google', isoDate(day(3)));
  await driver.actions({ async: true }).sendKeys('\uE017').perform();
  await scopeDialog();
  await click('[data-testid="calendar-scope-run"]');
  await app.waitFor(async () => (await driver.findElements(css('[data-testid="calendar-scope-dialog"]'))).length === 0, {
    what: 'the scope dialog to close',
    timeoutMs: 30000,
  });
  await app.waitFor(async () => (await google.get('work', instanceId)).status === 'cancelled', {
    what: 'the cancelled Google instance',
    timeoutMs: 30000,
  });

  // Edit the Google event's title in the editor beside its card: it saves as the user types.
  // A click selects the card, a click on the selected card opens it.
  await select('Google planning', 'google');
  await card('Google planning', 'google', undefined, (c) => c.click());
  const title = await driver.wait(app.until.elementLocated(css('[data-testid="calendar-editor-title"]')), 20000);
  await title.sendKeys('\uE009a'); // Control-A
  await title.sendKeys('\uE003'); // Backspace
  await title.sendKeys('Google planning (moved room)');
  await click('[data-testid="calendar-editor-time-summary"]');
  const form = await driver.executeScript(
    "return ['calendar-editor-title','calendar-editor-start','calendar-editor-end'].map((id) => document.querySelector(`[data-testid=\"${id}\"]`)?.value)",
  );
  assert.deepEqual(form, ['Google planning (moved room)', '14:00', '15:00']);
  await app.waitFor(
    async () =>
      ['Saved', '已自动保存'].includes(
        await driver.findElement(css('[data-testid="calendar-editor-status"]')).getText(),
      ),
    { what: 'the editor to say the change is saved', timeoutMs: 30000 },
  );
  await click('[data-testid="calendar-editor-close"]');
  await app
    .waitFor(async () => (await google.get('work', googleSingle.id)).summary === 'Google planning (moved room)', {
      what: 'the new title at Google',
      timeoutMs: 30000,
    })
    .catch(async (error) => {
      const notices = await driver.findElements(css('[data-testid="calendar-toast"], .calendar-error'));
      const texts = await Promise.all(notices.map((n) => n.getText()));
      const summary = (await google.get('work', googleSingle.id)).summary;
      throw new Error(`${error.message}; at Google: ${summary}; shown: ${texts.join(' | ')}`);
    });
  await card('Google planning (moved room)', 'google');

  // Disconnect Google: its events leave the view, Radicale's and the local block stay.
  await click('[data-testid="calendar-accounts-button"]');
  await openAccountPage('google');
  // On a busy machine a click that follows the page's last change at once can be lost.
  await clickUntil(
    app,
    '[data-testid="calendar-disconnect"]',
    async () => (await driver.findElements(css('[data-testid="calendar-disconnect-confirm-button"]'))).length > 0,
    'the disconnect confirmation',
  );
  await click('[data-testid="calendar-disconnect-confirm-button"]');
  await driver.wait(app.until.elementLocated(css('[data-testid="calendar-connect-form-google"]')), 20000);
  await click('[data-testid="calendar-accounts-close"]');
  await app.waitFor(async () => (await cardsOf('google')).length === 0, { what: "Google's events to leave the view" });
  assert.ok((await cardsOf('apple')).length > 0);
  assert.ok((await cardsOf('local')).length > 0);
  assert.equal(await mainHandle(), main);
});

/** Opens the page's context menu on an element, at a point inside it (WebKitWebDriver's context click arrives as a primary click). */
async function contextMenuOn(element, yFraction = 0.5) {
  await app.driver.executeScript(
    `const r = arguments[0].getBoundingClientRect();
     arguments[0].dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2,
       clientX: r.left + r.width / 2, clientY: r.top + r.height * arguments[1] }));`,
    element,
    yFraction,
  );
  return app.driver.wait(app.until.elementLocated(css('[data-testid="calendar-context-menu"]')), 10000);
}

test('a comparison zone is kept with the workspace, and the context menu copies a block onto an empty slot', async () => {
  const { driver } = app;
  await click('[data-testid="zone-picker-button"]');
  const search = await driver.wait(app.until.elementLocated(css('[data-testid="zone-picker"] input')), 10000);
  await search.sendKeys('Kolkata');
  await click('[data-testid="zone-picker"] [data-zone="Asia/Kolkata"]');
  await click('[data-testid="zone-picker-button"]');
  // The program runs in UTC: 09:00 there is 14:30 in Kolkata.
  const kolkata = await driver.wait(app.until.elementLocated(css('[data-testid="zone-ruler"] [data-zone="Asia/Kolkata"]')), 10000);
  const labels = await kolkata.findElements(css('.zone-hour-label'));
  assert.equal(await labels[9].getAttribute('textContent'), '14:30');
  await app.waitFor(async () => (await callOk(app, 'document_load', {}))?.calendarTimeZones?.includes('Asia/Kolkata'), {
    what: 'the comparison zone in the stored workspace',
    timeoutMs: 30000,
  });

  // Copy the local block and paste it at 15:00 of the same day.
  const local = await card('Local focus', 'local');
  const date = await local.getAttribute('data-date');
  await contextMenuOn(local);
  await click('[data-testid="calendar-context-menu"] [data-action="copy"]');
  const column = await driver.findElement(css(`[data-testid="calendar-day-column"][data-date="${date}"]`));
  await contextMenuOn(column, 15 / 24);
  await click('[data-testid="calendar-context-menu"] [data-action="paste"]');
  await app.waitFor(
    async () => (await driver.findElements(css(`[data-provider="local"][data-date="${date}"][data-start="900"]`))).length === 1,
    { what: 'the pasted block at 15:00' },
  );
  assert.equal((await driver.findElements(css('[data-testid="calendar-context-menu"]'))).length, 0);
});
