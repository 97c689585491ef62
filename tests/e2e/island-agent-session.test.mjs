// The open session on the island of the real program under X11, with the
// real `claude -p` in panes of a tmux server of the test's own, against the
// fake Messages API: a click on the session's row opens its transcript,
// which follows the reply as the run writes it; a line typed in the
// composer reaches the session's pane; a run that finishes while the island
// is closed opens it on the done card. With ZARP_AGENTS_SCREENSHOTS set to a
// folder the views are taken there, in English and in Chinese.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  centre,
  claudeTmux,
  clickControl,
  connectAgentHooks,
  keepIslandOpen,
  pause,
  probeOf,
  shootInto,
  startOnAgentsTab,
  stopAgentSuite,
  xdo,
} from "./island-agents-tab.mjs";
import { startFakeMessages } from "./fake-messages.mjs";

const home = mkdtempSync(join(tmpdir(), "zarp-e2e-session-home-"));
const tmuxDir = mkdtempSync(join(tmpdir(), "zarp-e2e-session-tmux-"));
const probeFile = join(home, "island.json");
const sessionsFile = join(home, ".zarp-island", "sessions.json");
const project = join(home, "projects", "groceries");
const shots = process.env.ZARP_AGENTS_SCREENSHOTS;
const reply =
  "The list has **three** things:\n\n- oat milk\n- rye bread\n- coffee beans\n\nThe coffee is for Friday.";
let app;
let api;

const probe = () => probeOf(probeFile);
const stored = () => {
  try {
    return JSON.parse(readFileSync(sessionsFile, "utf8"));
  } catch {
    return [];
  }
};
const control = (name) => probe()?.controls?.[name];
const tmux = (...args) =>
  claudeTmux({ tmuxDir, home, apiUrl: api.url }, ...args);

const shoot = (name) => shootInto(shots, name);
const click = (name) => clickControl(app, probeFile, name);

const keepOpen = () => keepIslandOpen(probeFile);

// The program finds the sessions' panes on the test's own tmux server.
async function startAndOpenAgentsTab(env = {}, { firstStart = false } = {}) {
  app = await startOnAgentsTab({
    home,
    probeFile,
    env: { TMUX_TMPDIR: tmuxDir, ...env },
    firstStart,
  });
}

// A `claude -p` in a new tmux session; the pane echoes what it gets after.
function runClaude(name, prompt) {
  tmux(
    "new-session",
    "-d",
    "-s",
    name,
    "-x",
    "120",
    "-y",
    "30",
    "-c",
    project,
    `claude -p "${prompt}"; echo RUN-ENDED; cat`,
  );
}

const sessionOfPrompt = (prompt) =>
  stored().find((s) => (s.prompt ?? "").includes(prompt));

// Opens a session's row and waits for its view with the reply in it.
async function openSession(id) {
  keepOpen();
  await click(`agent-row-${id}`);
  await app.waitFor(() => control("agent-session-expanded"), {
    what: "the open session",
  });
}

// Collapses the island: the pointer leaves it.
async function closeIsland() {
  xdo("mousemove", "5", "1000");
  await app.waitFor(() => probe()?.open === false, {
    what: "the island to close",
    timeoutMs: 20000,
  });
}

before(async () => {
  api = await startFakeMessages({ text: reply, delayMs: 5000 });
  mkdirSync(project, { recursive: true });
  await startAndOpenAgentsTab({}, { firstStart: true });
  await connectAgentHooks(app, probeFile, home);
});

after(() => stopAgentSuite({ app, api, tmux, folders: [home, tmuxDir] }));

test("the open session shows the real transcript and follows the reply", async () => {
  runClaude("first", "What is on the list?");
  keepOpen();
  const session = await app.waitFor(
    () => sessionOfPrompt("What is on the list?"),
    { what: "the session", timeoutMs: 60000 },
  );
  await openSession(session.id);
  // The prompt is in the transcript before the fake answers.
  await app.waitFor(() => control("agent-user-text"), {
    what: "the prompt's row",
    timeoutMs: 20000,
  });
  assert.ok(!control("agent-reply-text"), "the reply came before the answer");
  await app.waitFor(() => control("agent-reply-text"), {
    what: "the reply's row",
    timeoutMs: 60000,
  });
  await app.waitFor(
    () => tmux("capture-pane", "-p", "-t", "first").includes("RUN-ENDED"),
    { what: "the run to end", timeoutMs: 30000 },
  );
  keepOpen();
  await shoot("island-agent-session.png");
});

test("a line typed in the composer reaches the session's pane", async () => {
  const field = await app.waitFor(() => control("agent-composer-field"), {
    what: "the composer",
  });
  xdo("mousemove", ...centre(field).map(String), "click", "1");
  await pause(400);
  xdo("type", "--delay", "40", "--", "- check the totals");
  await pause(400);
  keepOpen();
  await shoot("island-agent-composer.png");
  xdo("key", "Return");
  await app.waitFor(
    () =>
      tmux("capture-pane", "-p", "-t", "first").includes("- check the totals"),
    { what: "the line in the pane", timeoutMs: 15000 },
  );
});

test("a run that finishes while the island is closed opens it on the done card", async () => {
  await closeIsland();
  runClaude("second", "Anything else to buy?");
  const card = await app.waitFor(() => control("agent-done-card"), {
    what: "the done card",
    timeoutMs: 90000,
  });
  assert.ok(card.width > 0);
  assert.equal(probe()?.tab, 4);
  await shoot("island-agent-done-card.png");
});

test(
  "the session view, the composer and the done card in Chinese",
  { skip: !shots },
  async () => {
    await app.stop();
    app = undefined;
    await startAndOpenAgentsTab({ LANG: "zh_CN.UTF-8", LANGUAGE: "zh_CN" });
    const session = sessionOfPrompt("What is on the list?");
    await openSession(session.id);
    await app.waitFor(() => control("agent-reply-text"), {
      what: "the reply's row",
      timeoutMs: 20000,
    });
    keepOpen();
    await shoot("island-agent-session-zh.png");
    const field = await app.waitFor(() => control("agent-composer-field"), {
      what: "the composer",
    });
    xdo("mousemove", ...centre(field).map(String), "click", "1");
    await pause(400);
    xdo("type", "--delay", "40", "--", "- check the totals");
    keepOpen();
    await shoot("island-agent-composer-zh.png");
    await closeIsland();
    runClaude("third", "And for Sunday?");
    await app.waitFor(() => control("agent-done-card"), {
      what: "the done card",
      timeoutMs: 90000,
    });
    await shoot("island-agent-done-card-zh.png");
  },
);
