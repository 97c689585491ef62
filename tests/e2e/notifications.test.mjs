// Reminders in the real program against python3-dbusmock's notification
// daemon on the suite's own bus: a reminder is posted at its time, and the
// daemon's own signals play the clicks: the meeting button hands the link to
// the opener, a click on a block's reminder has the front end open the block's
// editor ("tray-edit"), and closing the notice does nothing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp, startSessionBus, inPage, callOk, listenInPage } from './harness.mjs';

const scratch = mkdtempSync(join(tmpdir(), 'zarp-e2e-notifications-'));
// Stands in for xdg-open: records the links it is handed.
const opener = join(scratch, 'opener.sh');
const opened = join(scratch, 'opened.txt');
const meet = 'https://meet.google.com/abc-defg-hij';
let bus;
let daemon;
let app;

const gdbus = (...args) =>
  execFileSync('gdbus', args, { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address }, encoding: 'utf8' });
const mock = (method, ...args) =>
  gdbus(
    'call', '--session', '--dest', 'org.freedesktop.Notifications', '--object-path',
    '/org/freedesktop/Notifications', '--method', `org.freedesktop.DBus.Mock.${method}`, '--', ...args,
  );
const quoted = (text) => `'${text}'`;
const emit = (signal, signature, values) =>
  mock('EmitSignal', quoted('org.freedesktop.Notifications'), quoted(signal), quoted(signature), values);
const notifyCalls = () => mock('GetMethodCalls', quoted('Notify'));
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

before(async () => {
  bus = await startSessionBus();
  daemon = spawn('/usr/bin/python3', ['-m', 'dbusmock', '--session', '-t', 'notification_daemon'], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address },
    stdio: 'ignore',
  });
  gdbus('wait', '--session', '--timeout', '20', 'org.freedesktop.Notifications');
  writeFileSync(opener, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${opened}'\n`);
  chmodSync(opener, 0o755);
  app = await startApp({ env: { DBUS_SESSION_BUS_ADDRESS: bus.address, ZARP_TEST_ONLY_OPENER: opener } });
  await app.driver.wait(app.until.elementLocated(app.By.id('app-root')), 20000);
});

after(async () => {
  await app?.stop();
  daemon?.kill('SIGTERM');
  await bus?.stop();
  rmSync(scratch, { recursive: true, force: true });
});

test("a block's reminder shows at its time and answers its clicks", async () => {
  assert.equal(await callOk(app, 'notification_status'), 'authorized');
  assert.equal(await inPage(app.driver, listenInPage, 'tray-edit', 'main', 9160), 'resolve');
  // The daemon numbers its notices in order: ask for the next number first.
  const probe = Number(/\(uint32 (\d+),\)/.exec(
    gdbus('call', '--session', '--dest', 'org.freedesktop.Notifications', '--object-path',
      '/org/freedesktop/Notifications', '--method', 'org.freedesktop.Notifications.Notify', '--',
      "'probe'", '0', "''", "'probe'", "''", '@as []', '@a{sv} {}', '-1'),
  )[1]);
  const id = probe + 1;
  mock('ClearCalls');

  const block = {
    id: 'blk-42', title: 'Write the report', date: '2026-12-18', startMin: 840, endMin: 900,
    link: `Room 4 or ${meet}`, local: true, provider: 'local',
  };
  // The front end sends its own (empty) list at start; send ours until the
  // daemon has seen the reminder.
  await app.waitFor(
    async () => {
      if (notifyCalls().includes('Write the report')) return true;
      await callOk(app, 'notification_schedule', {
        notices: [{ key: 'blk-42@1', title: 'Write the report', body: 'Starts in 10 min · 14:00', at: Date.now() + 700, event: block }],
      });
      await pause(1500);
      return notifyCalls().includes('Write the report');
    },
    { what: 'the reminder to reach the daemon', timeoutMs: 30000 },
  );
  assert.match(notifyCalls(), /'join-meet', '加入 Google Meet'/);

  emit('ActionInvoked', 'us', `[<uint32 ${id}>, <'join-meet'>]`);
  await app.waitFor(() => existsSync(opened) && readFileSync(opened, 'utf8') === `${meet}\n`, {
    what: 'the meeting link handed to the opener',
  });
  const heard = () => app.driver.executeScript("return window.__heard['tray-edit']");
  assert.deepEqual(await heard(), []);

  emit('ActionInvoked', 'us', `[<uint32 ${id}>, <'default'>]`);
  await app.waitFor(async () => (await heard()).length === 1, { what: 'tray-edit for the block' });
  const [payload] = await heard();
  assert.equal(payload.id, 'blk-42');
  assert.equal(payload.local, true);

  emit('NotificationClosed', 'uu', `[<uint32 ${id}>, <uint32 2>]`);
  await pause(1000);
  assert.equal((await heard()).length, 1);
  assert.equal(readFileSync(opened, 'utf8'), `${meet}\n`);
  assert.ok(app.isRunning());
});
