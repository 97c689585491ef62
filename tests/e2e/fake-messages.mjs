// A local stand-in for the Anthropic Messages API, for suites that run the
// real `claude` program (ANTHROPIC_BASE_URL points it here). Every message
// request is answered with `text` (or what `text(body)` gives for the
// request's body), streamed as server-sent events in two deltas so the
// program has to join them; every request is kept for the test to read.
import { createServer } from 'node:http';

function events(list) {
  return list.map(([name, data]) => `event: ${name}\ndata: ${JSON.stringify(data)}\n\n`).join('');
}

// The stream in two parts, cut after the first delta.
function messageStream(text, model) {
  const cut = Math.floor(text.length / 2);
  const usage = { input_tokens: 12, output_tokens: 0 };
  const all = [
    [
      'message_start',
      {
        type: 'message_start',
        message: {
          id: 'msg_fake_1',
          type: 'message',
          role: 'assistant',
          model,
          content: [],
          stop_reason: null,
          stop_sequence: null,
          usage,
        },
      },
    ],
    ['content_block_start', { type: 'content_block_start', index: 0, content_block: { type: 'text', text: '' } }],
    ...[text.slice(0, cut), text.slice(cut)].map((part) => [
      'content_block_delta',
      { type: 'content_block_delta', index: 0, delta: { type: 'text_delta', text: part } },
    ]),
    ['content_block_stop', { type: 'content_block_stop', index: 0 }],
    [
      'message_delta',
      {
        type: 'message_delta',
        delta: { stop_reason: 'end_turn', stop_sequence: null },
        usage: { output_tokens: 8 },
      },
    ],
    ['message_stop', { type: 'message_stop' }],
  ];
  return [events(all.slice(0, 3)), events(all.slice(3))];
}

function messageBody(text, model) {
  return {
    id: 'msg_fake_1',
    type: 'message',
    role: 'assistant',
    model,
    content: [{ type: 'text', text }],
    stop_reason: 'end_turn',
    stop_sequence: null,
    usage: { input_tokens: 12, output_tokens: 8 },
  };
}

// Starts the fake on a free port of 127.0.0.1; `requests` holds each request
// as { path, body } (the body parsed when it is JSON). With `delayMs` each
// answer waits that long (a turn that takes its time); with `gapMs` a
// streamed answer's second delta follows its first that much later.
export async function startFakeMessages({ text, delayMs = 0, gapMs = 0 }) {
  const requests = [];
  const server = createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', async () => {
      if (delayMs > 0) await new Promise((resolve) => setTimeout(resolve, delayMs));
      const raw = Buffer.concat(chunks).toString('utf8');
      let body;
      try {
        body = JSON.parse(raw);
      } catch {
        body = raw;
      }
      const path = (req.url ?? '').split('?')[0];
      requests.push({ path, body });
      const json = (status, value) => {
        res.writeHead(status, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify(value));
      };
      if (req.method === 'POST' && path === '/v1/messages/count_tokens') return json(200, { input_tokens: 12 });
      if (req.method === 'POST' && path === '/v1/messages') {
        const model = typeof body?.model === 'string' ? body.model : 'fake-model';
        const answer = typeof text === 'function' ? text(body) : text;
        if (body?.stream !== true) return json(200, messageBody(answer, model));
        res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-cache' });
        const [first, rest] = messageStream(answer, model);
        res.write(first);
        if (gapMs > 0) await new Promise((resolve) => setTimeout(resolve, gapMs));
        return res.end(rest);
      }
      json(404, { type: 'error', error: { type: 'not_found_error', message: `no ${path} here` } });
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    requests,
    // The texts of every message the program sent, system prompts included.
    sentTexts() {
      const texts = [];
      const collect = (content) => {
        if (typeof content === 'string') texts.push(content);
        else if (Array.isArray(content)) for (const part of content) if (typeof part?.text === 'string') texts.push(part.text);
      };
      for (const { path, body } of requests) {
        if (path !== '/v1/messages' || typeof body !== 'object' || body === null) continue;
        collect(body.system);
        for (const message of body.messages ?? []) collect(message.content);
      }
      return texts;
    },
    stop: () => new Promise((resolve) => server.close(resolve)),
  };
}
