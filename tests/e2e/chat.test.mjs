// A chat turn end to end with the real Claude Code against a local fake of
// the Messages API: the person types "明天下午两点安排一小时写周报" in the chat
// panel, the fake model reads the schedule and calls propose_blocks, the run
// asks for approval on a card, and the block stands at 14:00 tomorrow: after
// the click on Confirm under "request", at once under "auto" (whose card then
// undoes it: the block goes again). A run cut off by
// SIGKILL before the model's last answer is taken up again from the chat after
// the restart, and its proposal is written once. With
// ZARP_SCREENSHOTS set to a folder, the "request" run leaves chat-approval.png
// and chat-run.png there:
//   ZARP_SCREENSHOTS=../../docs/screenshots xvfb-run -a -s "-screen 0 1600x1000x24" node --test chat.test.mjs
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { callOk, clickUntil, closeFirstRunGuide, peerMissing, startApp } from './harness.mjs';

const out = process.env.ZARP_SCREENSHOTS ? resolve(process.env.ZARP_SCREENSHOTS) : undefined;
const claude = resolve(import.meta.dirname, '../agents/node_modules/.bin/claude');
const skip = peerMissing(claude, 'Claude Code');
const pad = (n) => String(n).padStart(2, '0');
const now = new Date();
const tomorrow = (() => {
  const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
})();
const shot = (name) => out && execFileSync('import', ['-window', 'root', join(out, name)]);

// The fake model: with k tool results in the conversation it asks for call k, then answers.
const calls = [
  { name: 'mcp__zarpcalendar__read_schedule', input: {} },
  {
    name: 'mcp__zarpcalendar__propose_blocks',
    input: {
      summary: '写周报',
      blocks: [
        {
          title: '写周报',
          date: tomorrow,
          startMin: 840,
          endMin: 900,
          category: 'focus',
        },
      ],
    },
  },
];
const FINAL = '已提交建议：明天 14:00–15:00 写周报，确认后写入日历。';
const sse = (events) => events.map(([name, data]) => `event: ${name}\ndata: ${JSON.stringify(data)}\n\n`).join('');
const message = (model, stop, block, deltas) =>
  sse([
    [
      'message_start',
      {
        type: 'message_start',
        message: {
          id: 'msg_fake',
          type: 'message',
          role: 'assistant',
          model,
          content: [],
          stop_reason: null,
          stop_sequence: null,
          usage: { input_tokens: 12, output_tokens: 1 },
        },
      },
    ],
    ['content_block_start', { type: 'content_block_start', index: 0, content_block: block }],
    ...deltas.map((delta) => ['content_block_delta', { type: 'content_block_delta', index: 0, delta }]),
    ['content_block_stop', { type: 'content_block_stop', index: 0 }],
    [
      'message_delta',
      {
        type: 'message_delta',
        delta: { stop_reason: stop, stop_sequence: null },
        usage: { output_tokens: 8 },
      },
    ],
    ['message_stop', { type: 'message_stop' }],
  ]);
const seen = [];
// While set, the model's final answer is held (its request stays open): the run is cut off mid-turn.
let holdFinal = false;
const held = [];
const api = createServer((req, res) => {
  let body = '';
  req.on('data', (c) => (body += c));
  req.on('end', () => {
    const request = body ? JSON.parse(body) : {};
    if (req.url.startsWith('/v1/messages/count_tokens')) return res.end(JSON.stringify({ input_tokens: 12 }));
    if (!req.url.startsWith('/v1/messages')) return res.writeHead(404).end('{}');
    const model = request.model ?? 'claude-fake';
    // As the runtime's own fake: a request that offers tools is the run's turn (Claude may offer the
    // MCP tools behind its tool search, so their names need not be listed).
    const offersOurTools = (request.tools ?? []).length > 0;
    const results = (request.messages ?? [])
      .flatMap((m) => (Array.isArray(m.content) ? m.content : []))
      .filter((c) => c.type === 'tool_result').length;
    seen.push({
      tools: (request.tools ?? []).map((t) => t.name).slice(0, 40),
      results,
    });
    const call = offersOurTools ? calls[results] : undefined;
    const text = offersOurTools ? FINAL : 'OK';
    if (offersOurTools && !call && holdFinal) {
      held.push(res);
      return;
    }
    if (!request.stream) {
      res.setHeader('content-type', 'application/json');
      return res.end(
        JSON.stringify({
          id: 'msg_fake',
          type: 'message',
          role: 'assistant',
          model,
          content: [{ type: 'text', text }],
          stop_reason: 'end_turn',
          usage: { input_tokens: 1, output_tokens: 1 },
        }),
      );
    }
    res.writeHead(200, { 'content-type': 'text/event-stream' });
    res.end(
      call
        ? message(
            model,
            'tool_use',
            {
              type: 'tool_use',
              id: `toolu_${results + 1}`,
              name: call.name,
              input: {},
            },
            [
              {
                type: 'input_json_delta',
                partial_json: JSON.stringify(call.input),
              },
            ],
          )
        : message(model, 'end_turn', { type: 'text', text: '' }, [
            { type: 'text_delta', text: text.slice(0, 8) },
            { type: 'text_delta', text: text.slice(8) },
          ]),
    );
  });
});
let base;
before(async () => {
  await new Promise((r) => api.listen(0, '127.0.0.1', r));
  base = `http://127.0.0.1:${api.address().port}`;
});
after(() => api.close());

/** A fresh home whose ~/.local/bin (on the agents' search path) holds Claude Code. */
const claudeEnv = (home) => ({
  ANTHROPIC_BASE_URL: base,
  // The fake model service is on this machine: listed for agents, as a
  // person lists a model service of their own (the sandbox's gate reaches
  // no other local address).
  ZARP_AGENT_LOCAL_SERVICES: base.replace('http://', ''),
  ANTHROPIC_API_KEY: 'sk-ant-test',
  CLAUDE_CONFIG_DIR: join(home, 'claude-config'),
  DISABLE_TELEMETRY: '1',
  DISABLE_AUTOUPDATER: '1',
  CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: '1',
});

function homeWithClaude() {
  const home = mkdtempSync(join(tmpdir(), 'zarp-chat-home-'));
  mkdirSync(join(home, '.local/bin'), { recursive: true });
  mkdirSync(join(home, 'claude-config'), { recursive: true });
  writeFileSync(join(home, '.local/bin/claude'), `#!/bin/sh\nexec '${claude}' "$@"\n`);
  chmodSync(join(home, '.local/bin/claude'), 0o755);
  return home;
}

/** Sends the message in the chat panel with the approval setting `mode`, answering every approval card. */
async function runTurn(mode, { shots = false } = {}) {
  const home = homeWithClaude();
  const app = await startApp({
    home,
    env: {
      ANTHROPIC_BASE_URL: base,
      ZARP_AGENT_LOCAL_SERVICES: base.replace('http://', ''),
      ANTHROPIC_API_KEY: 'sk-ant-test',
      CLAUDE_CONFIG_DIR: join(home, 'claude-config'),
      DISABLE_TELEMETRY: '1',
      DISABLE_AUTOUPDATER: '1',
      CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: '1',
    },
  });
  try {
    const { driver, By, until } = app;
    await driver.wait(until.elementLocated(By.css('[data-testid="day-blocks"][data-ready="true"]')), 30000);
    await closeFirstRunGuide(app);
    await driver.manage().window().setRect({ x: 0, y: 0, width: 1600, height: 1000 });
    const stored = await callOk(app, 'document_load', {});
    Object.assign(stored, {
      agent: { kind: 'cli', id: 'claude' },
      agentApprovalMode: mode,
      aiOpen: true,
    });
    await callOk(app, 'document_save', {
      document: stored,
      expectedOwner: 'local',
    });
    await driver.navigate().refresh();
    const input = await driver.wait(until.elementLocated(By.css('[data-testid="chat-input"]')), 30000);
    await input.sendKeys('明天下午两点安排一小时写周报');
    await driver.findElement(By.css('[data-testid="chat-send"]')).click();

    // Each tool call of the run waits for its card; the first is photographed.
    let shotTaken = false;
    const deadline = Date.now() + 60000;
    while (Date.now() < deadline) {
      if ((await driver.findElements(By.css('[data-testid="chat-proposal"]'))).length > 0) break;
      const cards = await driver.findElements(By.css('[data-testid="chat-approval"] button.primary:not([disabled])'));
      if (cards.length > 0) {
        if (!shotTaken && shots) {
          await new Promise((r) => setTimeout(r, 800));
          shot('chat-approval.png');
        }
        shotTaken = true;
        await cards[0].click();
      }
      const failed = await driver.findElements(By.css('[data-testid="chat-reply"] .chat-error'));
      if (failed.length > 0) throw new Error(`the turn failed: ${await failed[0].getText()}`);
      await new Promise((r) => setTimeout(r, 300));
    }
    if ((await driver.findElements(By.css('[data-testid="chat-proposal"]'))).length === 0) {
      const threads = (await callOk(app, 'document_load', {})).threads;
      throw new Error(`no proposal; model requests ${JSON.stringify(seen)}; threads ${JSON.stringify(threads)}`);
    }
    await driver.wait(async () => (await driver.findElements(By.css('[data-testid="chat-send"]'))).length > 0, 60000);
    if (mode === 'request') assert.ok(shotTaken, 'a "request" run asks before its tool calls');
    if (mode === 'request') {
      if (shots) {
        await driver.executeScript(
          'document.querySelector(\'[data-testid="calendar-grid-scroller"]\').scrollTop = 9 * 112',
        );
        await new Promise((r) => setTimeout(r, 1000));
        shot('chat-run.png');
      }
      // Nothing is written before the click.
      await new Promise((r) => setTimeout(r, 1000));
      const before = (await callOk(app, 'document_load', {})).blocks.find((b) => b.title === '写周报');
      assert.equal(before?.status, 'proposed');
      await driver.findElement(By.css('[data-testid="chat-proposal"] button.primary')).click();
    }
    const block = await app.waitFor(
      async () =>
        (await callOk(app, 'document_load', {})).blocks.find((b) => b.title === '写周报' && b.status === 'confirmed'),
      { what: 'the confirmed block' },
    );
    assert.deepEqual([block.date, block.startMin, block.endMin], [tomorrow, 840, 900]);
    assert.equal((await callOk(app, 'document_load', {})).blocks.filter((b) => b.title === '写周报').length, 1);
    if (mode === 'auto') {
      // The confirmed card undoes it: the block goes and the stored operation says so.
      const undo = await driver.wait(until.elementLocated(By.css('[data-testid="chat-proposal-undo"]')), 10000);
      await undo.click();
      const undone = await app.waitFor(
        async () => {
          const document = await callOk(app, 'document_load', {});
          const gone = !document.blocks.some((b) => b.title === '写周报');
          return gone && document.aiOperations.some((op) => op.status === 'undone') && document;
        },
        { what: 'the undone proposal' },
      );
      assert.equal(undone.aiOperations.filter((op) => op.status === 'undone').length, 1);
      await driver.wait(
        async () =>
          /已撤销，不再生效|Undone, no longer applied/.test(
            await driver.findElement(By.css('[data-testid="chat-proposal"]')).getText(),
          ),
        10000,
      );
    }
  } finally {
    await app.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

test('under "request" the proposal waits for the click on Confirm', { skip, timeout: 240000 }, () =>
  runTurn('request', { shots: true }),
);

test('under "auto" a local proposal is written at once, and its card undoes it', { skip, timeout: 240000 }, () =>
  runTurn('auto'),
);

test(
  'a turn cut off by SIGKILL is taken up again from the chat after the restart, its proposal once',
  { skip, timeout: 300000 },
  async () => {
    const home = homeWithClaude();
    holdFinal = true;
    let app = await startApp({ home, env: claudeEnv(home) });
    try {
      const { driver, By, until } = app;
      await driver.wait(until.elementLocated(By.css('[data-testid="day-blocks"][data-ready="true"]')), 30000);
      await closeFirstRunGuide(app);
      const stored = await callOk(app, 'document_load', {});
      Object.assign(stored, { agent: { kind: 'cli', id: 'claude' }, agentApprovalMode: 'auto', aiOpen: true });
      await callOk(app, 'document_save', { document: stored, expectedOwner: 'local' });
      await driver.navigate().refresh();
      const input = await driver.wait(until.elementLocated(By.css('[data-testid="chat-input"]')), 30000);
      await input.sendKeys('明天下午两点安排一小时写周报');
      await driver.findElement(By.css('[data-testid="chat-send"]')).click();
      // The proposal is staged and saved; the model's last answer never comes.
      await app.waitFor(() => held.length > 0, { what: 'the final model request', timeoutMs: 90000 });
      await app.waitFor(async () => (await callOk(app, 'document_load', {})).blocks.some((b) => b.title === '写周报'), {
        what: 'the staged proposal to be saved',
      });
      process.kill(app.pid, 'SIGKILL');
      await app.stop();
      for (const res of held.splice(0)) res.destroy();
      holdFinal = false;

      app = await startApp({ home, env: claudeEnv(home) });
      const again = app;
      await again.driver.wait(
        again.until.elementLocated(again.By.css('[data-testid="day-blocks"][data-ready="true"]')),
        30000,
      );
      const resume = await again.driver.wait(
        again.until.elementLocated(again.By.css('[data-testid="chat-resume"]')),
        30000,
      );
      await resume.click();
      await again.waitFor(
        async () =>
          (await again.driver.findElements(again.By.css('[data-testid="chat-reply"]'))).length === 1 &&
          (await again.driver.findElement(again.By.css('[data-testid="chat-reply"]')).getText()).includes('已提交建议'),
        { what: 'the resumed reply', timeoutMs: 120000 },
      );
      const document = await again.waitFor(
        async () => {
          const d = await callOk(again, 'document_load', {});
          return d.blocks.some((b) => b.title === '写周报' && b.status === 'confirmed') && d;
        },
        { what: 'the proposal confirmed under "auto"' },
      );
      assert.equal(document.blocks.filter((b) => b.title === '写周报').length, 1);
      assert.equal(Object.keys(document.proposals).length, 1);
    } finally {
      holdFinal = false;
      await app.stop();
      rmSync(home, { recursive: true, force: true });
    }
  },
);

test('an own API key saved in Models & Accounts is stored, never shown again, and offered as the assistant', async () => {
  const app = await startApp();
  try {
    const { driver, By, until } = app;
    await driver.wait(until.elementLocated(By.css('[data-testid="day-blocks"][data-ready="true"]')), 30000);
    await closeFirstRunGuide(app);
    await driver.manage().window().setRect({ x: 0, y: 0, width: 1600, height: 1000 });
    await driver.findElement(By.css('.settings-button')).click();
    const nav = await driver.wait(until.elementsLocated(By.css('.settings-nav button')), 10000);
    for (const button of nav) if (/模型与账号|Models & Accounts/.test(await button.getText())) await button.click();
    const form = await driver.wait(until.elementLocated(By.css('[data-testid="byok-base-url"]')), 10000);
    await form.sendKeys('https://api.example.com/v1/');
    await driver.findElement(By.css('[data-testid="byok-model"]')).sendKeys('gpt-5.4');
    await driver.findElement(By.css('[data-testid="byok-key"]')).sendKeys('sk-test-secret-key');
    await driver.findElement(By.css('[data-testid="byok-save"]')).click();
    const status = await app.waitFor(
      async () => {
        const text = await driver.findElement(By.css('[data-testid="byok-status"]')).getText();
        return /gpt-5\.4/.test(text) && text;
      },
      { what: 'the saved own-key status' },
    );
    assert.ok(status.includes('https://api.example.com/v1'), status);
    assert.deepEqual(await callOk(app, 'agent_byok_status', {}), {
      configured: true,
      provider: 'openai',
      baseUrl: 'https://api.example.com/v1',
      model: 'gpt-5.4',
      contextWindowTokens: null,
    });
    // The key field is empty again and the page holds the key nowhere.
    assert.equal(await driver.findElement(By.css('[data-testid="byok-key"]')).getAttribute('value'), '');
    assert.ok(!(await driver.getPageSource()).includes('sk-test-secret-key'));
    // The saved endpoint is offered as the chat's assistant.
    await clickUntil(
      app,
      '[data-testid="assistant-picker"] option[value="byok:https://api.example.com/v1#gpt-5.4"]',
      async () => (await callOk(app, 'document_load', {})).agent?.baseUrl === 'https://api.example.com/v1',
      'the own-key assistant to be chosen',
    );
    if (process.env.ZARP_SCREENSHOTS) {
      await new Promise((r) => setTimeout(r, 800));
      execFileSync('import', [
        '-window',
        'root',
        join(resolve(process.env.ZARP_SCREENSHOTS), 'models-accounts-saved.png'),
      ]);
    }
  } finally {
    await app.stop();
  }
});
