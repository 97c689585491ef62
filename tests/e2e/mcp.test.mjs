// Outside MCP clients in the real program, the whole way: a connection made
// on "/mcp" with calendar scopes, installed into the real Claude Code and
// Codex (their own `mcp list` sees the launcher, Claude connects through it),
// checked from the page, then the MCP SDK's client through the launcher, the
// relay, the gateway and the page: it reads the context, proposes a block,
// waits for the user's approval given in the page, applies it, has it undone
// the same way, and is refused once the connection is revoked.
// With ZARP_E2E_SCREENSHOTS naming a folder, the page is photographed there
// along the way (mcp-new-connection.png, mcp-connections.png, mcp-approval.png),
// each before the calendar page is first shown: after that, WebKitWebDriver's
// screenshot of this window no longer answers (the page itself goes on).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { promisify } from 'node:util';
import { startApp, inPage, callInPage, closeFirstRunGuide } from './harness.mjs';
import {
  byTestId as testId,
  callToolRetrying,
  connectSdkClient,
  createConnectionOnPage,
  peerBin,
} from './mcp-clients.mjs';

const run = promisify(execFile);

const shots = process.env.ZARP_E2E_SCREENSHOTS;
const home = mkdtempSync(join(tmpdir(), 'zarp-e2e-home-'));
const codexHome = join(home, 'codex-home');
const AGENT_TITLE = 'Agent focus block';
const SUMMARY = 'Block an hour of focus for the report';

let app;
let client;
// Shared along the steps, which run in order and build on each other.
const flow = {};

// The clients as the user would run them: the program's home, nothing of
// whoever runs the tests, and no traffic beyond this machine.
const clientEnv = () => {
  const env = {
    ...process.env,
    HOME: home,
    CODEX_HOME: codexHome,
    DISABLE_TELEMETRY: '1',
    CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: '1',
  };
  delete env.CLAUDE_CONFIG_DIR;
  return env;
};

before(async () => {
  mkdirSync(codexHome);
  app = await startApp({ home, env: { CODEX_HOME: codexHome } });
  await closeFirstRunGuide(app);
});

after(async () => {
  await client?.close().catch(() => undefined);
  await app?.stop();
  rmSync(home, { recursive: true, force: true });
});

const byTestId = (id) => testId(app, id);

/** Photographs the window with `element` scrolled to `block` of the view, once the page is idle. */
async function shoot(name, element, block = 'center') {
  if (!shots) return;
  await pageIdle();
  await app.driver.executeScript('arguments[0].scrollIntoView({ block: arguments[1] })', element, block);
  await new Promise((r) => setTimeout(r, 300)); // one more frame after the scroll
  mkdirSync(shots, { recursive: true });
  writeFileSync(join(shots, `${name}.png`), await app.driver.takeScreenshot(), 'base64');
}

/** The page's actions are enabled again: its last workspace transaction has ended. */
async function pageIdle() {
  const create = byTestId('mcp-new-connection');
  await app.waitFor(
    async () => (await app.driver.findElement(create).findElement(app.By.css('button[type="submit"]'))).isEnabled(),
    { what: 'the page to be idle' },
  );
}

async function stored() {
  const answer = await inPage(app.driver, callInPage, 'document_load', {});
  assert.equal(answer.result, 'resolve', JSON.stringify(answer.value));
  return answer.value;
}

const storedBlock = async (id) => (await stored()).blocks?.find((block) => block.id === id);

/** The element's text once it holds `expected` (a string or a pattern). */
async function textOnceIt(locator, expected, what) {
  return app.waitFor(
    async () => {
      const found = await app.driver.findElements(locator);
      const text = found.length > 0 ? await found[0].getText() : '';
      const matches = typeof expected === 'string' ? text.includes(expected) : expected.test(text);
      return matches && text;
    },
    { what, timeoutMs: 60000 },
  );
}

/** Fails with the page's alert line, if it shows one, instead of a bare time-out. */
async function noAlert() {
  const alerts = await app.driver.findElements(byTestId('mcp-alert'));
  if (alerts.length > 0) assert.fail(`the page reports: ${await alerts[0].getText()}`);
}

async function callTool(name, args) {
  const result = await callToolRetrying(client, name, args);
  assert.notEqual(result.isError, true, `${name}: ${JSON.stringify(result.content)} (relay: ${client.stderr()})`);
  return result.structuredContent;
}

/** Approves in the page the pending change set with this summary. */
async function approveInPage(summary) {
  const { driver, By } = app;
  const approval = By.xpath(`//article[@data-testid="mcp-approval"][h4[normalize-space()="${summary}"]]`);
  await app.waitFor(async () => (await driver.findElements(approval)).length === 1, {
    what: `the approval "${summary}" on the page`,
  });
  await driver.findElement(approval).findElement(By.css('button.primary')).click();
  await app.waitFor(async () => (await noAlert(), (await driver.findElements(approval)).length === 0), {
    what: `the approval "${summary}" to leave the list`,
  });
}

function today() {
  const now = new Date();
  const pad = (n) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

test('a connection made on /mcp with calendar scopes shows its client snippet', { timeout: 120000 }, async () => {
  const scopes = ['calendar.read', 'calendar.propose', 'calendar.apply', 'operations.undo'];
  const made = await createConnectionOnPage(app, {
    name: 'Planner agent',
    scopes,
    resources: { calendar: 'local' },
  });
  const { serverName, entry, connectionId } = made;
  assert.match(serverName, /^zarp-calendar-[0-9a-f]{12}$/);
  assert.equal(serverName, `zarp-calendar-${connectionId.replaceAll('-', '').slice(0, 12)}`);
  assert.equal(basename(entry.command), 'zarp-calendar-mcp');
  assert.deepEqual(entry.args, ['--connection', join(dirname(entry.command), `${connectionId}.json`)]);

  const grant = (await stored()).externalAgent.grants.find((g) => g.id === connectionId);
  assert.equal(grant.name, 'Planner agent');
  assert.deepEqual(grant.resources.calendar, ['local']);
  assert.deepEqual(grant.sources, ['device']);
  for (const scope of [...scopes, 'operations.read']) assert.ok(grant.scopes.includes(scope), scope);
  Object.assign(flow, made);
});

test(
  'installing into Claude Code and Codex writes their settings, and the check counts the tools',
  { timeout: 120000 },
  async () => {
    const { driver, By } = app;
    const panel = await driver.findElement(byTestId('mcp-snippet'));
    const installed = byTestId('mcp-installed');
    for (const [clientName, file] of [
      ['claude-code', join(home, '.claude.json')],
      ['codex', join(codexHome, 'config.toml')],
    ]) {
      await panel.findElement(By.css(`select option[value="${clientName}"]`)).click();
      await panel.findElement(By.xpath('.//button[1]')).click();
      await textOnceIt(installed, file, `the installation into ${clientName}`);
      assert.ok(readFileSync(file, 'utf8').includes(flow.entry.command), `${file} names the launcher`);
    }
    const claudeSettings = JSON.parse(readFileSync(join(home, '.claude.json'), 'utf8'));
    assert.deepEqual(claudeSettings.mcpServers[flow.serverName], flow.entry);

    await panel.findElement(By.xpath('.//button[2]')).click();
    await app.waitFor(async () => (await noAlert(), (await driver.findElements(byTestId('mcp-check'))).length > 0), {
      what: 'the check',
      timeoutMs: 60000,
    });
    assert.match(await driver.findElement(byTestId('mcp-check')).getText(), /:\s*20$/);
    await shoot('mcp-new-connection', await driver.findElement(byTestId('mcp-new-connection')), 'start');
  },
);

// Revoking one connection touches no other: the first one serves the SDK
// client below.
test(
  'a second connection, revoked on the page, is listed as revoked beside the first',
  { timeout: 120000 },
  async () => {
    const { driver, By } = app;
    const second = await createConnectionOnPage(app, { name: 'Second agent' });
    assert.notEqual(second.connectionId, flow.connectionId);
    const row = (id) => By.xpath(`//li[@data-testid="mcp-connection"][code[normalize-space()="${id}"]]`);
    await pageIdle();
    await driver.findElement(row(second.connectionId)).findElement(By.xpath('.//button[last()]')).click();
    await app.waitFor(
      async () => (await driver.findElement(row(second.connectionId)).getAttribute('data-revoked')) === 'true',
      { what: 'the second connection to show as revoked' },
    );
    assert.equal(await driver.findElement(row(flow.connectionId)).getAttribute('data-revoked'), 'false');
    const grants = (await stored()).externalAgent.grants;
    assert.deepEqual(
      grants.map((g) => [g.name, g.revoked === true, g.revision]),
      [
        ['Planner agent', false, 1],
        ['Second agent', true, 2],
      ],
    );
    await shoot('mcp-connections', await driver.findElement(byTestId('mcp-connections')), 'end');
  },
);

test(
  "Claude Code's and Codex's own `mcp list` show the launcher entry, Claude connected",
  { timeout: 120000 },
  async () => {
    const options = { env: clientEnv(), cwd: home, timeout: 120000 };
    const claude = await run(join(peerBin, 'claude'), ['mcp', 'list'], options);
    const line = claude.stdout.split('\n').find((l) => l.startsWith(`${flow.serverName}:`));
    assert.ok(line, `claude mcp list:\n${claude.stdout}${claude.stderr}`);
    assert.ok(line.includes(flow.entry.command), line);
    assert.match(line, /[✓✔] Connected/, line);

    const codex = await run(join(peerBin, 'codex'), ['mcp', 'list'], options);
    const row = codex.stdout.split('\n').find((l) => l.startsWith(flow.serverName));
    assert.ok(row, `codex mcp list:\n${codex.stdout}${codex.stderr}`);
    assert.ok(row.includes(flow.entry.command), row);
    assert.ok(row.includes(flow.entry.args[1]), row);
  },
);

test('the SDK client through the launcher lists the tools and reads the context', { timeout: 120000 }, async () => {
  client = await connectSdkClient(flow.entry, clientEnv());
  assert.equal(client.getServerVersion().name, 'zarp-calendar-external');

  const { tools } = await client.listTools();
  assert.equal(tools.length, 20);
  for (const name of ['zarp_get_context', 'zarp_create_change_set', 'zarp_apply_change_set', 'zarp_undo_operation'])
    assert.ok(
      tools.some((tool) => tool.name === name),
      name,
    );

  const context = await callTool('zarp_get_context', { source: 'device' });
  assert.equal(context.source, 'device');
  assert.match(context.deviceId, /\S/);
  assert.match(context.workspaceRevision, /^[0-9a-f]{64}$/);
  assert.match(JSON.stringify(context.data), /calendar\.apply/);
  flow.deviceId = context.deviceId;
});

test(
  'an event proposed by the client waits for approval on the page; once approved it applies into the calendar',
  { timeout: 120000 },
  async () => {
    const device = { source: 'device', deviceId: flow.deviceId };
    const created = await callTool('zarp_create_change_set', {
      ...device,
      summary: SUMMARY,
      idempotencyKey: 'create-focus',
      actions: [
        {
          type: 'event.create',
          clientRef: 'focus',
          fields: {
            title: AGENT_TITLE,
            date: today(),
            startMin: 10 * 60,
            endMin: 11 * 60,
            category: 'focus',
          },
        },
      ],
    });
    assert.equal(created.data.status, 'draft');
    const blockId = created.data.references.focus;
    assert.match(blockId, /\S/);
    assert.equal(await storedBlock(blockId), undefined, 'a preview writes nothing');

    const requested = await callTool('zarp_request_approval', {
      ...device,
      changeSetId: created.data.id,
    });
    assert.equal(requested.data.status, 'pendingApproval');

    // Applying before the user decided is refused.
    const early = await callToolRetrying(client, 'zarp_apply_change_set', {
      ...device,
      changeSetId: created.data.id,
      idempotencyKey: 'apply-focus',
    });
    assert.equal(early.isError, true);
    assert.equal(early.structuredContent.code, 'APPROVAL_REQUIRED');

    const { driver, By } = app;
    const approval = By.xpath(`//article[@data-testid="mcp-approval"][h4[normalize-space()="${SUMMARY}"]]`);
    await app.waitFor(async () => (await driver.findElements(approval)).length === 1, { what: 'the pending approval' });
    assert.match(await driver.findElement(approval).getText(), new RegExp(AGENT_TITLE));
    await shoot('mcp-approval', await driver.findElement(approval));
    await approveInPage(SUMMARY);

    const applied = await callTool('zarp_apply_change_set', {
      ...device,
      changeSetId: created.data.id,
      idempotencyKey: 'apply-focus',
    });
    assert.equal(applied.data.status, 'applied');
    flow.operationId = applied.data.id;

    const block = await app.waitFor(() => storedBlock(blockId), {
      what: 'the block to be stored',
    });
    assert.equal(block.title, AGENT_TITLE);
    assert.equal(block.date, today());
    assert.deepEqual([block.startMin, block.endMin], [600, 660]);
    flow.blockId = blockId;

    // And the calendar page shows it among today's blocks.
    await driver.findElement(By.css('a[href="/"]')).click();
    await textOnceIt(byTestId('day-blocks'), AGENT_TITLE, 'the block on the calendar page');
    await driver.findElement(By.css('a[href="/mcp"]')).click();
    await driver.wait(app.until.elementLocated(byTestId('mcp-connections')), 20000);
  },
);

test('undoing the operation, approved on the page, removes the block', { timeout: 120000 }, async () => {
  const device = { source: 'device', deviceId: flow.deviceId };
  const undo = await callTool('zarp_undo_operation', {
    ...device,
    operationId: flow.operationId,
    idempotencyKey: 'undo-focus',
  });
  assert.equal(undo.data.status, 'pendingApproval');
  await approveInPage(undo.data.summary);
  const applied = await callTool('zarp_apply_change_set', {
    ...device,
    changeSetId: undo.data.id,
    idempotencyKey: 'apply-undo-focus',
  });
  assert.equal(applied.data.status, 'applied');
  await app.waitFor(async () => (await storedBlock(flow.blockId)) === undefined, { what: 'the block to go' });
  const operation = await callTool('zarp_get_operation', {
    ...device,
    operationId: flow.operationId,
  });
  assert.equal(operation.data.status, 'undone');
});

test(
  "after the connection is revoked on the page, the client's next call is refused",
  { timeout: 120000 },
  async () => {
    const { driver, By } = app;
    await callTool('zarp_get_context', { source: 'device' }); // still served before the revocation
    const row = By.xpath(`//li[@data-testid="mcp-connection"][code[normalize-space()="${flow.connectionId}"]]`);
    await pageIdle();
    await driver.findElement(row).findElement(By.xpath('.//button[last()]')).click();
    await app.waitFor(async () => (await driver.findElement(row).getAttribute('data-revoked')) === 'true', {
      what: 'the connection to show as revoked',
    });
    const grant = (await stored()).externalAgent.grants.find((g) => g.id === flow.connectionId);
    assert.equal(grant.revoked, true);
    assert.equal(grant.revision, 2);

    // Once the revocation's own transaction has ended, so that the refusal
    // cannot be the busy workspace's, which a client may retry.
    await pageIdle();
    for (const args of [{ source: 'device' }, { source: 'device', deviceId: flow.deviceId }]) {
      // The page's own refusal, not the SDK's closed connection (also -32000).
      await assert.rejects(client.callTool({ name: 'zarp_get_context', arguments: args }), (error) => {
        assert.equal(error.code, -32000);
        assert.match(error.message, /Workspace busy or connection unavailable/);
        return true;
      });
    }
  },
);
