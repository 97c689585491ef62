// A local HTTPS fake of the official plugin source for the end-to-end tests:
// a test CA made here with openssl, an Ed25519 key made at test time, and the
// signed catalog and countdown packages it serves. `offer` changes which
// releases the catalog lists; every request is recorded. A test build points
// the program here with the returned `env` (ZARP_SERVICE_TEST_HOOKS).
import { execFileSync } from 'node:child_process';
import { createHash, createPrivateKey, createPublicKey, sign } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { join } from 'node:path';

const PACKAGE_PREFIX = Buffer.from('zarp-calendar-plugin-package-v1\0');
const CATALOG_PREFIX = Buffer.from('zarp-calendar-plugin-catalog-v1\0');
const DAY_MS = 86_400_000;

// The countdown's page: a desktop card with a "reset" action; the card's text
// names the version, and each reset counts up, so a test sees which version
// runs and that the action reached it.
const countdownEntry = (version) => `
const client = window.zarpPlugin;
let resets = 0;
const show = () =>
  client.present({
    surface: 'desktop',
    title: 'Countdown',
    text: 'Countdown ${version} · resets ' + resets,
    deadline: Date.now() + 600000,
    actions: [{ command: 'reset', label: 'Reset' }],
  });
client.onCommand(async (command) => {
  if (command === 'reset') resets += 1;
  await show();
});
await show();
`;

export function countdownPackage(version) {
  return JSON.stringify({
    manifest: {
      id: 'zarp.countdown',
      version,
      apiVersion: 2,
      runtime: { kind: 'webview', entry: 'main.js' },
      permissions: ['storage', 'ui.desktop'],
      commands: ['reset'],
      hostApi: { min: 2, max: 2 },
      contributions: [
        { id: 'countdown', surface: 'page', component: 'card', permission: 'ui.desktop', commands: ['reset'] },
      ],
    },
    files: { 'main.js': countdownEntry(version) },
  });
}

function makeCertificates(folder) {
  const openssl = (...args) => execFileSync('openssl', args, { cwd: folder, stdio: 'pipe' });
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes'];
  openssl('req', '-x509', ...ec, '-days', '1', '-subj', '/CN=zarp-e2e-plugins-ca', '-keyout', 'ca.key', '-out', 'ca.pem');
  openssl('req', ...ec, '-subj', '/CN=127.0.0.1', '-keyout', 'server.key', '-out', 'server.csr');
  writeFileSync(join(folder, 'server.ext'), 'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n');
  openssl('x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial', '-days', '1',
    '-extfile', 'server.ext', '-out', 'server.pem');
  return { caFile: join(folder, 'ca.pem'), key: join(folder, 'server.key'), cert: join(folder, 'server.pem') };
}

// An Ed25519 key made by openssl; the program is given the raw public key.
function makeSigningKey(folder) {
  execFileSync('openssl', ['genpkey', '-algorithm', 'ed25519', '-out', 'sign.pem'], { cwd: folder, stdio: 'pipe' });
  const privateKey = createPrivateKey(readFileSync(join(folder, 'sign.pem')));
  const der = createPublicKey(privateKey).export({ type: 'spki', format: 'der' });
  return { privateKey, publicKey: der.subarray(der.length - 32).toString('base64') };
}

export async function startOfficialSource(folder) {
  const certificates = makeCertificates(folder);
  const key = makeSigningKey(folder);
  const envelope = (prefix, payload) =>
    JSON.stringify({
      payload,
      signature: sign(null, Buffer.concat([prefix, Buffer.from(payload)]), key.privateKey).toString('base64'),
    });
  const packages = new Map();
  let offered = [];
  const requests = [];

  const server = createServer(
    { key: readFileSync(certificates.key), cert: readFileSync(certificates.cert) },
    (req, res) => {
      requests.push(req.url);
      const send = (status, body) => {
        res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) });
        res.end(body);
      };
      if (req.url === '/catalog.json') {
        const catalog = {
          schemaVersion: 1,
          pluginId: 'zarp.countdown',
          expiresAt: Date.now() + DAY_MS,
          releases: offered.map((version) => ({
            version,
            url: `${origin}/packages/${version}.json`,
            sha256: createHash('sha256').update(packages.get(version)).digest('hex'),
          })),
        };
        return send(200, envelope(CATALOG_PREFIX, JSON.stringify(catalog)));
      }
      const version = /^\/packages\/([0-9.]+)\.json$/.exec(req.url ?? '')?.[1];
      if (version && packages.has(version)) return send(200, packages.get(version));
      send(404, '{}');
    },
  );
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const origin = `https://127.0.0.1:${server.address().port}`;

  return {
    requests,
    /** The catalog lists these releases from now on (each signed now). */
    offer(...versions) {
      for (const version of versions)
        if (!packages.has(version)) packages.set(version, envelope(PACKAGE_PREFIX, countdownPackage(version)));
      offered = versions;
    },
    env: {
      ZARP_TEST_ONLY_PLUGIN_OFFICIAL_ORIGIN: `${origin}/catalog.json`,
      ZARP_TEST_ONLY_PLUGIN_OFFICIAL_KEY: key.publicKey,
      ZARP_TEST_ONLY_CA_FILE: certificates.caFile,
    },
    stop: () => new Promise((r) => server.close(r)),
  };
}
