// A local HTTPS fake of an OpenAI-compatible Chat Completions service for the
// own-key chat tests. It answers as `host` with a certificate of a test CA made
// here with openssl; the program reaches it through its test resolver answer
// (a public address, so the own-key address check stays real) and a connect-to
// entry. Every request is recorded with its Authorization header. A request
// that offers the calendar's tools is the chat's turn: with no tool result in
// the conversation it calls propose_blocks, afterwards it streams its final
// answer, holding after the first part until `releaseFinal` is called, so a
// test can see the reply arrive piece by piece.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { join } from 'node:path';

export const FAKE_HOST = 'models.example.test';
// What the program's test resolver answers for FAKE_HOST: a public address.
export const PUBLIC_ANSWER = '203.0.113.7';

// A test CA and a certificate for `host` signed by it, made in `folder`.
export function makeCertificates(folder, host = FAKE_HOST) {
  const openssl = (...args) => execFileSync('openssl', args, { cwd: folder, stdio: 'pipe' });
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes'];
  openssl('req', '-x509', ...ec, '-days', '1', '-subj', '/CN=zarp-e2e-model-ca', '-keyout', 'ca.key', '-out', 'ca.pem');
  openssl('req', ...ec, '-subj', `/CN=${host}`, '-keyout', 'server.key', '-out', 'server.csr');
  writeFileSync(join(folder, 'server.ext'), `subjectAltName=DNS:${host}\nextendedKeyUsage=serverAuth\n`);
  openssl(
    'x509',
    '-req',
    '-in',
    'server.csr',
    '-CA',
    'ca.pem',
    '-CAkey',
    'ca.key',
    '-CAcreateserial',
    '-days',
    '1',
    '-extfile',
    'server.ext',
    '-out',
    'server.pem',
  );
  return { caFile: join(folder, 'ca.pem'), key: join(folder, 'server.key'), cert: join(folder, 'server.pem') };
}

const chunk = (delta, finish = null) =>
  `data: ${JSON.stringify({
    id: 'chatcmpl-fake',
    object: 'chat.completion.chunk',
    created: 1_700_000_000,
    model: 'fake-model',
    choices: [{ index: 0, delta, finish_reason: finish }],
  })}\n\n`;
const usage = `data: ${JSON.stringify({
  id: 'chatcmpl-fake',
  object: 'chat.completion.chunk',
  created: 1_700_000_000,
  model: 'fake-model',
  choices: [],
  usage: { prompt_tokens: 40, completion_tokens: 12, total_tokens: 52 },
})}\n\n`;
const DONE = 'data: [DONE]\n\n';

/**
 * Starts the fake in `folder`. `proposal`: the propose_blocks arguments;
 * `finalParts`: the final answer's text in the parts it streams in.
 */
export async function startFakeChatCompletions(folder, { proposal, finalParts }) {
  const certificates = makeCertificates(folder);
  const requests = [];
  let release = null;
  let released = Promise.resolve();
  const holdFinal = () => {
    released = new Promise((r) => (release = r));
  };
  const server = createServer(
    { key: readFileSync(certificates.key), cert: readFileSync(certificates.cert) },
    (req, res) => {
      let body = '';
      req.on('data', (c) => (body += c));
      req.on('end', async () => {
        const request = body ? JSON.parse(body) : {};
        const tools = (request.tools ?? []).map((t) => t.function?.name ?? '');
        const results = (request.messages ?? []).filter((m) => m.role === 'tool').length;
        requests.push({
          path: req.url,
          authorization: req.headers.authorization ?? '',
          tools,
          results,
          stream: request.stream,
        });
        if (req.method !== 'POST' || !req.url.endsWith('/chat/completions')) return res.writeHead(404).end('{}');
        res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache' });
        const propose = tools.find((name) => /(^|_)propose_blocks$/.test(name));
        if (propose && results === 0) {
          // The arguments arrive in two pieces, as real services send them.
          const args = JSON.stringify(proposal);
          const cut = Math.floor(args.length / 2);
          res.write(
            chunk({
              role: 'assistant',
              content: null,
              tool_calls: [{ index: 0, id: 'call_1', type: 'function', function: { name: propose, arguments: '' } }],
            }),
          );
          res.write(chunk({ tool_calls: [{ index: 0, function: { arguments: args.slice(0, cut) } }] }));
          res.write(chunk({ tool_calls: [{ index: 0, function: { arguments: args.slice(cut) } }] }, null));
          res.write(chunk({}, 'tool_calls'));
          res.end(usage + DONE);
          return;
        }
        const [first, ...rest] = propose ? finalParts : ['OK'];
        res.write(chunk({ role: 'assistant', content: first }));
        if (propose) await released;
        for (const part of rest) res.write(chunk({ content: part }));
        res.write(chunk({}, 'stop'));
        res.end(usage + DONE);
      });
    },
  );
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return {
    requests,
    baseUrl: `https://${FAKE_HOST}/v1`,
    /** Makes the next final answer stop after its first part until releaseFinal. */
    holdFinal,
    releaseFinal: () => release?.(),
    /** The program's environment that sends FAKE_HOST here (a test build reads it). */
    env: {
      ZARP_TEST_ONLY_CA_FILE: certificates.caFile,
      ZARP_TEST_ONLY_RESOLVE: `${FAKE_HOST}=${PUBLIC_ANSWER}`,
      ZARP_TEST_ONLY_CONNECT_TO: `${FAKE_HOST}:443:127.0.0.1:${server.address().port}`,
      ZARP_TEST_ONLY_PROXY: 'none',
    },
    stop: () => new Promise((r) => server.close(r)),
  };
}
