// A task's recording from the recorder toolbar to its transcript, in the real
// program with a private PulseAudio daemon and the fake cloud: signed out,
// the start opens the sign-in popover and runs no recording command; signed
// in by e-mail (the local workspace imported), the toolbar records, stops,
// uploads, polls the fake's job of two speakers, writes the transcript at
// the end of the task's notes and leaves the recordings folder empty.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { callOk, closeFirstRunGuide, inPage, startApp } from './harness.mjs';
import { closeSettings, cloudEnv, signInByEmail, startFakeCloud } from './cloud-services.mjs';
import { startPulse } from './pulse-daemon.mjs';

const TASK = {
  id: 't1',
  title: 'Weekly planning meeting',
  hours: 1,
  projectId: '',
  status: 'unscheduled',
  priority: 0,
  inboxStage: '进行中',
  origin: 'task',
  createdAt: '2026-12-15T09:00:00.000Z',
  notes: 'Agenda: roadmap, hiring',
  recordingEnabled: true,
};

let cloud;
let pulse;
let app;

before(async () => {
  cloud = await startFakeCloud();
  pulse = await startPulse();
  app = await startApp({ env: { ...cloudEnv(cloud), PULSE_SERVER: pulse.server, LANG: 'en_US.UTF-8', LANGUAGE: 'en' } });
  await closeFirstRunGuide(app);
  await app.driver.manage().window().setRect({ x: 0, y: 0, width: 1440, height: 900 });
  const document = (await callOk(app, 'document_load', {})) ?? {};
  await callOk(app, 'document_save', { document: { ...document, tasks: [TASK] } });
  await app.driver.navigate().refresh();
});

after(async () => {
  await app?.stop();
  await pulse?.stop();
  await cloud?.stop();
});

async function openTaskEditor() {
  const { driver, By, until } = app;
  await driver.wait(until.elementLocated(By.css('a[href="/projects"]')), 20000).click();
  await driver.wait(until.elementLocated(By.css('[data-testid="board-tasks"]')), 20000).click();
  await driver.wait(until.elementLocated(By.css('[data-testid="mode-kanban"]')), 10000).click();
  const card = await driver.wait(until.elementLocated(By.css(`[data-task-card="${TASK.id}"]`)), 20000);
  await driver.actions().doubleClick(card).perform();
  return driver.wait(until.elementLocated(By.css('[data-testid="recorder-toolbar"]')), 10000);
}

/** From now on the page notes the recording commands it sends (every command goes out through fetch). */
async function noteRecordingCommands() {
  await inPage(app.driver, (done) => {
    window.__recordingCommands = [];
    if (!window.__fetchBeforeNotes) {
      window.__fetchBeforeNotes = window.fetch;
      window.fetch = (url, init) => {
        const command = decodeURIComponent(String(url).replace(/^ipc:\/\/localhost\//, ''));
        if (String(url).startsWith('ipc://') && command.startsWith('recording_')) window.__recordingCommands.push(command);
        return window.__fetchBeforeNotes(url, init);
      };
    }
    done(null);
  });
}

const recordingCommands = () => inPage(app.driver, (done) => done(window.__recordingCommands));

function recordingsFolders() {
  return execFileSync('find', [app.home, '-type', 'd', '-name', 'recordings'], { encoding: 'utf8' })
    .split('\n')
    .filter(Boolean);
}

test('signed out, the start opens the sign-in popover and runs no recording command', async () => {
  const { driver, By, until } = app;
  const toolbar = await openTaskEditor();
  // The flow reads the recorder's state once when it is enabled; let that pass.
  await sleep(1000);
  await noteRecordingCommands();
  await toolbar.findElement(By.xpath(".//button[normalize-space(.)='Start Recording']")).click();
  const popover = await driver.wait(until.elementLocated(By.css('.recorder-popover')), 10000);
  assert.match(await popover.getText(), /Sign in to use recording transcription/);
  await sleep(1000);
  assert.deepEqual(await recordingCommands(), []);
  // The page's own calls go out the same way, so they are noted.
  assert.equal(await callOk(app, 'recording_status'), null);
  assert.deepEqual(await callOk(app, 'recording_pending'), []);
  assert.deepEqual(await recordingCommands(), ['recording_status', 'recording_pending']);
});

test('signed in, the toolbar records and the transcript of two speakers ends the notes; the folder is left empty', async () => {
  const { driver, By, until } = app;
  await driver.navigate().refresh();
  await signInByEmail(app, true);
  await closeSettings(app);
  const toolbar = await openTaskEditor();
  await toolbar.findElement(By.xpath(".//button[normalize-space(.)='Start Recording']")).click();
  await driver.wait(until.elementLocated(By.css('[data-testid="recorder-toolbar"] .recorder-clock')), 20000);
  // Recording takes real time.
  await sleep(3000);
  await driver.findElement(By.css('[data-testid="recorder-toolbar"] .recorder-stop')).click();

  const notes = await app.waitFor(
    async () => {
      const failed = await driver.findElements(By.css('[data-testid="recorder-toolbar"] .recorder-failed'));
      if (failed.length > 0) throw new Error(`transcription failed: ${await failed[0].getAttribute('title')}`);
      const text = await driver.findElement(By.css('[data-testid="task-editor"] .task-editor-body')).getAttribute('value');
      return text.includes('Speaker 2') && text;
    },
    { what: 'the transcript in the notes', timeoutMs: 60000 },
  );
  const lines = notes.split('\n');
  assert.equal(lines[0], TASK.notes);
  assert.match(lines[1], /^### Recording \d{4}-\d\d-\d\d \d\d:\d\d · 1 min$/);
  assert.deepEqual(lines.slice(2), [
    '**Speaker 1** (0:00): Shall we start with the roadmap?',
    '**Speaker 2** (0:01): Yes, and hiring after it.',
    '**Speaker 1** (0:03): Agreed.',
  ]);
  // The transcript is the task's own: the synced workspace holds it too.
  await app.waitFor(
    async () =>
      (await cloud.entities()).some((e) => e.entityType === 'task' && e.data.notes?.includes('**Speaker 2**')),
    { what: 'the transcript on the fake', timeoutMs: 60000 },
  );

  // Cleaned up: the job released, the audio and its record gone.
  await app.waitFor(async () => (await callOk(app, 'recording_pending')).length === 0, {
    what: 'the recording to be cleaned up',
  });
  const folders = recordingsFolders();
  assert.equal(folders.length, 1, folders.join(', '));
  assert.deepEqual(readdirSync(folders[0]), [], pulse.log());
  assert.equal(await callOk(app, 'recording_status'), null);
});
