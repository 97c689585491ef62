// Usage tracking in the real program on a real X server: with a window
// manager (openbox) and two xmessage windows switched by xdotool, installing
// the usage plugin in the settings (which counts as agreement) and turning
// window titles on makes the watcher record the two windows as adjoining
// rows with their class and titles, and the usage page lists the application.
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { callOk, closeFirstRunGuide, peerMissing, startApp } from './harness.mjs';

const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const xdotool = (...args) => execFileSync('xdotool', args).toString().trim();
const children = [];
let app;

before(async () => {
  if (existsSync('/usr/bin/openbox')) {
    children.push(spawn('/usr/bin/openbox', ['--sm-disable'], { stdio: 'ignore' }));
    await pause(1500);
  }
  for (const title of ['First note', 'Second note'])
    children.push(spawn('xmessage', ['-title', title, title], { stdio: 'ignore' }));
  app = await startApp({});
  await closeFirstRunGuide(app);
});

after(async () => {
  await app?.stop();
  for (const child of children) child.kill();
});

const windowOf = (title) => xdotool('search', '--sync', '--name', title).split('\n')[0];

test('the watcher records the front windows of the desktop and the usage page lists them', async (t) => {
  const missing = peerMissing('/usr/bin/openbox', 'openbox, the window manager');
  if (missing) return t.skip(missing);
  const { driver, By, until } = app;
  await driver.wait(until.elementLocated(By.css('.settings-button')), 20000).click();
  await (
    await driver.wait(
      until.elementLocated(
        By.xpath(
          "//nav[contains(@class,'settings-nav')]/button[normalize-space(.)='Usage Tracking' or normalize-space(.)='使用追踪']",
        ),
      ),
      10000,
    )
  ).click();
  await (
    await driver.wait(
      until.elementLocated(
        By.xpath("//div[@class='usage-settings']//button[normalize-space(.)='Install' or normalize-space(.)='安装']"),
      ),
      10000,
    )
  ).click();
  const titles = By.xpath(
    "//div[@class='usage-settings']//label[.//span[normalize-space(.)='Record window titles' or normalize-space(.)='记录窗口标题']]/input",
  );
  await driver.wait(async () => await driver.findElement(titles).isEnabled(), 10000);
  await driver.findElement(titles).click();
  await app.waitFor(async () => (await callOk(app, 'usage_status')).preferences.titles === true, {
    what: 'titles to be recorded',
  });
  const status = await callOk(app, 'usage_status');
  assert.equal(status.enabled, true);
  assert.equal(status.preferences.allowed, true, 'installing counts as agreement');
  assert.equal(status.accessibility, true, 'X11 asks no permission for titles');

  const started = Date.now();
  xdotool('windowactivate', '--sync', windowOf('First note'));
  xdotool('mousemove', '50', '50');
  // The first window's row runs from when the watcher saw it: wait for that,
  // so a loaded machine's late look cannot shorten it below the pause.
  await app.waitFor(async () => (await callOk(app, 'usage_status')).current === 'Xmessage', {
    what: 'the watcher to see the first window',
  });
  await pause(5000);
  xdotool('windowactivate', '--sync', windowOf('Second note'));
  xdotool('mousemove', '60', '60');
  // Both windows are the same application, so the status cannot tell when
  // the watcher saw the second: its next look (every 2 s, later on a loaded
  // machine) ends the first window's row and starts the second's.
  const notes = await app.waitFor(
    async () => {
      const timeline = await callOk(app, 'usage_timeline', { start: started - 1000, end: Date.now() + 1000 });
      const rows = timeline.window.filter((row) => row.bundle === 'Xmessage');
      return rows.length >= 2 && rows;
    },
    { what: 'the watcher to record the second window' },
  );
  assert.deepEqual(
    notes.map((row) => [row.app, row.title, row.site]),
    [
      ['Xmessage', 'First note', ''],
      ['Xmessage', 'Second note', ''],
    ],
  );
  assert.equal(notes[1].start, notes[0].end, 'the second row starts where the first ended');
  assert.ok(notes[0].end - notes[0].start >= 2000);

  await driver.findElement(By.css('.dialog-close')).click();
  await driver.findElement(By.css('a[href="/plugin/usage"]')).click();
  const label = await driver.wait(
    until.elementLocated(
      By.xpath(
        "//ol[contains(@class,'usage-items')]//span[@class='usage-item-label' and normalize-space(.)='Xmessage']",
      ),
    ),
    20000,
  );
  assert.ok(await label.isDisplayed());
});
