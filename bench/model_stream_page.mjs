// Measures a 4 MiB streamed model reply on the real program under
// WebKitWebDriver: the page of `main` calls `durable_model_request` the way
// web/src/agent/modelTransport.ts does (own key saved in the credential store,
// address checked and pinned, each piece decoded and sent as a chunk event on
// the request's channel) and counts the chunks as they arrive in the page.
// Beside it, this process reads the same local HTTPS fake directly with
// Node's HTTPS client (a body that is only counted): the floor of the
// transfer. The two are measured in turns, so that the machine's load falls
// on both alike. The fake plays an own-key host (test resolver answer, pinned
// address, test CA), as in tests/e2e/chat-own-key.test.mjs; it needs a test
// build (the ci preset). Under Xvfb:
//   node bench/model_stream_page.mjs [turns=6] [replies=5]
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer, request } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { FAKE_HOST, PUBLIC_ANSWER, makeCertificates } from '../tests/e2e/fake-chat-completions.mjs';
import { callOk, closeFirstRunGuide, inPage } from '../tests/e2e/harness.mjs';
import { appPath, loadAverage, median, requireBuilt, startKind } from './app_starts.mjs';

requireBuilt(appPath);
const turns = Number(process.argv[2] ?? 6);
const replies = Number(process.argv[3] ?? 5);
const KEY = 'sk-bench-key';
const PIECE = 16 * 1024;
const REPLY = 4 * 1024 * 1024;

// Server-sent events in 16 KiB frames with a multi-byte character in each,
// as the core's own benchmark of the same request sends them.
const frame = (() => {
  const head = Buffer.from('data: {"delta":"日程 ');
  const tail = Buffer.from('"}\n\n');
  return Buffer.concat([head, Buffer.alloc(PIECE - head.length - tail.length, 'x'), tail]);
})();

const folder = mkdtempSync(join(tmpdir(), 'zarp-bench-model-'));
const certificates = makeCertificates(folder);
const server = createServer(
  { key: readFileSync(certificates.key), cert: readFileSync(certificates.cert) },
  (req, res) => {
    req.resume();
    req.on('end', async () => {
      if (req.method !== 'POST' || !req.url.endsWith('/chat/completions')) return res.writeHead(404).end('{}');
      if (req.headers.authorization !== `Bearer ${KEY}`) return res.writeHead(401).end('{}');
      res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache' });
      for (let sent = 0; sent < REPLY; sent += PIECE) {
        if (!res.write(frame)) await new Promise((r) => res.once('drain', r));
      }
      res.end();
    });
  },
);
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const port = server.address().port;
const baseUrl = `https://${FAKE_HOST}/v1`;
const body = JSON.stringify({ model: 'fake-model', stream: true, messages: [{ role: 'user', content: 'hi' }] });

// One reply read by Node's HTTPS client: [ms to the first piece, ms to the end].
function direct() {
  return new Promise((resolve, reject) => {
    const start = performance.now();
    let first;
    let bytes = 0;
    const r = request(
      {
        host: '127.0.0.1',
        port,
        servername: FAKE_HOST,
        ca: readFileSync(certificates.caFile),
        method: 'POST',
        path: '/v1/chat/completions',
        headers: { authorization: `Bearer ${KEY}`, 'content-type': 'application/json' },
        agent: false,
      },
      (res) => {
        res.on('data', (piece) => {
          first ??= performance.now();
          bytes += piece.length;
        });
        res.on('end', () =>
          bytes === REPLY ? resolve([first - start, performance.now() - start]) : reject(new Error(`${bytes} B`)),
        );
      },
    );
    r.on('error', reject);
    r.end(body);
  });
}

// In the page: `n` replies one after another through durable_model_request,
// each on a channel of its own, caught beside the front end's dispatcher.
// Gives [[ms to the first chunk, ms to "end"], ...] or {error}.
function throughThePage(done, url, requestBody, n, expected) {
  const internals = window.__ZARP_INTERNALS__;
  const encoder = new TextEncoder();
  const one = (index) =>
    new Promise((resolve, reject) => {
      const channel = 1_000_000_000 + Math.floor(Math.random() * 1_000_000) * 100 + index;
      const start = performance.now();
      let first;
      let bytes = 0;
      const previous = internals.onChannel;
      internals.onChannel = (id, at, message) => {
        if (id !== channel) return previous?.(id, at, message);
        if (message?.type === 'chunk') {
          first ??= performance.now();
          bytes += encoder.encode(message.data).byteLength;
        } else if (message?.type === 'end') {
          internals.onChannel = previous;
          if (bytes === expected) resolve([first - start, performance.now() - start]);
          else reject(new Error(`${bytes} B arrived`));
        }
      };
      fetch(`ipc://localhost/durable_model_request`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'Zarp-Invoke-Key': internals.invokeKey },
        body: JSON.stringify({
          id: `bench-${channel}`,
          url,
          body: requestBody,
          onEvent: `__CHANNEL__:${channel}`,
        }),
      }).then(async (r) => {
        if (r.headers.get('Zarp-Ipc-Result') !== 'resolve') reject(new Error(JSON.stringify(await r.json())));
      }, reject);
    });
  (async () => {
    const out = [];
    for (let i = 0; i < n; i++) out.push(await one(i));
    return out;
  })().then(done, (e) => done({ error: String(e) }));
}

const loadAtStart = loadAverage();
const page = { first: [], whole: [] };
const node = { first: [], whole: [] };
const app = await startKind('first', {
  env: {
    ZARP_TEST_ONLY_CA_FILE: certificates.caFile,
    ZARP_TEST_ONLY_RESOLVE: `${FAKE_HOST}=${PUBLIC_ANSWER}`,
    ZARP_TEST_ONLY_CONNECT_TO: `${FAKE_HOST}:443:127.0.0.1:${port}`,
    ZARP_TEST_ONLY_PROXY: 'none',
  },
});
try {
  const { driver, By, until } = app;
  await driver.wait(until.elementLocated(By.css('[data-testid="day-blocks"][data-ready="true"]')), 60000);
  await closeFirstRunGuide(app);
  await callOk(app, 'agent_byok_save', { config: { baseUrl, model: 'fake-model', apiKey: KEY } });
  // One untimed reply each way: the connection set-up of a first start is not what is measured.
  await direct();
  const warm = await inPage(driver, throughThePage, `${baseUrl}/chat/completions`, body, 1, REPLY);
  if (warm.error) throw new Error(warm.error);
  for (let turn = 0; turn < turns; turn++) {
    const got = await inPage(driver, throughThePage, `${baseUrl}/chat/completions`, body, replies, REPLY);
    if (got.error) throw new Error(got.error);
    for (const [first, whole] of got) {
      page.first.push(first);
      page.whole.push(whole);
    }
    for (let i = 0; i < replies; i++) {
      const [first, whole] = await direct();
      node.first.push(first);
      node.whole.push(whole);
    }
  }
} finally {
  await app.stop();
  server.close();
  rmSync(folder, { recursive: true, force: true });
}

const mib = REPLY / (1024 * 1024);
const line = (what, s) =>
  `${what}: whole reply median ${median(s.whole).toFixed(1)} ms (${(mib / (median(s.whole) / 1000)).toFixed(0)} MiB/s), ` +
  `first piece median ${median(s.first).toFixed(1)} ms, ${s.whole.length} replies`;
console.log(`load average before ${loadAtStart}, at the end ${loadAverage()}`);
console.log(line("Node's HTTPS client reading the fake directly", node));
console.log(line('durable_model_request into the page of main', page));
console.log(
  `ratios page / direct: whole reply ${(median(page.whole) / median(node.whole)).toFixed(2)}, ` +
    `first piece ${(median(page.first) / median(node.first)).toFixed(2)}`,
);
