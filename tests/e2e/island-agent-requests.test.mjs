// A permission request of the real `claude -p` answered on the island of the
// real program under X11: the run (in a tmux session of its own server,
// against a fake Messages API whose model asks for one Bash call) waits on
// its PermissionRequest hook, the permission card shows on the agents tab,
// "Allow" is clicked, the tool runs and the run finishes. With
// ZARP_AGENTS_SCREENSHOTS set to a folder the card's picture is taken there.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  claudeTmux,
  clickControl,
  connectAgentHooks,
  pause,
  probeOf,
  shootInto,
  startOnAgentsTab,
  stopAgentSuite,
} from "./island-agents-tab.mjs";
import { startToolModel } from "./fake-tool-model.mjs";

const home = mkdtempSync(join(tmpdir(), "zarp-e2e-requests-home-"));
const tmuxDir = mkdtempSync(join(tmpdir(), "zarp-e2e-requests-tmux-"));
const probeFile = join(home, "island.json");
const project = join(home, "projects", "notes");
const shots = process.env.ZARP_AGENTS_SCREENSHOTS;
let app;
let api;

const probe = () => probeOf(probeFile);

const tmux = (...args) =>
  claudeTmux({ tmuxDir, home, apiUrl: api.url }, ...args);

const click = (name) => clickControl(app, probeFile, name);
const shoot = (name) => shootInto(shots, name);

before(async () => {
  api = await startToolModel("touch made-by-claude.txt");
  mkdirSync(project, { recursive: true });
  app = await startOnAgentsTab({ home, probeFile, firstStart: true });
  await connectAgentHooks(app, probeFile, home);
});

after(() => stopAgentSuite({ app, api, tmux, folders: [home, tmuxDir] }));

test("a real claude run waits on the island, is allowed from its card and goes on", async () => {
  tmux(
    "new-session",
    "-d",
    "-s",
    "ask",
    "-x",
    "120",
    "-y",
    "30",
    "-c",
    project,
    'claude -p "Make the file, please."; echo RUN-ENDED; sleep 600',
  );
  const allow = await app.waitFor(
    () => probe()?.controls?.["agent-action-allow"],
    {
      what: "the permission card",
      timeoutMs: 60000,
    },
  );
  assert.ok(allow.width > 0);
  // The program waits: nothing ran yet.
  await pause(1500);
  assert.ok(
    !existsSync(join(project, "made-by-claude.txt")),
    "the tool ran before the answer",
  );
  await shoot("island-agent-permission-live.png");
  await click("agent-action-allow");
  await app.waitFor(() => existsSync(join(project, "made-by-claude.txt")), {
    what: "the tool to run",
    timeoutMs: 30000,
  });
  await app.waitFor(
    () => tmux("capture-pane", "-p", "-t", "ask").includes("RUN-ENDED"),
    {
      what: "the run to finish",
      timeoutMs: 30000,
    },
  );
  assert.match(tmux("capture-pane", "-p", "-t", "ask"), /Made it\./);
  await app.waitFor(() => !probe()?.controls?.["agent-action-allow"], {
    what: "the card to leave",
  });
});
