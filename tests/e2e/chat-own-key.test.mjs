// A chat turn end to end on an own API key: the key is saved in Models &
// Accounts for an OpenAI-compatible endpoint, a local HTTPS fake of Chat
// Completions (fake-chat-completions.mjs) that the program reaches through its
// address check and pinning, with the test resolver's public answer. The
// person types "明天下午两点安排一小时写周报", the fake calls propose_blocks and
// streams its answer, and the block stands at 14:00 tomorrow: at once under
// "auto", after the click on Confirm under "request". The key reaches the fake
// and never the page. Needs a test build (the service test hooks). With
// ZARP_SCREENSHOTS set to a folder, the "request" run leaves
// chat-own-key-run.png there:
//   ZARP_SCREENSHOTS=../../docs/screenshots xvfb-run -a -s "-screen 0 1600x1000x24" node --test chat-own-key.test.mjs
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { startFakeChatCompletions } from './fake-chat-completions.mjs';
import { callOk, clickUntil, closeFirstRunGuide, startApp } from './harness.mjs';

const out = process.env.ZARP_SCREENSHOTS ? resolve(process.env.ZARP_SCREENSHOTS) : undefined;
const KEY = 'sk-own-SECRET-key-4711';
const MODEL = 'fake-model';
const pad = (n) => String(n).padStart(2, '0');
const tomorrow = (() => {
  const now = new Date();
  const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
})();
const FIRST = '已提交建议：';
const FINAL_PARTS = [FIRST, '明天 14:00–15:00 写周报，', '确认后写入日历。'];
const FINAL = FINAL_PARTS.join('');

// The files under `root` whose bytes hold `text` (files over 64 MiB are left out).
function filesHolding(root, text) {
  const needle = Buffer.from(text);
  const found = [];
  for (const entry of readdirSync(root, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const path = join(entry.parentPath ?? entry.path, entry.name);
    try {
      if (statSync(path).size <= 64 * 1024 * 1024 && readFileSync(path).includes(needle)) found.push(path);
    } catch {
      // a file that went away or cannot be read
    }
  }
  return found;
}

let folder;
let fake;
before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'zarp-own-key-'));
  fake = await startFakeChatCompletions(folder, {
    proposal: {
      summary: '写周报',
      blocks: [{ title: '写周报', date: tomorrow, startMin: 840, endMin: 900, category: 'focus' }],
    },
    finalParts: FINAL_PARTS,
  });
});
after(async () => {
  await fake?.stop();
  rmSync(folder, { recursive: true, force: true });
});

// Records in the page every event and channel message the core delivers, as
// JSON texts in window.__delivered. The bridge object is sealed and the front
// end installs its channel dispatcher again whenever it opens a channel, just
// before the call that hands the channel to the core; so the recorder wraps
// whatever handler stands before each call the page sends, and no message of
// that channel can arrive unrecorded.
const recordDeliveries = () => {
  const internals = window.__ZARP_INTERNALS__;
  window.__delivered = [];
  const record = (...parts) => {
    try {
      window.__delivered.push(JSON.stringify(parts));
    } catch {
      window.__delivered.push(String(parts));
    }
  };
  const wrap = (slot) => {
    const inner = internals[slot];
    if (inner?.recording) return;
    const wrapper = (...args) => {
      record(slot, ...args);
      return inner?.(...args);
    };
    wrapper.recording = true;
    internals[slot] = wrapper;
  };
  const fetch = window.fetch;
  window.fetch = (...args) => {
    wrap('onEvent');
    wrap('onChannel');
    return fetch(...args);
  };
  wrap('onEvent');
  wrap('onChannel');
};

async function saveOwnKey(app) {
  const { driver, By, until } = app;
  await driver.findElement(By.css('.settings-button')).click();
  // The section's button, clicked once: the dialog draws itself again after the click.
  await app.waitFor(
    async () => {
      for (const button of await driver.findElements(By.css('.settings-nav button'))) {
        if (/模型与账号|Models & Accounts/.test(await button.getText())) {
          await button.click();
          return true;
        }
      }
      return false;
    },
    { what: 'the Models & Accounts section' },
  );
  const form = await driver.wait(until.elementLocated(By.css('[data-testid="byok-base-url"]')), 10000);
  await form.sendKeys(fake.baseUrl);
  await driver.findElement(By.css('[data-testid="byok-model"]')).sendKeys(MODEL);
  await driver.findElement(By.css('[data-testid="byok-key"]')).sendKeys(KEY);
  await driver.findElement(By.css('[data-testid="byok-save"]')).click();
  await app.waitFor(async () => (await callOk(app, 'agent_byok_status', {})).configured === true, {
    what: 'the own key to be saved',
  });
  const optionCss = `[data-testid="assistant-picker"] option[value="byok:${fake.baseUrl}#${MODEL}"]`;
  await driver.wait(until.elementLocated(By.css(optionCss)), 10000);
  await clickUntil(
    app,
    optionCss,
    async () => (await callOk(app, 'document_load', {})).agent?.baseUrl === fake.baseUrl,
    'the own-key assistant to be chosen',
  );
}

async function runTurn(mode, { shots = false } = {}) {
  fake.requests.length = 0;
  const app = await startApp({ env: fake.env });
  try {
    const { driver, By, until } = app;
    await driver.wait(until.elementLocated(By.css('[data-testid="day-blocks"][data-ready="true"]')), 30000);
    await closeFirstRunGuide(app);
    await driver.manage().window().setRect({ x: 0, y: 0, width: 1600, height: 1000 });
    await saveOwnKey(app);
    const stored = await callOk(app, 'document_load', {});
    Object.assign(stored, { agentApprovalMode: mode, aiOpen: true });
    await callOk(app, 'document_save', { document: stored, expectedOwner: 'local' });
    await driver.navigate().refresh();
    const input = await driver.wait(until.elementLocated(By.css('[data-testid="chat-input"]')), 30000);
    await driver.executeScript(recordDeliveries);

    fake.holdFinal();
    await input.sendKeys('明天下午两点安排一小时写周报');
    await driver.findElement(By.css('[data-testid="chat-send"]')).click();

    // The answer streams: its first part shows while the fake holds the rest.
    // The reply as it shows now; a reply drawn again between the look-up and the read counts as not there yet.
    const replyText = async () => {
      const [reply] = await driver.findElements(By.css('[data-testid="chat-reply"]'));
      return reply ? reply.getText().catch(() => '') : '';
    };
    await app.waitFor(
      async () => {
        const failed = await driver.findElements(By.css('[data-testid="chat-reply"] .chat-error'));
        if (failed.length > 0) throw new Error(`the turn failed: ${await failed[0].getText()}`);
        const text = await replyText();
        return text.includes(FIRST) && !text.includes(FINAL_PARTS[1]);
      },
      { what: `the first part of the answer (model requests ${JSON.stringify(fake.requests)})`, timeoutMs: 60000 },
    );
    fake.releaseFinal();
    await app.waitFor(async () => (await replyText()).includes(FINAL), { what: 'the whole answer' });
    await driver.wait(until.elementLocated(By.css('[data-testid="chat-proposal"]')), 30000);
    await driver.wait(async () => (await driver.findElements(By.css('[data-testid="chat-send"]'))).length > 0, 60000);

    if (mode === 'request') {
      // Nothing is written before the click.
      await new Promise((r) => setTimeout(r, 1000));
      const waiting = (await callOk(app, 'document_load', {})).blocks.find((b) => b.title === '写周报');
      assert.equal(waiting?.status, 'proposed');
      if (shots && out) {
        await driver.executeScript(
          'document.querySelector(\'[data-testid="calendar-grid-scroller"]\').scrollTop = 9 * 112',
        );
        await new Promise((r) => setTimeout(r, 1000));
        execFileSync('import', ['-window', 'root', join(out, 'chat-own-key-run.png')]);
      }
      await driver.findElement(By.css('[data-testid="chat-proposal"] button.primary')).click();
    }
    const block = await app.waitFor(
      async () =>
        (await callOk(app, 'document_load', {})).blocks.find((b) => b.title === '写周报' && b.status === 'confirmed'),
      { what: 'the confirmed block' },
    );
    assert.deepEqual([block.date, block.startMin, block.endMin], [tomorrow, 840, 900]);
    assert.equal((await callOk(app, 'document_load', {})).blocks.filter((b) => b.title === '写周报').length, 1);

    // The key went to the fake with every request of the turn, and the page held only the placeholder.
    const turn = fake.requests.filter((r) => r.tools.length > 0);
    assert.deepEqual(
      turn.map((r) => [r.results, r.stream]),
      [
        [0, true],
        [1, true],
      ],
    );
    for (const request of fake.requests) assert.equal(request.authorization, `Bearer ${KEY}`);
    const delivered = await driver.executeScript('return window.__delivered');
    assert.ok(
      delivered.some((text) => text.includes('propose_blocks')),
      'the recorder saw the streamed model reply',
    );
    const leaks = delivered.filter((text) => text.includes(KEY) || text.includes('SECRET'));
    assert.deepEqual(leaks, []);
    assert.ok(!(await driver.getPageSource()).includes(KEY));
    assert.ok(!JSON.stringify(await callOk(app, 'document_load', {})).includes(KEY));
    // Nor does any file of the program's home or state hold it in the clear.
    assert.deepEqual([...filesHolding(app.home, KEY), ...filesHolding(app.state, KEY)], []);
  } finally {
    await app.stop();
  }
}

test('under "request" an own-key proposal waits for the click on Confirm', { timeout: 240000 }, () =>
  runTurn('request', { shots: true }),
);

test('under "auto" an own-key proposal is written at once', { timeout: 240000 }, () => runTurn('auto'));
