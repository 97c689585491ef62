// The task views in the real program: an idea captured in the inbox by typing,
// dragged with the pointer onto the kanban board's to-do column, given a due
// time in its editor, dragged from the side panel onto the calendar as a time
// block, found with its due time on the Todoist fake once the task account
// is connected and syncing, and completed from its row's menu. Last, the
// place picker's map draws a local style and its tiles.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { get } from 'node:https';
import { join, dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Key, Origin } from 'selenium-webdriver';
import { appPath, startApp, inPage, callInPage, closeFirstRunGuide } from './harness.mjs';
import { startMapTiles } from './map-tiles.mjs';

const here = dirname(fileURLToPath(import.meta.url));
// The Todoist fake of the task services (docs/tasks.md), built beside the program.
const todoistFake = resolve(process.env.ZARP_TODOIST_FAKE ?? join(dirname(appPath), 'tasks/services/zarp-todoist-fake'));
let app;
let fake;
let todoist;

before(async () => {
  fake = spawn(todoistFake, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  todoist = await new Promise((res, rej) => {
    let text = '';
    fake.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) res(JSON.parse(text.slice(0, text.indexOf('\n'))));
    });
    fake.once('error', rej);
    fake.once('exit', (code) => rej(new Error(`the Todoist fake ended with ${code}`)));
  });
});

after(async () => {
  await app?.stop();
  fake?.stdin.end();
  fake?.kill('SIGTERM');
});

/** What the Todoist fake holds: {items, projects} as Todoist objects. */
function todoistState() {
  const origin = new URL(todoist.base).origin;
  return new Promise((res, rej) => {
    get(`${origin}/fake/state`, { ca: readFileSync(todoist.caFile) }, (response) => {
      let body = '';
      response.on('data', (chunk) => (body += chunk));
      response.on('end', () => res(JSON.parse(body)));
    }).on('error', rej);
  });
}

const byTestId = (id) => app.By.css(`[data-testid="${id}"]`);

async function storedTasks() {
  const answer = await inPage(app.driver, callInPage, 'document_load', {});
  assert.equal(answer.result, 'resolve', JSON.stringify(answer.value));
  return answer.value?.tasks ?? [];
}

async function storedTask(title) {
  return (await storedTasks()).find((task) => task.title === title);
}

/** Presses on an element, moves in steps as a hand would, and lets go over another. */
async function dragOnto(from, to) {
  const actions = app.driver.actions({ async: true });
  await actions.move({ origin: from }).press().perform();
  for (let step = 1; step <= 4; step += 1) await actions.move({ origin: Origin.POINTER, x: 4, y: 2 }).perform();
  await actions.move({ origin: to }).perform();
  await actions.move({ origin: to, x: 0, y: 6 }).perform();
  await actions.release().perform();
}

const TITLE = 'Write the weekly report #work 1h30';
const SHOWN = 'Write the weekly report #work';

test('an idea typed into the inbox is dragged onto the kanban board and given a due time', async () => {
  app = await startApp({
    env: { ZARP_TEST_ONLY_TASKS_TODOIST_URL: todoist.base, ZARP_TEST_ONLY_TASKS_CA_FILE: todoist.caFile },
  });
  await closeFirstRunGuide(app);
  const { driver, By, until } = app;
  await driver.wait(until.elementLocated(By.css('a[href="/projects"]')), 20000).click();
  await driver.wait(until.elementLocated(byTestId('board-unscheduled')), 20000).click();

  await driver.wait(until.elementLocated(byTestId('inbox-add')), 10000).click();
  const title = await driver.wait(until.elementLocated(byTestId('task-editor-title')), 10000);
  await title.sendKeys(TITLE);
  await title.sendKeys(Key.ESCAPE);
  await app.waitFor(async () => (await storedTask(SHOWN))?.hours === 1.5, { what: 'the captured idea to be stored' });
  const idea = await storedTask(SHOWN);
  assert.equal(idea.inboxStage, '想法');
  assert.equal(idea.origin, 'idea');
  const shown = await driver.findElement(byTestId('task-title'));
  assert.equal(await driver.executeScript('return arguments[0].textContent', shown), 'Write the weekly report');

  await driver.findElement(byTestId('board-tasks')).click();
  await driver.wait(until.elementLocated(byTestId('mode-kanban')), 10000).click();
  const card = await driver.wait(until.elementLocated(By.css('[data-stage-column="想法"] [data-task-card]')), 10000);
  const todoColumn = await driver.findElement(By.css('[data-stage-column="待办"]'));
  await dragOnto(card, todoColumn);
  await driver.wait(until.elementLocated(By.css('[data-stage-column="待办"] [data-task-card]')), 10000);
  await app.waitFor(async () => (await storedTask(SHOWN))?.inboxStage === '待办', { what: 'the new stage to be stored' });
  assert.equal((await driver.findElements(By.css('[data-stage-column="想法"] [data-task-card]'))).length, 0);

  // Its editor sets the due date and time.
  await driver.actions().doubleClick(await driver.findElement(By.css('[data-stage-column="待办"] [data-task-card] [data-testid="task-title"]'))).perform();
  const date = await driver.wait(until.elementLocated(byTestId('task-editor-due-date')), 10000);
  await driver.executeScript(
    `const [input, value] = arguments;
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
     input.dispatchEvent(new Event('input', { bubbles: true }));`,
    date,
    '2026-12-18',
  );
  const time = await driver.findElement(byTestId('task-editor-due-time'));
  await driver.wait(until.elementIsEnabled(time), 5000);
  await driver.executeScript(
    `const [input, value] = arguments;
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
     input.dispatchEvent(new Event('input', { bubbles: true }));`,
    time,
    '15:00',
  );
  await driver.findElement(byTestId('task-editor-title')).sendKeys(Key.ESCAPE);
  await app.waitFor(async () => (await storedTask(SHOWN))?.due === '2026-12-18T15:00:00', { what: 'the due time to be stored' });
});

test('the task dragged from the side panel onto the calendar becomes a time block', async () => {
  const { driver, By, until } = app;
  await driver.findElement(By.css('a[href="/"]')).click();
  const column = await driver.wait(until.elementLocated(By.css('[data-testid="calendar-day-column"]')), 20000);
  await driver.findElement(byTestId('task-panel-toggle')).click();
  // Picked up by its title: the row's buttons do not start a drag.
  const row = await driver.wait(
    until.elementLocated(By.css('[data-testid="task-side-panel"] [data-task-row] [data-testid="task-title"]')),
    10000,
  );
  // The middle of the column's part that shows in the grid's scroller.
  const spot = await driver.executeScript(
    `const column = arguments[0].getBoundingClientRect();
     const view = document.querySelector('[data-testid="calendar-grid-scroller"]').getBoundingClientRect();
     const top = Math.max(column.top, view.top), bottom = Math.min(column.bottom, view.bottom);
     return { x: Math.round(column.left + column.width / 2), y: Math.round((top + bottom) / 2), date: arguments[0].dataset.date };`,
    column,
  );
  const actions = driver.actions({ async: true });
  await actions.move({ origin: row }).press().perform();
  for (let step = 1; step <= 4; step += 1) await actions.move({ origin: Origin.POINTER, x: -4, y: 2 }).perform();
  await actions.move({ origin: Origin.VIEWPORT, x: spot.x, y: spot.y }).perform();
  await actions.move({ origin: Origin.VIEWPORT, x: spot.x, y: spot.y + 3 }).perform();
  // Over the column the block to be shows where it will land, and no text of the page was selected on the way.
  const preview = await driver.executeScript(
    `const box = document.querySelector('[data-testid="task-calendar-drop"]')?.getBoundingClientRect();
     const column = arguments[0].getBoundingClientRect();
     return { box: box && { top: box.top, left: box.left, right: box.right }, column: { left: column.left, right: column.right },
              text: document.querySelector('[data-testid="task-calendar-drop"]')?.textContent ?? null,
              selected: String(window.getSelection()) };`,
    column,
  );
  assert.ok(preview.box, 'a drop preview shows over the column');
  assert.ok(preview.box.left >= preview.column.left && preview.box.right <= preview.column.right);
  assert.ok(Math.abs(preview.box.top - (spot.y + 3)) < 24, `the preview starts at the pointer: ${JSON.stringify(preview)}`);
  assert.match(preview.text, /^\d\d:\d\d–\d\d:\d\d /);
  assert.equal(preview.selected, '');
  await actions.release().perform();
  assert.equal(await driver.executeScript('return document.querySelectorAll(\'[data-testid="task-calendar-drop"]\').length'), 0);

  const task = await storedTask(SHOWN);
  const block = await app.waitFor(
    async () => {
      const answer = await inPage(driver, callInPage, 'document_load', {});
      return (answer.value?.blocks ?? []).find((each) => each.taskId === task.id);
    },
    { what: 'the time block of the task to be stored' },
  );
  assert.equal(block.date, spot.date);
  assert.equal(block.endMin - block.startMin, 90);
  assert.equal(block.startMin % 15, 0);
  assert.equal(block.status, 'confirmed');
  await app.waitFor(async () => (await storedTask(SHOWN))?.status === 'scheduled', { what: 'the task to be scheduled' });
  await driver.wait(until.elementLocated(By.css(`[data-testid="calendar-card"][data-date="${spot.date}"]`)), 10000);
  await driver.findElement(byTestId('task-panel-toggle')).click();
  await driver.findElement(By.css('a[href="/projects"]')).click();
  await driver.wait(until.elementLocated(byTestId('open-accounts')), 10000);
});

test('the task is found on the Todoist fake with its due time', async () => {
  const { driver, By, until } = app;
  await driver.findElement(byTestId('open-accounts')).click();
  await driver.wait(until.elementLocated(byTestId('accounts-todoist')), 10000).click();
  await driver.wait(until.elementLocated(byTestId('todoist-token')), 10000).sendKeys(todoist.token);
  await driver.wait(until.elementIsEnabled(await driver.findElement(byTestId('accounts-connect'))), 10000).click();
  await driver.wait(until.elementLocated(byTestId('accounts-list-work-1')), 20000).click();
  await driver.wait(until.elementLocated(By.css('[data-testid="accounts-export"] option[value="work-1"]')), 10000).click();
  await driver.findElement(byTestId('accounts-sync-switch')).click();
  await driver.findElement(byTestId('accounts-sync-now')).click();

  const item = await app
    .waitFor(async () => (await todoistState()).items.find((each) => each.content === SHOWN), {
      what: 'the task on the Todoist fake',
      timeoutMs: 30000,
    })
    .catch(async (error) => {
      // Say what the sync recorded.
      const answer = await inPage(app.driver, callInPage, 'document_load', {});
      const { cache, ...settings } = answer.value?.taskSync?.todoist ?? {};
      throw new Error(`${error.message}; sync settings: ${JSON.stringify(settings)}; cached ${Object.keys(cache ?? {}).length}`);
    });
  assert.equal(item.project_id, 'work-1');
  assert.equal(item.due?.date, '2026-12-18T15:00:00');
  assert.equal((await driver.findElements(byTestId('accounts-error'))).length, 0);
  // The link is kept: the task carries the service's tag, and a second run sends nothing new.
  await app.waitFor(async () => (await storedTask(SHOWN))?.sourceTags?.includes('Todoist'), {
    what: 'the Todoist tag on the linked task',
  });
  assert.equal((await todoistState()).items.filter((each) => each.content === SHOWN).length, 1);
});

test('a right-click on a task row opens its menu, whose entry completes the task', async () => {
  const { driver, By, until } = app;
  await driver.findElement(By.xpath('//div[@data-testid="accounts-dialog"]/header/button[last()]')).click();
  await driver.findElement(byTestId('board-tasks')).click();
  await driver.wait(until.elementLocated(byTestId('mode-list')), 10000).click();
  const row = await driver.wait(until.elementLocated(By.css('[data-testid="task-list"] [data-task-row]')), 10000);
  await driver.actions().contextClick(row).perform();
  const menu = await driver.wait(until.elementLocated(By.css('[role="menu"]')), 10000);
  const entries = await menu.findElements(By.css('[data-menu-action]'));
  const actions = await Promise.all(entries.map((entry) => entry.getAttribute('data-menu-action')));
  assert.deepEqual(actions, ['edit', 'add_child', 'toggle_done', 'add_to_chat', 'calendar', 'delete']);
  await menu.findElement(By.css('[data-menu-action="toggle_done"]')).click();
  await app.waitFor(async () => (await storedTask(SHOWN))?.status === 'done', { what: 'the task to be done' });
  assert.equal((await driver.findElements(By.css('[role="menu"]'))).length, 0);
  // Done tasks leave the list of open tasks.
  await driver.wait(async () => (await driver.findElements(By.css('[data-task-row]'))).length === 0, 10000);
});

test('the place map draws a local style and its tiles, and a click on it gives the spot', async (t) => {
  const { driver, By } = app;
  // The map of this build reads its style from the local service (CMakePresets.json, preset "ci").
  const assets = join(dirname(appPath), '../web/dist/assets');
  const chunk = readdirSync(assets).find((name) => /^mapLibreView-.*\.js$/.test(name));
  assert.ok(chunk, 'the map renderer is a chunk of the front end');
  const tiles = await startMapTiles();
  t.after(() => tiles.stop());
  const made = await driver.executeAsyncScript(
    `const [chunk, styleUrl, done] = arguments;
     import(chunk).then(({ createMapLibreView }) => {
       const box = document.createElement('div');
       box.id = 'map-probe';
       box.style.cssText = 'position:fixed;left:40px;top:120px;width:480px;height:320px;z-index:9999';
       document.body.appendChild(box);
       const seen = (window.__mapProbe = { loaded: false, failed: false, picks: [] });
       window.__mapView = createMapLibreView(box, { center: { latitude: 30, longitude: 105 }, zoom: 3, styleUrl }, {
         onPick: (at) => seen.picks.push(at),
         onFailure: () => (seen.failed = true),
         onStyleLoaded: () => (seen.loaded = true),
       });
       done('made');
     }, (error) => done(String(error)));`,
    `/assets/${chunk}`,
    `${tiles.origin}/map/style.json`,
  );
  assert.equal(made, 'made');
  await app.waitFor(async () => (await driver.executeScript('return window.__mapProbe')).loaded, {
    what: 'the map style to load',
  });
  // The tile under the centre (longitude 105, latitude 30), at whatever zoom the renderer picks.
  const centreTile = (z) => {
    const n = 2 ** z;
    const lat = (30 * Math.PI) / 180;
    const y = Math.floor(((1 - Math.log(Math.tan(lat) + 1 / Math.cos(lat)) / Math.PI) / 2) * n);
    return `/map/tiles/${z}/${Math.floor(((105 + 180) / 360) * n)}/${y}.png`;
  };
  await app
    .waitFor(
      async () =>
        tiles.requests.some((path) => {
          const z = /^\/map\/tiles\/(\d+)\//.exec(path)?.[1];
          return z !== undefined && path === centreTile(Number(z));
        }),
      { what: 'the tile under the centre to be fetched' },
    )
    .catch((error) => {
      throw new Error(`${error.message}; asked for ${JSON.stringify(tiles.requests)}`);
    });
  assert.equal((await driver.executeScript('return window.__mapProbe')).failed, false);

  // The middle of the map is its centre.
  await driver.actions().move({ origin: await driver.findElement(By.id('map-probe')) }).click().perform();
  const pick = await app.waitFor(async () => (await driver.executeScript('return window.__mapProbe')).picks[0], {
    what: 'the click to give a spot',
  });
  assert.ok(Math.abs(pick.latitude - 30) < 1 && Math.abs(pick.longitude - 105) < 1, JSON.stringify(pick));

  // A style that is not there is a map failure, which the picker shows as its message.
  await driver.executeScript(
    `window.__mapView.destroy();
     const box = document.getElementById('map-probe');
     const seen = (window.__mapProbe = { loaded: false, failed: false, picks: [] });
     import(arguments[0]).then(({ createMapLibreView }) => {
       window.__mapView = createMapLibreView(box, { center: { latitude: 0, longitude: 0 }, zoom: 1, styleUrl: arguments[1] }, {
         onPick: () => undefined, onFailure: () => (seen.failed = true), onStyleLoaded: () => (seen.loaded = true) });
     });`,
    `/assets/${chunk}`,
    `${tiles.origin}/map/missing.json`,
  );
  await app.waitFor(async () => (await driver.executeScript('return window.__mapProbe')).failed, {
    what: 'the missing style to count as a map failure',
  });
  await driver.executeScript("window.__mapView.destroy(); document.getElementById('map-probe').remove();");
});
