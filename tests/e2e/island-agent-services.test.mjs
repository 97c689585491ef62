// The island's agent services in the real program under X11. With the hooks
// on and a real `claude -p` turn (against the fake Messages API), the header's
// usage meter and its inline row show the quota a local HTTPS fake of Claude's
// usage service served for Claude Code's own sign-in token (the test build
// points the reader there through ZARP_TEST_ONLY_CLAUDE_USAGE_ORIGIN). A turn
// whose work span began more than two minutes ago (the session as the last
// run left it in "sessions.json") leaves its "agent-log" entry with its start
// and end in the front end's daily notes when it stops. The launcher's
// composer opens a window in the user's tmux server (a private one here)
// that runs the agent command: a stand-in `claude` that writes down its
// folder and arguments.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { callOk, peerMissing, runMark } from './harness.mjs';
import {
  claudeFolder,
  clickControl,
  keepIslandOpen,
  pressUntil as pressUntilShown,
  probeOf,
  sendHookEnvelope,
  shootInto,
  startOnAgentsTab,
  xdo,
} from './island-agents-tab.mjs';
import { startFakeMessages } from './fake-messages.mjs';
import { makeCertificates } from './fake-chat-completions.mjs';

const USAGE_HOST = 'usage.example.test';
const TOKEN = 'e2e-claude-oauth-token';
const missing = peerMissing(join(claudeFolder, 'claude'), 'Claude Code') || peerMissing('/usr/bin/tmux', 'tmux');

const home = mkdtempSync(join(tmpdir(), 'zarp-e2e-services-home-'));
const tmuxDir = mkdtempSync(join(tmpdir(), 'zarp-e2e-services-tmux-'));
const certDir = mkdtempSync(join(tmpdir(), 'zarp-e2e-services-certs-'));
const stubFolder = join(home, 'stub-bin');
// The stand-in agent's runs: one file each, its folder and its arguments.
const runsFolder = join(home, 'agent-runs');
const runs = () =>
  existsSync(runsFolder)
    ? readdirSync(runsFolder)
        .filter((name) => name.endsWith('.run'))
        .map((name) => readFileSync(join(runsFolder, name), 'utf8').trimEnd().split('\n'))
        .map(([folder, ...args]) => ({ folder, args }))
    : [];
const PROMPT = "Tidy the oat's notes";
// The agent gets its prompt as one argument after "--".
const launched = () => runs().filter((run) => run.args[1] === PROMPT);
const probeFile = join(home, 'island.json');
const project = join(home, 'projects', 'oat-milk');
// The session of a turn that started three minutes before this run and is
// still working: its stop closes a span of more than two minutes.
const longId = 'index-rebuild';
const longSpanStartMs = Date.now() - 180_000;
let app;
let api;
let usage;
const usageRequests = [];

const probe = () => probeOf(probeFile);
const tmuxEnv = {
  ...process.env,
  ...runMark,
  TMUX_TMPDIR: tmuxDir,
  TMUX: '',
  HOME: home,
  PATH: `${stubFolder}:/usr/local/bin:/usr/bin:/bin`,
};
const tmux = (...args) => execFileSync('tmux', args, { encoding: 'utf8', env: tmuxEnv }).trim();
const localDay = (ms) => {
  const d = new Date(ms);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};
// Seconds since 2001-01-01, the session file's dates.
const referenceSeconds = (ms) => ms / 1000 - 978307200;

const send = (id, event, fields = {}, cwd = project) =>
  sendHookEnvelope(home, { source: 'claude', term: 'unknown', id, event, fields, cwd });

const click = (name) => clickControl(app, probeFile, name);

// Presses a control that toggles something until `shown` gives a value:
// again only when the last press has had time to show, three seconds at
// first and twice as long after each press (on a busy machine the island
// may draw, and tell the probe, later than that: a quick second press would
// undo the first).
const pressUntil = (name, shown, what) => pressUntilShown(app, probeFile, name, shown, what);

// With ZARP_AGENTS_SCREENSHOTS naming a folder, the views are pictured there.
const shoot = (name) => shootInto(process.env.ZARP_AGENTS_SCREENSHOTS, name);

const keepOpen = () => keepIslandOpen(probeFile);

// A local HTTPS fake of Claude's OAuth usage service.
async function startFakeUsage() {
  const certs = makeCertificates(certDir, USAGE_HOST);
  const resets = (hours) => new Date(Date.now() + hours * 3600_000).toISOString();
  const server = createServer({ key: readFileSync(certs.key), cert: readFileSync(certs.cert) }, (req, res) => {
    usageRequests.push({ method: req.method, path: req.url, authorization: req.headers.authorization });
    if (req.method !== 'GET' || req.url !== '/api/oauth/usage') {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(
      JSON.stringify({
        five_hour: { utilization: 37, resets_at: resets(3) },
        seven_day: { utilization: 12, resets_at: resets(100) },
      }),
    );
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { port: server.address().port, caFile: certs.caFile, stop: () => new Promise((r) => server.close(r)) };
}

function writeStartingFiles() {
  mkdirSync(project, { recursive: true });
  // Claude Code's own sign-in, as it keeps it on Linux.
  mkdirSync(join(home, '.claude'), { recursive: true });
  writeFileSync(
    join(home, '.claude', '.credentials.json'),
    JSON.stringify({ claudeAiOauth: { accessToken: TOKEN, expiresAt: Date.now() + 24 * 3600_000 } }),
  );
  // The long turn as the island saved it: working since three minutes.
  const now = referenceSeconds(Date.now());
  const started = referenceSeconds(longSpanStartMs);
  const session = {
    id: longId,
    source: 'claude',
    cwd: project,
    status: 'working',
    prompt: 'Rebuild the search index',
    tool: '',
    detail: '',
    terminal: '',
    bundle: '',
    tty: '',
    itermSession: '',
    title: 'Index rebuild',
    started,
    updated: now,
    turnStarted: started,
    spanStart: started,
  };
  mkdirSync(join(home, '.zarp-island'), { recursive: true });
  writeFileSync(join(home, '.zarp-island', 'sessions.json'), JSON.stringify([session]));
  // The stand-in agent the launcher's window runs.
  mkdirSync(stubFolder, { recursive: true });
  const stub = join(stubFolder, 'claude');
  mkdirSync(runsFolder, { recursive: true });
  writeFileSync(
    stub,
    `#!/bin/sh\nrun='${runsFolder}'/$$\n{ pwd; for a in "$@"; do printf '%s\\n' "$a"; done; } > "$run.part"\nmv "$run.part" "$run.run"\n`,
  );
  chmodSync(stub, 0o755);
}

before(async () => {
  if (missing) return;
  api = await startFakeMessages({ text: 'The note says to buy oat milk.', delayMs: 500 });
  usage = await startFakeUsage();
  writeStartingFiles();
  // The user's tmux server, on a socket of this suite's own.
  tmux('new-session', '-d', '-s', 'base', '-x', '120', '-y', '30', '-c', home);
  // New windows run a plain shell that keeps the PATH they are given (a
  // login shell would set the system's again, without the stand-in agent).
  tmux('set-option', '-g', 'default-command', '/bin/sh');
  app = await startOnAgentsTab({
    home,
    probeFile,
    firstStart: true,
    env: {
      TMUX_TMPDIR: tmuxDir,
      // tmux gives a window made from outside the PATH of the client that
      // asked for it: the program's, where the user's agents are found.
      PATH: `${stubFolder}:${process.env.PATH}`,
      ZARP_TEST_ONLY_CLAUDE_USAGE_ORIGIN: `https://${USAGE_HOST}:${usage.port}`,
      ZARP_TEST_ONLY_CA_FILE: usage.caFile,
      ZARP_TEST_ONLY_CONNECT_TO: `${USAGE_HOST}:${usage.port}:127.0.0.1:${usage.port}`,
      ZARP_TEST_ONLY_PROXY: 'none',
    },
  });
});

after(async () => {
  await app?.stop();
  try {
    tmux('kill-server');
  } catch {}
  await api?.stop();
  await usage?.stop();
  for (const folder of [home, tmuxDir, certDir]) rmSync(folder, { recursive: true, force: true, maxRetries: 5 });
});

test('the hooks on', { skip: missing }, async () => {
  await click('agent-connect');
  await app.waitFor(() => !probe()?.controls?.['agent-connect'], { what: 'the hooks installed' });
  await app.waitFor(() => existsSync(join(home, '.zarp-island', 'agents.sock')), { what: 'the hook socket' });
});

test(
  'a stopped turn of more than two minutes leaves its agent-log entry in the daily notes',
  { skip: missing },
  async () => {
    await send(longId, 'Stop', { last_assistant_message: 'Rebuilt the index of 4,210 notes.' });
    const day = localDay(longSpanStartMs);
    const lines = await app.waitFor(
      async () => {
        const document = await callOk(app, 'document_load');
        const all = document?.dailyNotes?.[day] ?? [];
        const entry = all.find((l) => l.id.startsWith(`ai-log-${longSpanStartMs}-`) && !l.id.includes('.'));
        return entry && all.filter((l) => l.id === entry.id || l.id.startsWith(`${entry.id}.`));
      },
      { what: 'the agent-log entry', timeoutMs: 30000, stepMs: 500 },
    );
    const [entry, time] = lines;
    assert.match(entry.text, /^\d\d:\d\d oat-milk · Index rebuild \(\d+ min\)$/);
    assert.equal(time.id, `${entry.id}.time`);
    assert.match(time.text, /^Started \d\d:\d\d, ended \d\d:\d\d$/);
    assert.ok(
      lines.some((l) => l.text === 'Rebuilt the index of 4,210 notes.'),
      JSON.stringify(lines),
    );
  },
);

test('with a real claude -p turn the meter and the inline row show the served quota', { skip: missing }, async () => {
  const run = new Promise((resolve, reject) => {
    execFile(
      'claude',
      ['-p', 'What does the note say?'],
      {
        cwd: project,
        timeout: 120_000,
        env: {
          ...process.env,
          ...runMark,
          HOME: home,
          PATH: `${claudeFolder}:/usr/local/bin:/usr/bin:/bin`,
          ANTHROPIC_BASE_URL: api.url,
          ANTHROPIC_API_KEY: 'sk-ant-test',
          DISABLE_TELEMETRY: '1',
          DISABLE_AUTOUPDATER: '1',
          CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: '1',
        },
      },
      (error, stdout) => (error ? reject(error) : resolve(stdout)),
    );
  });
  assert.match(await run, /oat milk/);
  keepOpen();
  const rows = () =>
    Object.keys(probe()?.controls ?? {}).filter(
      (n) => n.startsWith('agent-row-') && n !== 'agent-row-title' && n !== `agent-row-${longId}`,
    );
  await app.waitFor(() => rows().length === 1, { what: 'the claude -p row', timeoutMs: 30000 });

  // The reader asked the fake with Claude Code's token, and nothing else.
  assert.ok(usageRequests.length >= 1);
  for (const r of usageRequests) {
    assert.equal(r.path, '/api/oauth/usage');
    assert.equal(r.authorization, `Bearer ${TOKEN}`);
  }
  keepOpen();
  const meter = await app.waitFor(() => probe()?.quotaMeters?.find((m) => m.source === 'claude'), {
    what: 'the Claude meter',
  });
  assert.match(meter.summary, /^Claude Code: 5h 63% left[，,] ?resets in 2h 5\dm; week 88% left[，,] ?resets in 4d$/);
  await app.waitFor(() => probe()?.controls?.['quota-meter-claude'], { what: 'the meter in the header' });
  await shoot('island-services-meter.png');

  const row = await pressUntil('quota-meter-claude', () => probe()?.quotaInline, 'the inline quota row');
  assert.equal(row.source, 'claude');
  assert.deepEqual(
    row.windows.map((w) => w.share),
    ['63%', '88%'],
  );
  assert.match(row.tip, /63% left.*88% left.*\(updated /);
  await app.waitFor(() => probe()?.controls?.['quota-inline'], { what: 'the inline row shown' });
  await shoot('island-services-inline-row.png');
  await pressUntil('quota-inline', () => probe()?.quotaInline === null, 'the detail closed');
});

test('the launcher opens a tmux window that runs the agent command', { skip: missing }, async () => {
  const before = tmux('list-windows', '-a', '-F', '#{window_id}').split('\n');
  // The composer shows what it knew of tmux until its check answers.
  const composer = await pressUntil(
    'header-new-session',
    () => probe()?.launcher?.open && probe().launcher,
    'the composer',
  )
    .then(() =>
      app.waitFor(() => probe()?.launcher?.target === 'tmux' && probe().launcher, { what: 'its tmux target' }),
    )
    .catch((e) => {
      throw new Error(`${e.message}: ${JSON.stringify(probe()?.launcher)} ${Object.keys(probe()?.controls ?? {})}`);
    });
  await click('launch-prompt');
  xdo('type', '--delay', '30', PROMPT);
  await shoot('island-services-composer.png');
  await pressUntil('launch-start', () => launched().length > 0 || probe()?.launcher?.open === false, 'the launch');
  await app
    .waitFor(() => launched().length > 0, { what: 'the stand-in agent to run', timeoutMs: 30000 })
    .catch((e) => {
      const panes = tmux('list-panes', '-a', '-F', '#{window_id} #{pane_current_command} #{pane_start_path}');
      const shown = panes
        .split('\n')
        .map((line) => tmux('capture-pane', '-p', '-t', line.split(' ')[0]))
        .join('\n---\n');
      throw new Error(
        `${e.message}: ${JSON.stringify(probe()?.launcher)} ${JSON.stringify(runs())}\n${panes}\n${shown}`,
      );
    });
  assert.deepEqual(launched(), [{ folder: composer.cwd, args: ['--', PROMPT] }], JSON.stringify(runs()));
  const after = tmux('list-windows', '-a', '-F', '#{window_id} #{pane_start_path}').split('\n');
  const added = after.filter((line) => !before.includes(line.split(' ')[0]));
  assert.deepEqual(
    added.map((line) => line.split(' ').slice(1).join(' ')),
    [composer.cwd],
  );
  await app.waitFor(() => !probe()?.launcher?.launching && probe()?.launcher?.note === '', { what: 'the launch done' });
});
