// The real program, driven through WebKitWebDriver: the first page shows, calls
// pass or are refused with the user-visible texts, a wrong invoke key gets no
// answer, and quitting goes through the front end's exit work.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp, inPage, callInPage } from './harness.mjs';

let app;

before(async () => {
  app = await startApp();
});

after(async () => {
  await app?.stop();
});

test('window main shows the front end', async () => {
  const { driver, By, until } = app;
  const root = await driver.wait(until.elementLocated(By.id('app-root')), 20000);
  assert.match(await root.getText(), /Zarp Calendar/);
  assert.equal(await driver.getTitle(), 'Zarp Calendar');
  // The version arrives through a call; once it shows, the page has rendered.
  const version = await driver.findElement(By.css('[data-testid="app-version"]'));
  await driver.wait(until.elementTextIs(version, '0.1.0-beta.2'), 20000);
});

test("the page's root font stack leaves out the families the machine lacks", async () => {
  // A fontconfig of one font: of the root's stack only DejaVu Sans and the
  // generic fallback remain (system-ui, GTK's "Sans" here, draws DejaVu Sans too).
  const dir = mkdtempSync(join(tmpdir(), 'zarp-e2e-fonts-'));
  mkdirSync(join(dir, 'fonts'));
  copyFileSync('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf', join(dir, 'fonts/DejaVuSans.ttf'));
  writeFileSync(
    join(dir, 'fonts.conf'),
    `<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n` +
      `<fontconfig><dir>${join(dir, 'fonts')}</dir><cachedir>${join(dir, 'cache')}</cachedir></fontconfig>\n`,
  );
  const oneFont = await startApp({ env: { FONTCONFIG_FILE: join(dir, 'fonts.conf') } });
  try {
    const { driver, By, until } = oneFont;
    const version = await driver.wait(until.elementLocated(By.css('[data-testid="app-version"]')), 20000);
    await driver.wait(until.elementTextIs(version, '0.1.0-beta.2'), 20000);
    const root = await driver.executeScript(`const style = getComputedStyle(document.documentElement);
      return { fontFamily: style.fontFamily, property: style.getPropertyValue('--installed-font-stack').trim() };`);
    assert.deepEqual(root, { fontFamily: '"DejaVu Sans", sans-serif', property: '"DejaVu Sans", sans-serif' });
  } finally {
    await oneFont.stop();
    rmSync(dir, { recursive: true, force: true });
  }
  // With the machine's own fonts the stack keeps what they have, in order.
  const stack = await app.driver.executeScript('return getComputedStyle(document.documentElement).fontFamily');
  assert.match(stack, /sans-serif$/);
});

test('a shell operation and an application command make the round trip', async () => {
  const version = await inPage(app.driver, callInPage, 'plugin:app|version', {});
  assert.deepEqual(version, { result: 'resolve', value: '0.1.0-beta.2' });
  // Linux has no window glass: the shell says so instead of "not found".
  const glass = await inPage(app.driver, callInPage, 'plugin:liquid-glass|is_glass_supported', {});
  assert.deepEqual(glass, { result: 'resolve', value: false });
  const gated = await inPage(app.driver, callInPage, 'plugin_dev_command', { id: 'a', command: 'b', workspaceEpoch: 1 });
  assert.deepEqual(gated, { result: 'reject', value: 'plugin_dev_unavailable' });
  const badArgs = await inPage(app.driver, callInPage, 'plugin_dev_command', { id: 'a', workspaceEpoch: 1 });
  assert.deepEqual(badArgs, {
    result: 'reject',
    value: 'invalid args `command` for command `plugin_dev_command`: command plugin_dev_command missing required key command',
  });
});

test('refused and unknown commands answer with their texts', async () => {
  const cases = [
    ['plugin_bridge', 'Command plugin_bridge not allowed by ACL'],
    ['Plugin_Dev_Command', 'Command Plugin_Dev_Command not allowed by ACL'],
    ['plugin:process|exit', 'Command plugin:process|exit not allowed by ACL'],
  ];
  for (const [command, text] of cases) {
    const answer = await inPage(app.driver, callInPage, command, {});
    assert.deepEqual(answer, { result: 'reject', value: text }, command);
  }
});

test('the screen assistant answers its status, off at start', async () => {
  const answer = await inPage(app.driver, callInPage, 'screen_cat_status', {});
  assert.deepEqual(answer, {
    result: 'resolve',
    value: { supported: true, enabled: false, preferences: { allowed: false }, active: false },
  });
});

test('a wrong invoke key gets no answer and runs nothing', async () => {
  // app_exit_ready would quit the program if it ran.
  const outcome = await inPage(app.driver, (done) => {
    let settled = 'no answer';
    fetch('ipc://localhost/app_exit_ready', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'Zarp-Invoke-Key': 'x'.repeat(20) },
      body: '{}',
    }).then(
      () => (settled = 'answered'),
      () => (settled = 'network error'),
    );
    setTimeout(() => done(settled), 1500);
  });
  assert.equal(outcome, 'no answer');
  assert.ok(app.isRunning(), 'the program is still running');
  const version = await inPage(app.driver, callInPage, 'plugin:app|version', {});
  assert.equal(version.result, 'resolve');
});

test('quitting waits for the front end, which saves and answers with app_exit_ready', async () => {
  // The exit request is held back from the front end's own listener until the
  // test has seen it, so that the program cannot end meanwhile; then the front
  // end gets it and answers.
  await app.driver.executeScript(() => {
    const internals = window.__ZARP_INTERNALS__;
    const deliver = internals.onEvent;
    window.__held = [];
    window.__release = () => window.__held.splice(0).forEach((args) => deliver(...args));
    internals.onEvent = (event, id, payload) => {
      if (event === 'app-exit-requested') window.__held.push([event, id, payload]);
      else deliver(event, id, payload);
    };
  });

  process.kill(app.pid, 'SIGTERM'); // the user quits
  const held = await app.waitFor(
    async () => {
      const seen = await app.driver.executeScript('return window.__held.map(([event, , payload]) => ({ event, payload }))');
      return seen.length > 0 ? seen : null;
    },
    { what: 'app-exit-requested in the page' },
  );
  assert.deepEqual(held, [{ event: 'app-exit-requested', payload: null }]);
  assert.ok(app.isRunning(), 'the program waits for the front end');
  await app.driver.executeScript('window.__release()').catch(() => undefined); // the program may end at once
  const status = await app.waitFor(() => app.exitStatus() !== null && { value: app.exitStatus() }, {
    what: 'the program to exit',
  });
  assert.equal(status.value, 0);
});
