// An assistant's Google save cut off by SIGKILL of the real program: Google
// (the fake) takes the create and never answers, the program is killed while
// it waits, and the next start names the write that may not have reached
// Google. Applying the proposal again completes that write through its
// creation mark: Google keeps one event, changed once more, never created
// twice, and the audit log ends with the write applied.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { callInPage, callOk, connectGoogleFromFirstRunGuide, inPage, putAwayGuideWithGoogle, startApp } from './harness.mjs';
import { serviceEnv, startFakeGoogle } from './calendar-services.mjs';

const ACCOUNT = 'tester@example.com';
const AUDIT_ID = 'audit-kill-1';
const PROPOSAL_ID = 'proposal-kill-1';
const OPERATION_ID = 'operation-kill-1';
const BLOCK_ID = 'block-kill-1';
// The creation id of the write: Google takes it as the event's id.
const CREATE_ID = '0123456789abcdef0123456789abcdef';

let google;
let app;
const scratch = mkdtempSync(join(tmpdir(), 'zarp-e2e-killed-save-'));
const home = mkdtempSync(join(scratch, 'home-'));

before(async () => {
  google = await startFakeGoogle();
});

after(async () => {
  await app?.stop();
  await google?.stop();
  rmSync(scratch, { recursive: true, force: true });
});

const start = () => startApp({ home, env: serviceEnv(null, google, join(scratch, 'cas.pem')) });

const css = (selector) => app.By.css(selector);

async function click(selector) {
  const element = await app.driver.wait(app.until.elementLocated(css(selector)), 20000);
  await app.driver.wait(app.until.elementIsVisible(element), 20000);
  await element.click();
  return element;
}

/** Connects Google from the first-run guide, as a person would, and puts the guide away. */
async function connectGoogle() {
  const { driver } = app;
  const main = await driver.getWindowHandle();
  const guide = await connectGoogleFromFirstRunGuide(app);
  const shown = await app.waitFor(
    async () =>
      (await driver.findElements(css('[data-testid="calendar-account-connected-google"]')))[0] ??
      (await driver.findElements(css('[data-testid="calendar-account-error"]')))[0],
    { what: 'Google to connect', timeoutMs: 30000 },
  );
  assert.equal(await shown.getAttribute('data-testid'), 'calendar-account-connected-google', await shown.getText());
  await click('[data-testid="calendar-accounts-close"]');
  await driver.switchTo().window(guide);
  await putAwayGuideWithGoogle(app);
  await driver.switchTo().window(main);
}

const stored = () => callOk(app, 'document_load', {});

// The rows an assistant's confirmed proposal stands on while it writes: the
// block it puts into Google's calendar "work" (bound to the creation id), the
// proposal in its write stage with the account it was confirmed for, and the
// operation that lists the write's audit id. The front end holds them in
// these forms; it has no other way to reach storage than this command.
const block = {
  id: BLOCK_ID,
  title: 'Deep work',
  date: '2026-03-02',
  startMin: 540,
  endMin: 600,
  category: 'deep',
  status: 'planned',
  calendarProvider: 'google',
  calendarId: 'work',
  remoteAccount: ACCOUNT,
  remoteCreateId: CREATE_ID,
};
const applyingProposal = {
  id: PROPOSAL_ID,
  blockIds: [BLOCK_ID],
  included: {},
  status: 'applying',
  summary: 'Deep work on Monday morning',
  updates: [],
  deletes: [],
  workspace: {},
  calendarAccounts: { google: ACCOUNT },
};
const applyingOperation = { id: OPERATION_ID, proposalId: PROPOSAL_ID, status: 'applying', remoteAuditIds: [AUDIT_ID] };

const saveArgs = {
  input: {
    provider: 'google',
    calendarId: 'work',
    clientId: CREATE_ID,
    zarpBlockId: BLOCK_ID,
    title: 'Deep work',
    start: '2026-03-02T09:00:00Z',
    end: '2026-03-02T10:00:00Z',
    allDay: false,
  },
  auditId: AUDIT_ID,
  expectedAccount: ACCOUNT,
  // The block as the person was shown it when confirming.
  expectedBlocks: [block],
};

/** Starts the save from the page without waiting for its answer (the program dies before it comes). */
const startSaveInPage = (done, args) => {
  const internals = window.__ZARP_INTERNALS__;
  window.__save = 'pending';
  fetch('ipc://localhost/calendar_save_event', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'Zarp-Invoke-Key': internals.invokeKey },
    body: JSON.stringify(args),
  }).then(
    async (r) => (window.__save = { result: r.headers.get('Zarp-Ipc-Result'), value: await r.json() }),
    (e) => (window.__save = String(e)),
  );
  done(null);
};

const createsOf = (writes) =>
  writes.filter((w) => w.method === 'POST' && w.target.startsWith('/calendar/v3/calendars/work/events'));
const statuses = (changes) => changes.map((change) => change.status);

test('a save killed while Google holds its reply is reported at the next start, and applying again makes no second event', async () => {
  // First run: Google connected from the window, the proposal confirmed, its save stalled and the program killed.
  app = await start();
  await connectGoogle();
  await app.waitFor(
    async () => {
      const google = (await stored())?.connections?.google;
      return google?.account === ACCOUNT && google.canWrite === true && google.selectedIds?.includes('work');
    },
    { what: 'the Google connection in the stored workspace', timeoutMs: 30000 },
  );
  await callOk(app, 'document_patch', {
    patch: {
      blocks: { upsert: [block] },
      proposals: { upsert: { [PROPOSAL_ID]: applyingProposal } },
      aiOperations: [applyingOperation],
    },
  });
  await google.stallNextCreate();
  await inPage(app.driver, startSaveInPage, saveArgs);
  await app.waitFor(async () => createsOf(await google.writes()).length === 1, {
    what: 'the create to reach Google',
    timeoutMs: 30000,
  });
  // Google has the event; the program has only its "uncertain" record of the write.
  assert.equal((await google.get('work', CREATE_ID)).summary, 'Deep work');
  assert.deepEqual(statuses(await callOk(app, 'ai_calendar_changes', { auditId: AUDIT_ID })), ['uncertain']);
  assert.equal(await app.driver.executeScript('return window.__save'), 'pending');

  const killedPid = app.pid;
  process.kill(killedPid, 'SIGKILL');
  await app.waitFor(() => app.exitStatus() !== null, { what: 'the killed program to end' });
  assert.equal(app.exitStatus(), 128 + 9);
  await app.stop();
  app = null;

  // Second run: the start names the write that may not have reached Google.
  app = await start();
  assert.notEqual(app.pid, killedPid);
  const stderr = join(app.state, 'stderr');
  const reported = await app.waitFor(
    () =>
      existsSync(stderr) &&
      readFileSync(stderr, 'utf8')
        .split('\n')
        .find((line) => line.includes(`proposal ${AUDIT_ID} `)),
    { what: 'the start to report the uncertain write', timeoutMs: 30000 },
  );
  assert.match(
    reported,
    /^calendar: a change of proposal audit-kill-1 to google calendar work \(tester@example\.com\) may not have reached the server: /,
  );
  assert.ok(reported.includes(`/events/${CREATE_ID}`), reported);

  // The front end marks what the killed run left applying as interrupted, and writes that back.
  await app.waitFor(
    async () => {
      const document = await stored();
      return (
        document?.proposals?.[PROPOSAL_ID]?.status === 'interrupted' &&
        document.aiOperations?.find((op) => op.id === OPERATION_ID)?.status === 'interrupted'
      );
    },
    { what: 'the proposal and its operation marked interrupted', timeoutMs: 30000 },
  );
  // An interrupted proposal does not write: its audit finds no confirmed operation.
  const refused = await inPage(app.driver, callInPage, 'calendar_save_event', saveArgs);
  assert.deepEqual(refused, { result: 'reject', value: 'AI 写入没有已确认的操作记录' });

  // Applying the proposal again: back in its write stage, the same save with the same audit id.
  await callOk(app, 'document_patch', {
    patch: { proposals: { upsert: { [PROPOSAL_ID]: applyingProposal } }, aiOperations: [applyingOperation] },
  });
  const saved = await callOk(app, 'calendar_save_event', saveArgs);
  assert.equal(saved.eventId, CREATE_ID);
  assert.equal(saved.title, 'Deep work');

  // Google has one event, made by the killed run's create and completed by the retry's change of it.
  const writes = (await google.writes()).filter((w) => w.target.startsWith('/calendar/v3/calendars/work/events'));
  assert.deepEqual(
    writes.map((w) => `${w.method} ${w.target.split('?')[0]}`),
    ['POST /calendar/v3/calendars/work/events', `PATCH /calendar/v3/calendars/work/events/${CREATE_ID}`],
  );
  const events = (await google.list('work')).items.filter((event) => event.summary === 'Deep work');
  assert.deepEqual(
    events.map((event) => event.id),
    [CREATE_ID],
  );
  assert.deepEqual(statuses(await callOk(app, 'ai_calendar_changes', { auditId: AUDIT_ID })), ['uncertain', 'applied']);
});
