// The fake cloud for the end-to-end tests (docs/calendar-test-services.md,
// "The cloud"): started as its own program, asked over HTTPS the way the
// program asks it, through its test CA and with the test host names.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { request as httpsRequest } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildDir, startService } from './calendar-services.mjs';

export const ALICE = { email: 'alice@example.com', password: 'alice-password' };

/** With `blockFormat` 1 the fake's workspaces start at block format 1 (pages as text until a switch). */
export async function startFakeCloud({ blockFormat = 0 } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'zarp-e2e-cloud-'));
  const service = startService(join(buildDir(), 'src/cloud/auth/zarp_fake_cloud_server'), [
    '--dir',
    dir,
    '--block-format',
    String(blockFormat),
    '--user',
    `${ALICE.email}:${ALICE.password}`,
  ]);
  const info = await service.ready;
  const ca = readFileSync(info.caFile);

  /** One HTTPS exchange with a test host: status and parsed body. */
  const exchange = (host, method, path, { headers = {}, body } = {}) =>
    new Promise((resolve, reject) => {
      const data = body === undefined ? undefined : JSON.stringify(body);
      const request = httpsRequest(
        {
          host: '127.0.0.1',
          port: info.httpsPort,
          servername: host,
          ca,
          method,
          path,
          headers: { Host: host, ...(data ? { 'Content-Type': 'application/json' } : {}), ...headers },
        },
        (response) => {
          let text = '';
          response.setEncoding('utf8');
          response.on('data', (chunk) => (text += chunk));
          response.on('end', () => resolve({ status: response.statusCode, body: text ? JSON.parse(text) : null }));
        },
      );
      request.on('error', reject);
      request.end(data);
    });

  const apiHost = new URL(info.config.backendUrl).host;
  const authHost = new URL(info.config.supabaseUrl).host;
  let token = null;
  async function signedIn() {
    if (token) return token;
    const reply = await exchange(authHost, 'POST', '/auth/v1/token?grant_type=password', {
      headers: { apikey: info.config.publishableKey },
      body: ALICE,
    });
    if (reply.status !== 200) throw new Error(`sign-in to the fake: ${reply.status}`);
    token = reply.body.access_token;
    return token;
  }

  /** One request to the backend as alice. */
  const api = async (method, path, body) =>
    exchange(apiHost, method, path, { headers: { Authorization: `Bearer ${await signedIn()}` }, body });

  return {
    ...info,
    api,
    /** The entities of alice's workspace as the backend holds them. */
    async entities() {
      const reply = await api('GET', '/api/v1/sync/snapshot?deviceId=e2e&limit=1000');
      if (reply.status !== 200) throw new Error(`snapshot: ${reply.status}`);
      return reply.body.entities;
    },
    async stop() {
      await service.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** The program's environment for the fake (a test build reads these). */
export function cloudEnv(cloud) {
  return {
    TZ: 'UTC',
    ZARP_TEST_ONLY_CA_FILE: cloud.caFile,
    ZARP_TEST_ONLY_CONNECT_TO: cloud.connectTo,
    ZARP_TEST_ONLY_PROXY: 'none',
    ZARP_TEST_ONLY_CLOUD_WEB_APP_ORIGIN: cloud.webAppOrigin,
    ZARP_TEST_ONLY_BROWSER: join(import.meta.dirname, 'cloud-browser.sh'),
  };
}

// The Account section of a program's settings, as the tests drive it.

/** Opens Settings › Account; gives the section. */
export async function openAccount(app) {
  const { driver, By, until } = app;
  await driver.wait(until.elementLocated(By.css('.settings-button')), 20000).click();
  const entry = await driver.wait(
    until.elementLocated(
      By.xpath("//nav[contains(@class,'settings-nav')]/button[normalize-space(.)='Account' or normalize-space(.)='账号']"),
    ),
    10000,
  );
  await entry.click();
  return driver.wait(until.elementLocated(By.css('[data-testid="account-section"]')), 10000);
}

export async function closeSettings(app) {
  const { driver, By } = app;
  await driver.findElement(By.css('.settings-page ~ .dialog-close')).click();
}

/** Activates the account just signed in, importing the local workspace or not. */
export async function activate(app, importLocal) {
  const { driver, By, until } = app;
  const panel = await driver.wait(until.elementLocated(By.css('[data-testid="account-activate"]')), 30000);
  const box = await panel.findElement(By.css('input[type="checkbox"]'));
  if ((await box.isSelected()) !== importLocal) await box.click();
  await panel.findElement(By.css('button')).click();
  await waitForPhase(app, 'ready');
}

export async function waitForPhase(app, phase) {
  const { driver, By } = app;
  await app.waitFor(
    async () => {
      const shown = await driver.findElements(By.css(`[data-testid="account-sync-status"][data-phase="${phase}"]`));
      if (shown.length > 0) return true;
      const errors = await driver.findElements(By.css('.account-error'));
      if (errors.length > 0) throw new Error(`account error: ${await errors[0].getText()}`);
      return false;
    },
    { what: `the sync status "${phase}"`, timeoutMs: 60000 },
  );
}

/** Signs in by e-mail under Account and activates the account, importing this device's workspace or not. */
export async function signInByEmail(app, importLocal) {
  const { By } = app;
  const section = await openAccount(app);
  await section.findElement(By.css('input[type="email"]')).sendKeys(ALICE.email);
  await section.findElement(By.css('input[type="password"]')).sendKeys(ALICE.password);
  await section.findElement(By.css('.account-sign-in button[type="submit"]')).click();
  await activate(app, importLocal);
}
