// Agents in real terminals without tmux, in the real program under X11
// (openbox managing the windows). A real interactive `claude` in Debian's
// xterm (against a fake Messages API whose model asks for a Bash call)
// shows up as a session on that xterm's terminal; with agentAlertInFront
// off and another window in front, its permission request pops the island
// open by itself; the command is a recursive delete, so the session carries
// the guard's verdict and its row shows the DANGER tag; "Go to terminal" in the row's menu raises that xterm (the
// window manager's _NET_ACTIVE_WINDOW names it afterwards). With no tmux
// server the launcher, opened from the session's "New session in this
// folder", starts the agent (a stand-in `claude` that writes down its
// folder, terminal and arguments) in the desktop's terminal emulator, and
// its folder chooser leaves the island open; before any session the
// waiting card's "New session" opens the launcher too. With
// ZARP_AGENTS_SCREENSHOTS set pictures are taken there.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  realpathSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { callOk, peerMissing } from "./harness.mjs";
import {
  centre,
  chooseFromIslandMenu,
  claudeFolder,
  clickControl,
  connectAgentHooks,
  keepIslandOpen,
  pause,
  pressUntil,
  probeOf,
  shootInto,
  startOnAgentsTab,
  stopAgentSuite,
  xdo,
} from "./island-agents-tab.mjs";
import { startToolModel } from "./fake-tool-model.mjs";

const missing =
  peerMissing(join(claudeFolder, "claude"), "Claude Code") ||
  peerMissing("/usr/bin/xterm", "xterm") ||
  peerMissing("/usr/bin/openbox", "openbox, the window manager");

const home = mkdtempSync(join(tmpdir(), "zarp-e2e-terminals-home-"));
// A tmux folder with no server in it: the launcher finds none.
const tmuxDir = mkdtempSync(join(tmpdir(), "zarp-e2e-terminals-tmux-"));
const probeFile = join(home, "island.json");
const project = join(home, "projects", "notes");
const stubFolder = join(home, "stub-bin");
const runsFolder = join(home, "agent-runs");
const sessionsFile = join(home, ".zarp-island", "sessions.json");
const shots = process.env.ZARP_AGENTS_SCREENSHOTS;
const PROMPT = "Sort the oat notes";
let app;
let api;
let wm;
const windows = [];

const probe = () => probeOf(probeFile);
const click = (name) => clickControl(app, probeFile, name);
const shoot = (name) => shootInto(shots, name);
const stored = () => {
  try {
    return JSON.parse(readFileSync(sessionsFile, "utf8"));
  } catch {
    return [];
  }
};
// The stand-in agent's runs: its folder, its terminal, then its arguments
// (the program itself runs `claude` too, to learn its version).
const runs = () =>
  existsSync(runsFolder)
    ? readdirSync(runsFolder)
        .filter((name) => name.endsWith(".run"))
        .map((name) => readFileSync(join(runsFolder, name), "utf8").trimEnd().split("\n"))
        .map(([folder, tty, ...args]) => ({ folder, tty, args }))
    : [];
const launched = () => runs().filter((run) => run.args[1] === PROMPT);

// The process that owns the window the window manager calls active.
function activePid() {
  try {
    const root = execFileSync("xprop", ["-root", "_NET_ACTIVE_WINDOW"], { encoding: "utf8" });
    const id = root.match(/# (0x[0-9a-f]+)/)?.[1];
    if (!id || Number(id) === 0) return 0;
    const owner = execFileSync("xprop", ["-id", id, "_NET_WM_PID"], { encoding: "utf8" });
    return Number(owner.match(/= (\d+)/)?.[1] ?? 0);
  } catch {
    return 0;
  }
}

// A terminal window of its own running `args`, in the project folder, with
// no terminal name (no TERM_PROGRAM) and outside tmux.
function openXterm(args, env = {}) {
  const clean = { ...process.env, ...env };
  delete clean.TERM_PROGRAM;
  delete clean.TMUX;
  const child = spawn("/usr/bin/xterm", ["-geometry", "110x30", "-e", ...args], {
    cwd: project,
    env: clean,
    stdio: "ignore",
  });
  windows.push(child);
  return child;
}

function writeStartingFiles() {
  mkdirSync(project, { recursive: true });
  // Claude Code's first run needs no answers: onboarding done, the key
  // approved, the folder trusted.
  writeFileSync(
    join(home, ".claude.json"),
    JSON.stringify({
      hasCompletedOnboarding: true,
      theme: "dark",
      customApiKeyResponses: { approved: ["sk-ant-test"], rejected: [] },
      projects: {
        [realpathSync(project)]: { hasTrustDialogAccepted: true, hasCompletedProjectOnboarding: true },
      },
    }),
  );
  mkdirSync(stubFolder, { recursive: true });
  mkdirSync(runsFolder, { recursive: true });
  const stub = join(stubFolder, "claude");
  writeFileSync(
    stub,
    `#!/bin/sh\nrun='${runsFolder}'/$$\n{ pwd; tty; for a in "$@"; do printf '%s\\n' "$a"; done; } > "$run.part"\nmv "$run.part" "$run.run"\n`,
  );
  chmodSync(stub, 0o755);
}

// Right-clicks the session's row until its menu shows (a click while the
// island still moves or lays the rows out again may miss).
async function openRowMenu(id) {
  let clicked = 0;
  await app.waitFor(
    () => {
      if (probe()?.menuOpen === true) return true;
      if (Date.now() - clicked > 3000) {
        const row = probe()?.controls?.[`agent-row-${id}`];
        if (row) {
          xdo("mousemove", ...centre(row).map(String), "click", "3");
          clicked = Date.now();
        }
      }
      return false;
    },
    { what: "the row's menu", timeoutMs: 40000, stepMs: 200 },
  );
}

// The pointer leaves the island until it has collapsed (a leave that came
// while the island was busy is given again: over its body, then away).
async function closeIsland() {
  let left = 0;
  await app
    .waitFor(
      () => {
        const current = probe();
        if (current?.open === false) return true;
        if (Date.now() - left > 5000) {
          if (left > 0 && current?.body) xdo("mousemove", ...centre(current.body).map(String));
          xdo("mousemove", "5", "1000");
          left = Date.now();
        }
        return false;
      },
      { what: "the island closed", timeoutMs: 40000, stepMs: 200 },
    )
    .catch(async (e) => {
      await shoot("island-agent-xterm-not-closed.png");
      throw new Error(`${e.message}: ${JSON.stringify({ ...probe(), controls: undefined })} ${JSON.stringify(stored())}`);
    });
}

// Moves the pointer over the island until it is open on the agents tab.
async function openAgentsTab() {
  let moved = 0;
  await app.waitFor(
    async () => {
      const current = probe();
      if (current?.open && current?.tab === 4 && current?.controls?.["agent-panel"]) return true;
      if (Date.now() - moved < 3000) return false;
      if (!current?.open && current?.body) xdo("mousemove", ...centre(current.body).map(String));
      else if (current?.controls?.["tab-agents"]) await click("tab-agents");
      moved = Date.now();
      return false;
    },
    { what: "the agents tab", timeoutMs: 40000, stepMs: 200 },
  );
}

before(async () => {
  if (missing) return;
  // The call comes 15 s after it is asked for: meanwhile another window
  // comes to the front and the island closes.
  api = await startToolModel("rm -rf src && touch made-in-xterm.txt", { callDelayMs: 15000 });
  writeStartingFiles();
  wm = spawn("/usr/bin/openbox", ["--sm-disable"], { stdio: "ignore" });
  await pause(500);
  app = await startOnAgentsTab({
    home,
    probeFile,
    firstStart: true,
    env: { TMUX_TMPDIR: tmuxDir, PATH: `${stubFolder}:${process.env.PATH}` },
  });
  await connectAgentHooks(app, probeFile, home);
  await callOk(app, "island_preferences", { preferences: { agentAlertInFront: false } });
});

after(async () => {
  for (const child of windows) child.kill("SIGKILL");
  // The launched terminal keeps the person's shell after the agent: ending
  // what runs on its terminal ends it.
  for (const run of launched()) {
    try {
      const pids = execFileSync("ps", ["-t", run.tty.replace("/dev/", ""), "-o", "pid="], { encoding: "utf8" })
        .split("\n")
        .map(Number)
        .filter((pid) => pid > 0);
      for (const pid of pids) process.kill(pid, "SIGKILL");
    } catch {}
  }
  wm?.kill();
  await stopAgentSuite({ app, api, tmux: () => {}, folders: [home, tmuxDir] });
});

test("with no session yet the waiting card's New session opens the launcher", { skip: missing }, async () => {
  await pressUntil(app, probeFile, "agent-new-session", () => probe()?.launcher?.open, "the composer");
  await app.waitFor(() => !probe()?.controls?.["agent-new-session"], { what: "the card's button gone" });
  await pressUntil(app, probeFile, "header-new-session", () => probe()?.launcher?.open === false, "the composer closed");
  await app.waitFor(() => probe()?.controls?.["agent-new-session"], { what: "the card's button back" });
});

test("a real claude in xterm: its request pops the island open and Go to terminal raises that xterm", { skip: missing }, async () => {
  // The default mode asks before every command.
  const agentXterm = openXterm(["claude", "--permission-mode", "default", "Make the file, please."], {
    HOME: home,
    PATH: `${claudeFolder}:/usr/local/bin:/usr/bin:/bin`,
    ANTHROPIC_BASE_URL: api.url,
    ANTHROPIC_API_KEY: "sk-ant-test",
    DISABLE_TELEMETRY: "1",
    DISABLE_AUTOUPDATER: "1",
    CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: "1",
  });
  // The session, on the xterm's own terminal.
  const session = await app.waitFor(
    () => stored().find((s) => s.source === "claude" && s.cwd === realpathSync(project)),
    { what: "the session in sessions.json", timeoutMs: 60000 },
  );
  await app.waitFor(() => stored().find((s) => s.id === session.id)?.tty?.startsWith("/dev/pts/"), {
    what: "its terminal",
  });
  // The island closed, another window in front.
  await closeIsland();
  const other = openXterm(["sleep", "600"]);
  await app.waitFor(() => activePid() === other.pid, { what: "the other window in front" });
  assert.equal(probe()?.open, false);
  assert.notEqual(stored().find((s) => s.id === session.id)?.status, "waiting", "the request came before the desktop was ready");

  // The model asks for a Bash call: the island opens by itself on its card.
  await app
    .waitFor(() => probe()?.open && probe()?.controls?.["agent-action-allow"], {
      what: "the island open on the permission card",
      timeoutMs: 90000,
    })
    .catch(async (e) => {
      await shoot("island-agent-xterm-no-card.png");
      const state = probe();
      throw new Error(
        `${e.message}: open ${state?.open}, tab ${state?.tab}, session ${JSON.stringify(
          stored().find((s) => s.id === session.id),
        )}, model requests ${api.requests.length}, controls ${Object.keys(state?.controls ?? {}).join(" ")}`,
      );
    });
  assert.ok(!existsSync(join(project, "made-in-xterm.txt")), "the tool ran before the answer");
  // A recursive delete: the guard's verdict on the stored session, and the
  // DANGER tag drawn on the session's row, inside it.
  await app.waitFor(() => stored().find((s) => s.id === session.id)?.danger?.includes("rm -rf src"), {
    what: `the danger on the stored session (${JSON.stringify(stored().find((s) => s.id === session.id))})`,
  });
  const tag = await app.waitFor(() => probe()?.controls?.[`agent-tag-${session.id}-DANGER`], {
    what: `the row's DANGER tag (${Object.keys(probe()?.controls ?? {}).filter((name) => name.startsWith("agent-"))})`,
  });
  const row = probe()?.controls?.[`agent-row-${session.id}`];
  assert.ok(row, "the session's row is not shown");
  const [x, y] = centre(tag);
  assert.ok(x >= row.x && x <= row.x + row.width && y >= row.y && y <= row.y + row.height, "the tag is outside the row");
  await shoot("island-agent-xterm-request.png");

  // "Go to terminal" in the session's row menu.
  await chooseFromIslandMenu(app, probe, {
    openMenu: () => openRowMenu(session.id),
    choose: async () => {
      await pause(400);
      // Expand conversation, Go to terminal.
      xdo("key", "Down");
      xdo("key", "Down");
      xdo("key", "Return");
    },
    opened: () => activePid() === agentXterm.pid,
    what: `the agent's xterm (${agentXterm.pid}) in front, not ${activePid()}`,
  });
  await shoot("island-agent-xterm-raised.png");
});

test("with no tmux server the launcher starts the agent in the desktop's terminal", { skip: missing }, async () => {
  await openAgentsTab();
  // The session's row menu: a new session in its folder.
  const session = stored().find((s) => s.cwd === realpathSync(project));
  await chooseFromIslandMenu(app, probe, {
    openMenu: () => openRowMenu(session.id),
    choose: async () => {
      await pause(400);
      // Expand conversation, Go to terminal, Reveal in task board, the
      // Permission mode submenu once Claude Code has told its mode, New
      // session in this folder.
      const downs = session.permissionMode ? 5 : 4;
      for (let i = 0; i < downs; i++) xdo("key", "Down");
      xdo("key", "Return");
    },
    opened: () => probe()?.launcher?.open && probe().launcher.cwd === session.cwd,
    what: "the composer in the session's folder",
  });
  const composer = probe().launcher;

  // The folder chooser: the island stays open while it shows and after it
  // closes with the pointer elsewhere, on the composer as it was.
  const panels = () => {
    const list = execFileSync("xprop", ["-root", "_NET_CLIENT_LIST"], { encoding: "utf8" }).split("#")[1] ?? "";
    return list
      .split(",")
      .map((id) => id.trim())
      .filter((id) => {
        try {
          return execFileSync("xprop", ["-id", id, "WM_WINDOW_ROLE"], { encoding: "utf8" }).includes("GtkFileChooserDialog");
        } catch {
          return false;
        }
      });
  };
  const [panel] = await chooseFromIslandMenu(app, probe, {
    openMenu: () => click("launch-folder"),
    choose: async () => {
      await pause(300);
      // The session's folder, then "Other folder…".
      xdo("key", "Down");
      xdo("key", "Down");
      xdo("key", "Return");
    },
    opened: () => panels().length > 0 && panels(),
    what: "the folder chooser",
  });
  xdo("mousemove", "100", "1000");
  await pause(1500);
  assert.equal(probe()?.open, true, "the island closed under the folder chooser");
  await shoot("island-agent-launch-folder-chooser.png");
  xdo("windowactivate", "--sync", panel);
  xdo("key", "Escape");
  await app.waitFor(() => panels().length === 0, { what: "the folder chooser to close" });
  await pause(2500);
  assert.equal(probe()?.open, true, "the island closed after the folder chooser");
  assert.deepEqual(probe()?.launcher, composer);
  keepIslandOpen(probeFile);
  await app.waitFor(() => probe()?.launcher?.target === "terminal", {
    what: `the terminal target (${JSON.stringify(probe()?.launcher)})`,
  });
  await click("launch-prompt");
  xdo("type", "--delay", "30", PROMPT);
  await shoot("island-agent-launch-terminal.png");
  await click("launch-start");
  const [run] = await app.waitFor(() => launched().length > 0 && launched(), {
    what: `the stand-in agent to run (${JSON.stringify(probe()?.launcher)})`,
    timeoutMs: 30000,
  });
  assert.equal(run.folder, composer.cwd);
  assert.match(run.tty, /^\/dev\/pts\//, "in a terminal of its own");
  assert.deepEqual(run.args, ["--", PROMPT]);
  assert.equal(launched().length, 1);
  await app.waitFor(() => probe()?.launcher?.open === false && probe()?.launcher?.note === "", {
    what: "the launch done",
  });
});
