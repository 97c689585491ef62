// The update flow of the real program, end to end: a copy of the built program
// in an install folder finds a newer release at a local HTTPS endpoint, the
// user downloads it from the prompt (progress in the panel) and restarts; the
// new program replaces the installed file and is the one the restart starts.
// A release whose archive does not match its signature is refused and leaves
// the install folder as it was. Needs a test build (docs/updater.md).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { appPath, startApp, inPage, callInPage, closeFirstRunGuide } from './harness.mjs';
import { MANIFEST_PATH, ARCHIVE_PATH, startUpdateEndpoint } from './update-endpoint.mjs';

const NEW_VERSION = '0.2.0';
const PROGRAM_NAME = 'zarp-calendar';
// An unusual mode, so that keeping it is seen.
const INSTALLED_MODE = 0o751;

let work;
let endpoint;
let app;

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'zarp-e2e-update-'));
  mkdirSync(join(work, 'endpoint'));
  endpoint = await startUpdateEndpoint(join(work, 'endpoint'));
});

after(async () => {
  await app?.stop();
  await endpoint?.close();
  rmSync(work, { recursive: true, force: true });
});

// A fresh install folder holding a copy of the built program.
function makeInstall(name) {
  const folder = join(work, name);
  mkdirSync(folder);
  const program = join(folder, PROGRAM_NAME);
  copyFileSync(appPath, program);
  chmodSync(program, INSTALLED_MODE);
  return { folder, program };
}

// The "new program": records its process id, its path and its arguments.
function newProgram(marker) {
  return `#!/bin/sh\n# zarp-calendar ${NEW_VERSION} (test stand-in)\n` +
    `{ echo "$$"; echo "$0"; for a in "$@"; do echo "$a"; done; } > '${marker}'\n`;
}

function startInstalled(install) {
  return startApp({
    program: install.program,
    env: {
      ZARP_TEST_ONLY_UPDATE_ENDPOINTS: endpoint.endpoint,
      ZARP_TEST_ONLY_UPDATE_PUBKEY: endpoint.pubkey,
      ZARP_TEST_ONLY_UPDATE_CA_FILE: endpoint.caFile,
    },
  });
}

const sha256 = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');
const modeOf = (file) => statSync(file).mode & 0o7777;

// The scheduled check finds the release and the prompt offers it; "Download".
async function acceptPrompt() {
  const { driver, By, until } = app;
  const prompt = await driver.wait(until.elementLocated(By.css('.update-prompt')), 30000);
  assert.equal(await prompt.findElement(By.css('h2')).getText(), `Version ${NEW_VERSION} Is Available`);
  const download = await prompt.findElement(By.css('button.primary'));
  assert.equal(await download.getText(), 'Download');
  await download.click();
}

// The panel's status lines, read until `last` shows.
async function panelStatusesUntil(last) {
  const { driver, By } = app;
  const seen = [];
  await app.waitFor(
    async () => {
      const lines = await driver.findElements(By.css('[data-testid="update-panel"] .update-status'));
      const text = lines.length ? await lines[0].getText().catch(() => '') : '';
      if (text && seen.at(-1) !== text) seen.push(text);
      return text === last;
    },
    { timeoutMs: 30000, stepMs: 20, what: `the panel to show "${last}"` },
  );
  return seen;
}

test('an update downloaded from the prompt replaces the installed program and the restart starts it', async () => {
  const install = makeInstall('install-good');
  const marker = join(work, 'new-program-ran');
  const program = Buffer.from(newProgram(marker));
  endpoint.offer({ version: NEW_VERSION, program });

  app = await startInstalled(install);
  await closeFirstRunGuide(app);
  await acceptPrompt();

  const statuses = await panelStatusesUntil(`Version ${NEW_VERSION} is ready to install.`);
  assert.ok(
    statuses.some((s) => /^Downloading update… \d+%$/.test(s)),
    `no progress shown: ${JSON.stringify(statuses)}`,
  );
  // The front end asked as the service does; the archive was fetched once.
  const manifestRequest = endpoint.requests.find((r) => r.path === MANIFEST_PATH);
  assert.equal(manifestRequest.headers['cache-control'], 'no-cache');
  assert.equal(endpoint.requests.filter((r) => r.path === ARCHIVE_PATH).length, 1);
  // Nothing is installed before the user restarts.
  assert.equal(sha256(install.program), sha256(appPath));

  const startedWith = readFileSync(`/proc/${app.pid}/cmdline`, 'utf8').split('\0').slice(0, -1);
  const { driver, By } = app;
  const restart = await driver.findElement(By.css('[data-testid="update-panel"] button.primary'));
  assert.equal(await restart.getText(), 'Restart to Update');
  await restart.click();

  // The old program's exit flow ends in executing the installed file in its
  // place: the new program runs under the same process id, records, exits 0.
  await app.waitFor(() => app.exitStatus() !== null, { timeoutMs: 30000, what: 'the program to end' });
  assert.equal(app.exitStatus(), 0);
  assert.ok(existsSync(marker), 'the new program did not run');
  const [pid, path, ...args] = readFileSync(marker, 'utf8').split('\n').slice(0, -1);
  assert.equal(Number(pid), app.pid);
  assert.equal(path, install.program);
  assert.deepEqual(args, startedWith.slice(1));

  assert.deepEqual(readFileSync(install.program), program);
  assert.equal(modeOf(install.program), INSTALLED_MODE);
  assert.deepEqual(readdirSync(install.folder), [PROGRAM_NAME]);
  await app.stop();
  app = undefined;
});

test('an archive that does not match its signature is refused and nothing is installed', async () => {
  const install = makeInstall('install-refused');
  const originalHash = sha256(install.program);
  const marker = join(work, 'tampered-program-ran');
  const signed = Buffer.from(newProgram(marker));
  endpoint.offer({ version: NEW_VERSION, program: Buffer.from(`${signed}echo tampered\n`), signedProgram: signed });

  app = await startInstalled(install);
  await closeFirstRunGuide(app);
  await acceptPrompt();

  // The failed download leaves the error for the settings' About section.
  const { driver, By, until } = app;
  await app.waitFor(async () => endpoint.requests.some((r) => r.path === ARCHIVE_PATH), { what: 'the download' });
  // The settings dialog is fetched on first use: its sections come a moment after the click.
  await driver.wait(until.elementLocated(By.css('.settings-button')), 20000).click();
  await driver
    .wait(
      until.elementLocated(
        By.xpath("//nav[contains(@class,'settings-nav')]/button[starts-with(normalize-space(.),'About')]"),
      ),
      20000,
    )
    .click();
  const status = await driver.wait(until.elementLocated(By.css('[data-testid="update-status"]')), 10000);
  await driver.wait(
    until.elementTextIs(status, 'The update could not be downloaded or verified. Please try again.'),
    30000,
  );

  // The updater's own reason, through the operations the service uses.
  const check = await inPage(driver, callInPage, 'plugin:updater|check', { timeout: 15000 });
  assert.equal(check.result, 'resolve', JSON.stringify(check.value));
  assert.equal(check.value.version, NEW_VERSION);
  const download = await inPage(driver, callInPage, 'plugin:updater|download', {
    rid: check.value.rid,
    onEvent: '__CHANNEL__:4242',
  });
  assert.deepEqual(download, { result: 'reject', value: 'the update signature does not match the downloaded file' });
  const installAnswer = await inPage(driver, callInPage, 'plugin:updater|install', { rid: check.value.rid });
  assert.deepEqual(installAnswer, { result: 'reject', value: 'the update has not been downloaded yet' });

  assert.ok(app.isRunning());
  assert.equal(sha256(install.program), originalHash);
  assert.equal(modeOf(install.program), INSTALLED_MODE);
  assert.deepEqual(readdirSync(install.folder), [PROGRAM_NAME]);
  assert.ok(!existsSync(marker));
});
