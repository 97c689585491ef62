// The island's agents tab in the real program under X11: the hooks are
// switched on from the tab's connect card; the real `claude -p` (against a
// fake Messages API that takes its time) runs in a tmux session of its own
// server and shows as a row with its live status through its own hooks,
// then ends; more sessions arrive as hook envelopes on the socket; a folder
// hidden from a row's menu stays hidden over a restart, and the list comes
// back from "sessions.json". With ZARP_AGENTS_SCREENSHOTS set to a folder it
// takes the tab's pictures there, in English and in Chinese.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  centre,
  chooseFromIslandMenu,
  claudeTmux,
  clickControl,
  keepIslandOpen,
  pause,
  probeOf,
  sendHookEnvelope,
  shootInto,
  startOnAgentsTab,
  stopAgentSuite,
  xdo,
} from './island-agents-tab.mjs';
import { startFakeMessages } from './fake-messages.mjs';

const home = mkdtempSync(join(tmpdir(), 'zarp-e2e-agents-home-'));
const tmuxDir = mkdtempSync(join(tmpdir(), 'zarp-e2e-agents-tmux-'));
const probeFile = join(home, 'island.json');
const sessionsFile = join(home, '.zarp-island', 'sessions.json');
const project = join(home, 'projects', 'oat-milk');
const shots = process.env.ZARP_AGENTS_SCREENSHOTS;
let app;
let api;

const probe = () => probeOf(probeFile);
const stored = () => {
  try {
    return JSON.parse(readFileSync(sessionsFile, 'utf8'));
  } catch {
    return [];
  }
};
const storedSession = (id) => stored().find((s) => s.id === id);
const rowIds = () =>
  Object.keys(probe()?.controls ?? {})
    .filter((name) => name.startsWith('agent-row-') && name !== 'agent-row-title')
    .map((name) => name.slice('agent-row-'.length));
const tmux = (...args) => claudeTmux({ tmuxDir, home, apiUrl: api.url }, ...args);

const shoot = (name) => shootInto(shots, name);

// One hook envelope, as an agent's hook sends it.
const send = (source, id, event, fields = {}, cwd = project) =>
  sendHookEnvelope(home, { source, term: 'tmux', id, event, fields, cwd });

const click = (name) => clickControl(app, probeFile, name);

// Starts the program and opens the island's agents tab.
async function startAndOpenAgentsTab(env = {}, { firstStart = false } = {}) {
  app = await startOnAgentsTab({ home, probeFile, env, firstStart });
}

// The pointer stays over the island's body, so it stays open.
const keepOpen = () => keepIslandOpen(probeFile);

before(async () => {
  api = await startFakeMessages({ text: 'The note says to buy oat milk.', delayMs: 2500 });
  mkdirSync(project, { recursive: true });
  await startAndOpenAgentsTab({}, { firstStart: true });
});

after(() => stopAgentSuite({ app, api, tmux, folders: [home, tmuxDir] }));

test('the connect card switches the hooks on', async () => {
  await app.waitFor(() => probe()?.controls?.['agent-connect'], { what: 'the connect card' });
  await shoot('island-agents-connect.png');
  await click('agent-connect');
  await app.waitFor(() => !probe()?.controls?.['agent-connect'], { what: 'the hooks installed' });
  const settings = JSON.parse(readFileSync(join(home, '.claude', 'settings.json'), 'utf8'));
  assert.match(settings.hooks.UserPromptSubmit[0].hooks[0].command, /zarp-island-hook/);
  assert.ok(existsSync(join(home, '.zarp-island', 'bin', 'zarp-island-hook')));
  await app.waitFor(() => existsSync(join(home, '.zarp-island', 'agents.sock')), { what: 'the hook socket' });
});

test('a real claude -p in tmux shows as a row with its live status, and ends', async () => {
  tmux('new-session', '-d', '-s', 'agents', '-x', '120', '-y', '30', '-c', project,
    'claude -p "What does the note say?" --name "Oat milk notes"; sleep 600');
  keepOpen();
  const id = await app.waitFor(() => rowIds()[0], { what: 'the session row', timeoutMs: 60000 });
  // The fake answers after its delay: meanwhile the session works.
  await app.waitFor(() => storedSession(id)?.status === 'working', { what: 'the working status' });
  const working = storedSession(id);
  assert.equal(working.source, 'claude');
  assert.equal(working.terminal, 'tmux');
  assert.match(working.tty, /^\/dev\/pts\//);
  assert.equal(working.tty, tmux('display-message', '-p', '-t', 'agents', '#{pane_tty}'));
  await shoot('island-agents-live.png');
  await app.waitFor(() => ['ended', 'ready'].includes(storedSession(id)?.status), {
    what: 'the run to end',
    timeoutMs: 60000,
  });
  assert.equal(storedSession(id).lastMessage, 'The note says to buy oat milk.');
});

test('several sessions with their statuses; a folder hidden from a row menu stays hidden after a restart', async () => {
  const web = join(home, 'projects', 'web-shop');
  const docs = join(home, 'projects', 'handbook');
  const api2 = join(home, 'projects', 'billing-api');
  await send('claude', 'review', 'UserPromptSubmit', { prompt: 'Review the checkout pull request' }, web);
  await send('claude', 'review', 'PreToolUse', { tool_name: 'Bash', tool_input: { command: 'npm test -- checkout' } }, web);
  await send('codex', 'codex-docs', 'UserPromptSubmit', { prompt: 'Rewrite the onboarding chapter' }, docs);
  await send('codex', 'codex-docs', 'Stop', { last_assistant_message: 'Rewrote chapter 2 and fixed three links.' }, docs);
  await send('claude', 'billing', 'UserPromptSubmit', { prompt: 'Migrate invoices to the new schema' }, api2);
  await send('claude', 'billing', 'StopFailure', { error: 'rate limited' }, api2);
  keepOpen();
  await app.waitFor(() => ['review', 'codex-docs', 'billing'].every((id) => rowIds().includes(id)), {
    what: 'the rows',
  });
  await shoot('island-agents-list.png');

  // The row menu of the failed session: the hide-by-folder submenu, whose
  // only enabled item confirms.
  await chooseFromIslandMenu(app, probe, {
    openMenu: async () => {
      const row = await app.waitFor(() => probe()?.controls?.['agent-row-billing'], { what: 'the row' });
      xdo('mousemove', ...centre(row).map(String), 'click', '3');
    },
    choose: async () => {
      await pause(650);
      await shoot('island-agents-row-menu.png');
      // Expand, Go to terminal, Reveal in task board, New session in this
      // folder, Copy, Archive, Hide this session, Hide folder.
      for (let i = 0; i < 8; i++) xdo('key', 'Down');
      xdo('key', 'Right');
      await pause(500);
      await shoot('island-agents-hide-folder-menu.png');
      xdo('key', 'Return');
    },
    opened: () => !rowIds().includes('billing'),
    what: 'the folder hidden',
  });
  await app.waitFor(() => probe()?.controls?.['agent-hidden-footer'], { what: 'the hidden footer' });

  await app.stop();
  app = undefined;
  await startAndOpenAgentsTab();
  keepOpen();
  await app.waitFor(() => rowIds().includes('review') && rowIds().includes('codex-docs'), {
    what: 'the list from sessions.json',
  });
  assert.ok(!rowIds().includes('billing'), 'the folder rule outlived the restart');
  await app.waitFor(() => probe()?.controls?.['agent-hidden-footer'], { what: 'the hidden footer' });
  await click('agent-hidden-footer');
  await pause(800);
  await shoot('island-agents-hide-rules-menu.png');
  xdo('key', 'Escape');
});

test('the git tab lists the repositories the sessions work in', async () => {
  const repo = join(home, 'projects', 'ledger');
  mkdirSync(join(repo, 'src'), { recursive: true });
  execFileSync('git', ['init', '-q', repo]);
  // A session working in a folder inside the repository: the board lists
  // the repository's top.
  await send('claude', 'ledger', 'UserPromptSubmit', { prompt: 'Balance the ledger' }, join(repo, 'src'));
  keepOpen();
  await app.waitFor(() => rowIds().includes('ledger'), { what: 'the ledger row' });
  await click('tab-git');
  await app.waitFor(() => probe()?.tab === 8 && probe()?.gitRepos?.includes(repo), {
    what: `the git tab listing ${repo}`,
  });
  await click('tab-agents');
  await app.waitFor(() => probe()?.tab === 4, { what: 'the agents tab again' });
});

test('the tab in Chinese', { skip: !shots }, async () => {
  await app.stop();
  app = undefined;
  await startAndOpenAgentsTab({ LANG: 'zh_CN.UTF-8', LANGUAGE: 'zh_CN' });
  keepOpen();
  await app.waitFor(() => rowIds().includes('review'), { what: 'the rows' });
  await shoot('island-agents-list-zh.png');
  await click('agent-hidden-footer');
  await pause(800);
  await shoot('island-agents-hide-rules-menu-zh.png');
  xdo('key', 'Escape');
});
