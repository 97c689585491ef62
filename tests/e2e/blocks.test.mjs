// A local time block bound to a calendar in its editor: written to Radicale
// (as iCloud), moved there by a drag, then switched to the Google account's
// calendar, which creates it at Google and deletes it from Radicale.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Origin } from 'selenium-webdriver/lib/input.js';
import { startApp, closeFirstRunGuide } from './harness.mjs';
import {
  RADICALE_PASSWORD,
  RADICALE_USER,
  serviceEnv,
  startFakeGoogle,
  startIcloudProxy,
  startRadicale,
} from './calendar-services.mjs';

const HOUR_PX = 112; // the grid's hour height at the default density
const TITLE = 'Bound focus';

let app;
let radicale;
let icloud;
let google;
const scratch = mkdtempSync(join(tmpdir(), 'zarp-e2e-blocks-'));

before(async () => {
  radicale = await startRadicale();
  google = await startFakeGoogle();
  icloud = await startIcloudProxy(radicale, scratch);
  app = await startApp({
    env: serviceEnv(icloud, google, join(scratch, 'cas.pem')),
  });
});

after(async () => {
  await app?.stop();
  await icloud?.stop();
  await radicale?.stop();
  await google?.stop();
  rmSync(scratch, { recursive: true, force: true });
});

const css = (selector) => app.By.css(selector);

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

async function connected(provider) {
  const shown = await app.waitFor(
    async () =>
      (await app.driver.findElements(css(`[data-testid="calendar-account-connected-${provider}"]`)))[0] ??
      (await app.driver.findElements(css('[data-testid="calendar-account-error"]')))[0],
    { what: `${provider} to connect`, timeoutMs: 30000 },
  );
  assert.equal(
    await shown.getAttribute('data-testid'),
    `calendar-account-connected-${provider}`,
    await shown.getText(),
  );
}

/** The local card of the block, scrolled into view; looked up again when a redraw replaced it. */
async function blockCard(action = async (c) => c) {
  for (let attempt = 0; ; attempt++) {
    try {
      const found = await app.waitFor(
        async () =>
          (
            await app.driver.findElements(
              app.By.xpath(`//*[@data-testid="calendar-card"][@data-provider="local"][contains(., "${TITLE}")]`),
            )
          )[0],
        { what: 'the block card' },
      );
      await app.driver.executeScript('arguments[0].scrollIntoView({block: "center"})', found);
      return await action(found);
    } catch (error) {
      if (error.name !== 'StaleElementReferenceError' || attempt >= 5) throw error;
    }
  }
}

/** Opens the block's editor: a click selects the card, a click on the selected card opens it. */
async function openEditor() {
  await app.waitFor(
    async () => {
      if ((await app.driver.findElements(css('[data-testid="calendar-editor-source"]'))).length > 0) return true;
      await blockCard((c) => c.click());
      return false;
    },
    { what: "the block's editor" },
  );
}

/**
 * Chooses a calendar in the block's editor (by its title) and saves: the dialog
 * of a new block with its Save button, the embedded editor by the choice itself.
 */
async function chooseCalendar(provider, calendarTitle) {
  await app.waitFor(
    async () => {
      const select = await app.driver.findElement(css('[data-testid="calendar-editor-source"]'));
      return (await select.isEnabled()) ? select : null;
    },
    { what: 'the calendar choice to be enabled', timeoutMs: 30000 },
  );
  const option = await app.driver.wait(
    app.until.elementLocated(
      app.By.xpath(
        `//select[@data-testid="calendar-editor-source"]//option[@data-provider="${provider}"][normalize-space(.)="${calendarTitle}"]`,
      ),
    ),
    20000,
  );
  await option.click();
  const save = await app.driver.findElements(css('[data-testid="calendar-editor-save"]'));
  if (save.length > 0) await save[0].click();
}

/** What is shown when a wait fails: notices and the block's write state. */
async function shownState() {
  const notices = await app.driver.findElements(css('[data-testid="calendar-toast"], .calendar-error'));
  const texts = await Promise.all(notices.map((n) => n.getText()));
  const sync = await blockCard((c) => c.getAttribute('data-remote-sync')).catch(() => 'no card');
  return `shown: ${texts.join(' | ') || 'nothing'}; block write: ${sync}`;
}

/** With ZARP_E2E_SHOTS set, keeps a picture of the window there to look at. */
async function shot(name) {
  if (!process.env.ZARP_E2E_SHOTS) return;
  writeFileSync(join(process.env.ZARP_E2E_SHOTS, `${name}.png`), await app.driver.takeScreenshot(), 'base64');
}

async function googleEvents(calendar) {
  const response = await fetch(`${google.apiUrl}/calendars/${encodeURIComponent(calendar)}/events`);
  return (await response.json()).items ?? [];
}

test('a block bound to a calendar is written there, moved there, and moved to another account', async () => {
  const { driver } = app;
  await closeFirstRunGuide(app);

  await click('[data-testid="calendar-accounts-button"]');
  await openAccountPage('google');
  await click('[data-testid="calendar-connect-form-google"] [data-testid="calendar-connect-submit"]');
  await connected('google');
  await click('[data-testid="calendar-accounts-close"]');
  await click('[data-testid="calendar-accounts-button"]');
  await openAccountPage('apple');
  await (await click('[data-testid="calendar-account-appleId"]')).sendKeys(RADICALE_USER);
  await (await click('[data-testid="calendar-account-appPassword"]')).sendKeys(RADICALE_PASSWORD);
  await click('[data-testid="calendar-connect-submit"]');
  await connected('apple');
  await click('[data-testid="calendar-accounts-close"]');

  // A new block at 09:00 today, bound to Radicale's calendar in its editor.
  await click('[data-testid="calendar-new-event"]');
  const title = await driver.wait(app.until.elementLocated(css('[data-testid="calendar-editor-title"]')), 20000);
  await title.sendKeys('\uE009a'); // Control-A
  await title.sendKeys('\uE003'); // Backspace
  await title.sendKeys(TITLE);
  await chooseCalendar('apple', 'Work');
  await app
    .waitFor(() => /DTSTART[^:\r\n]*:\d{8}T090000Z?/.test(radicale.objectHolding(TITLE) ?? ''), {
      what: 'the block on Radicale at 09:00',
      timeoutMs: 30000,
    })
    .catch(async (error) => {
      throw new Error(`${error.message}; ${await shownState()}`);
    });
  assert.match(radicale.objectHolding(TITLE), /UID:[0-9a-f]{32}@zarp-calendar/);
  await app.waitFor(async () => (await blockCard((c) => c.getAttribute('data-remote-sync'))) === 'synced', {
    what: 'the block to be written',
    timeoutMs: 30000,
  });

  // Dragged one hour later: the server's event moves with it, and only the block is drawn for it.
  await blockCard((c) =>
    driver
      .actions({ async: true })
      .move({ origin: c })
      .press()
      .move({ origin: Origin.POINTER, x: 0, y: 20 })
      .move({ origin: Origin.POINTER, x: 0, y: HOUR_PX - 20 })
      .release()
      .perform(),
  );
  await app
    .waitFor(() => /DTSTART[^:\r\n]*:\d{8}T100000Z?/.test(radicale.objectHolding(TITLE) ?? ''), {
      what: 'the moved event on Radicale at 10:00',
      timeoutMs: 30000,
    })
    .catch(async (error) => {
      throw new Error(`${error.message}; ${await shownState()}`);
    });
  assert.equal(radicale.contents().split('BEGIN:VEVENT').length - 1, 1, 'one event on Radicale');
  await app.waitFor(async () => (await blockCard((c) => c.getAttribute('data-remote-sync'))) === 'synced', {
    what: 'the move to be written',
    timeoutMs: 30000,
  });
  const appleCards = await driver.findElements(
    app.By.xpath(`//*[@data-testid="calendar-card"][@data-provider="apple"][contains(., "${TITLE}")]`),
  );
  assert.equal(appleCards.length, 0, "the provider's copy of a bound block is not drawn beside it");

  // Switched to Google's "work" calendar: created there first, then deleted from Radicale.
  await openEditor();
  await shot('block-editor-calendar');
  await chooseCalendar('google', 'work');
  await app
    .waitFor(async () => (await googleEvents('work')).find((event) => event.summary === TITLE), {
      what: 'the block at Google',
      timeoutMs: 30000,
    })
    .catch(async (error) => {
      throw new Error(`${error.message}; ${await shownState()}`);
    });
  const [atGoogle] = (await googleEvents('work')).filter((event) => event.summary === TITLE);
  assert.match(atGoogle.start.dateTime, /T10:00:00/);
  await app
    .waitFor(() => radicale.objectHolding(TITLE) === undefined, {
      what: 'the event to leave Radicale',
      timeoutMs: 30000,
    })
    .catch(async (error) => {
      throw new Error(`${error.message}; ${await shownState()}`);
    });
  await app.waitFor(async () => (await blockCard((c) => c.getAttribute('data-remote-sync'))) === 'synced', {
    what: 'the switch to finish',
    timeoutMs: 30000,
  });

  // With Google gone, a move stays on the block, marked with a "!" that tells why.
  const stopped = google;
  google = null;
  await stopped.stop();
  await blockCard((c) =>
    driver
      .actions({ async: true })
      .move({ origin: c })
      .press()
      .move({ origin: Origin.POINTER, x: 0, y: 20 })
      .move({ origin: Origin.POINTER, x: 0, y: HOUR_PX - 20 })
      .release()
      .perform(),
  );
  await app.waitFor(async () => (await blockCard((c) => c.getAttribute('data-remote-sync'))) === 'error', {
    what: 'the failed write to show on the block',
    timeoutMs: 60000,
  });
  const mark = await blockCard((c) => c.findElement(css('[data-testid="calendar-card-retry"]')));
  assert.notEqual(await mark.getAttribute('title'), '', 'the mark tells why the write failed');
  assert.equal(await blockCard((c) => c.getAttribute('data-start')), '660', 'the block keeps its new time');
  await shot('block-write-failed');
});
