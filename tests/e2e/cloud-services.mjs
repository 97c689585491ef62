// The fake cloud for the end-to-end tests (docs/calendar-test-services.md,
// "The cloud"): started as its own program, asked over HTTPS the way the
// program asks it, through its test CA and with the test host names.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { request as httpsRequest } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildDir, startService } from './calendar-services.mjs';

export const ALICE = { email: 'alice@example.com', password: 'alice-password' };

export async function startFakeCloud() {
  const dir = mkdtempSync(join(tmpdir(), 'zarp-e2e-cloud-'));
  const service = startService(join(buildDir(), 'src/cloud/auth/zarp_fake_cloud_server'), [
    '--dir',
    dir,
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

  return {
    ...info,
    /** The entities of alice's workspace as the backend holds them. */
    async entities() {
      const bearer = await signedIn();
      const reply = await exchange(apiHost, 'GET', '/api/v1/sync/snapshot?deviceId=e2e&limit=1000', {
        headers: { Authorization: `Bearer ${bearer}` },
      });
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
