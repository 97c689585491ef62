// The calendar's keys and pointer gestures in the real program: a block copied
// with Control-C and pasted with Control-V on the day last clicked, and two
// blocks caught by a rubber band and removed together with Delete. Also the
// markers of the automations another agent program schedules, read from its
// own files in the home folder. And Control-L on a selected card puts it into
// the chat's next message.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Key, Origin } from 'selenium-webdriver/lib/input.js';
import { startApp, closeFirstRunGuide, inPage, callInPage } from './harness.mjs';

let app;

let home;

before(async () => {
  home = mkdtempSync(join(tmpdir(), 'zarp-e2e-keys-home-'));
  // A daily task of Claude's desktop app, where the app keeps its scheduled tasks.
  const tasks = join(home, '.config/Claude/claude-code-sessions/session-1/user-1');
  mkdirSync(tasks, { recursive: true });
  writeFileSync(
    join(tasks, 'scheduled-tasks.json'),
    JSON.stringify({ scheduledTasks: [{ id: 'digest', displayName: 'Morning digest', cronExpression: '0 9 * * *' }] }),
  );
  app = await startApp({ home });
  await closeFirstRunGuide(app);
});

after(async () => {
  await app?.stop();
  rmSync(home, { recursive: true, force: true });
});

const css = (selector) => app.By.css(selector);

/** The local cards as the page shows them: title, date, start, end and whether selected. */
function localCards() {
  return app.driver.executeScript(() =>
    [...document.querySelectorAll('[data-testid="calendar-card"][data-provider="local"]')].map((card) => ({
      id: card.dataset.itemId,
      title: card.textContent,
      date: card.dataset.date,
      start: Number(card.dataset.start),
      end: Number(card.dataset.end),
      selected: card.classList.contains('selected'),
    })),
  );
}

const titled = (cards, title) => cards.filter((card) => card.title.startsWith(title));

/** The viewport box of a card (scrolled into view first) and of a day column. */
function boxes(cardId, columnDate) {
  return app.driver.executeScript(
    (id, date) => {
      const card = [...document.querySelectorAll('[data-testid="calendar-card"]')].find((c) => c.dataset.itemId === id);
      card.scrollIntoView({ block: 'center' });
      const column = document.querySelector(`[data-testid="calendar-day-column"][data-date="${date}"]`);
      const box = (el) => {
        const r = el.getBoundingClientRect();
        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
      };
      return { card: box(card), column: box(column) };
    },
    cardId,
    columnDate,
  );
}

async function storedBlocks() {
  const answer = await inPage(app.driver, callInPage, 'document_load', {});
  assert.equal(answer.result, 'resolve', JSON.stringify(answer.value));
  return answer.value?.blocks ?? [];
}

test('Control-C and Control-V copy a block to another day; a rubber band and Delete remove two blocks', async () => {
  const { driver } = app;
  await driver.wait(app.until.elementLocated(css('[data-testid="day-blocks"][data-ready="true"]')), 20000);
  for (const title of ['Alpha', 'Beta']) {
    await driver.findElement(css('[data-testid="block-title-input"]')).sendKeys(title);
    await driver.findElement(css('[data-testid="block-add"]')).click();
  }
  await app.waitFor(async () => titled(await localCards(), 'Alpha').length === 1 && titled(await localCards(), 'Beta').length === 1, {
    what: 'the two blocks in the week view',
  });
  const [alpha] = titled(await localCards(), 'Alpha');
  const [beta] = titled(await localCards(), 'Beta');

  // Another day of the shown week, beside the blocks' day.
  const otherDate = await driver.executeScript((date) => {
    const dates = [...document.querySelectorAll('[data-testid="calendar-day-column"]')].map((c) => c.dataset.date);
    const index = dates.indexOf(date);
    return dates[index + 1] ?? dates[index - 1];
  }, alpha.date);

  // Select Alpha with a click and copy it with the keyboard.
  const alphaCard = await driver.findElement(css(`[data-testid="calendar-card"][data-item-id="${alpha.id}"]`));
  await driver.executeScript('arguments[0].scrollIntoView({block: "center"})', alphaCard);
  // A card that has just appeared ignores clicks for a moment (the gesture that made it is not a click on it):
  // click as a person would, again if the first came too soon.
  await app.waitFor(
    async () => {
      if (titled(await localCards(), 'Alpha')[0].selected) return true;
      await alphaCard.click();
      return false;
    },
    { what: 'Alpha to be selected' },
  );
  await driver.actions({ async: true }).keyDown(Key.CONTROL).sendKeys('c').keyUp(Key.CONTROL).perform();

  // A click on empty space of the other day clears the selection and makes that day the paste target.
  let { card, column } = await boxes(alpha.id, otherDate);
  const x = Math.round((column.left + column.right) / 2);
  await driver
    .actions({ async: true })
    .move({ origin: Origin.VIEWPORT, x, y: Math.round(card.top + 150) })
    .click()
    .perform();
  await app.waitFor(async () => !titled(await localCards(), 'Alpha')[0].selected, { what: 'the selection to clear' });
  await driver.actions({ async: true }).keyDown(Key.CONTROL).sendKeys('v').keyUp(Key.CONTROL).perform();

  await app.waitFor(async () => titled(await localCards(), 'Alpha').length === 2, { what: 'the pasted copy' });
  const copy = titled(await localCards(), 'Alpha').find((c) => c.id !== alpha.id);
  assert.deepEqual(
    { date: copy.date, start: copy.start, end: copy.end, selected: copy.selected },
    { date: otherDate, start: alpha.start, end: alpha.end, selected: true },
  );

  // A rubber band from empty space above Alpha to below Beta, in their column only.
  ({ card, column } = await boxes(alpha.id, alpha.date));
  const betaBox = (await boxes(beta.id, alpha.date)).card;
  await driver
    .actions({ async: true })
    .move({ origin: Origin.VIEWPORT, x: Math.round(column.left + 6), y: Math.round(card.top - 40) })
    .press()
    .move({ origin: Origin.POINTER, x: 10, y: 10 })
    .move({ origin: Origin.VIEWPORT, x: Math.round(column.right - 6), y: Math.round(betaBox.bottom + 20) })
    .release()
    .perform();
  const selected = (await localCards()).filter((c) => c.selected).map((c) => c.id);
  assert.deepEqual(selected.sort(), [alpha.id, beta.id].sort());

  await driver.actions({ async: true }).sendKeys(Key.DELETE).perform();
  await app.waitFor(async () => (await localCards()).length === 1, { what: 'Alpha and Beta to leave the view' });
  assert.equal((await localCards())[0].id, copy.id);
  await app.waitFor(async () => (await storedBlocks()).map((b) => b.id).join() === copy.id, {
    what: 'the store to keep only the copy',
  });
});

test("a daily automation of Claude's desktop app marks every day of the week", async () => {
  const { driver } = app;
  await app.waitFor(async () => (await driver.findElements(css('[data-testid="day-ai-marker"]'))).length === 7, {
    what: 'a marker on each of the seven days',
  });
  const label = await driver.findElement(css('[data-testid="day-ai-marker"]')).getAttribute('aria-label');
  assert.match(label, /1/);
});

test("Control-L puts the selected card into the chat's next message", async () => {
  const { driver } = app;
  await driver.wait(app.until.elementLocated(css('[data-testid="day-blocks"][data-ready="true"]')), 20000);
  await driver.findElement(css('[data-testid="block-title-input"]')).sendKeys('Gamma');
  await driver.findElement(css('[data-testid="block-add"]')).click();
  await app.waitFor(async () => titled(await localCards(), 'Gamma').length === 1, { what: 'the block in the week view' });
  const [gamma] = titled(await localCards(), 'Gamma');
  const card = await driver.findElement(css(`[data-testid="calendar-card"][data-item-id="${gamma.id}"]`));
  await driver.executeScript('arguments[0].scrollIntoView({block: "center"})', card);
  await app.waitFor(
    async () => {
      if (titled(await localCards(), 'Gamma')[0].selected) return true;
      await card.click();
      return false;
    },
    { what: 'Gamma to be selected' },
  );
  await driver.actions({ async: true }).keyDown(Key.CONTROL).sendKeys('l').keyUp(Key.CONTROL).perform();
  const references = await driver.wait(app.until.elementLocated(css('[data-testid="chat-references"]')), 10000);
  assert.match(await references.getText(), /Gamma/);
});
