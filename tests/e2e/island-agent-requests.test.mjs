// A permission request of the real `claude -p` answered on the island of the
// real program under X11: the run (in a tmux session of its own server,
// against a fake Messages API whose model asks for one Bash call) waits on
// its PermissionRequest hook, the permission card shows on the agents tab,
// "Allow" is clicked, the tool runs and the run finishes. With
// ZARP_AGENTS_SCREENSHOTS set to a folder the card's picture is taken there.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync } from "node:fs";
import { createServer } from "node:http";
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

const home = mkdtempSync(join(tmpdir(), "zarp-e2e-requests-home-"));
const tmuxDir = mkdtempSync(join(tmpdir(), "zarp-e2e-requests-tmux-"));
const probeFile = join(home, "island.json");
const project = join(home, "projects", "notes");
const shots = process.env.ZARP_AGENTS_SCREENSHOTS;
let app;
let api;

const probe = () => probeOf(probeFile);

// The model: a Bash call while no tool result came back, then the answer.
async function startToolModel(command) {
  const requests = [];
  const sse = (list) =>
    list
      .map(
        ([name, data]) => `event: ${name}\ndata: ${JSON.stringify(data)}\n\n`,
      )
      .join("");
  const server = createServer((req, res) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => {
      const path = (req.url ?? "").split("?")[0];
      if (path.endsWith("/count_tokens")) {
        res.writeHead(200, { "content-type": "application/json" });
        res.end(JSON.stringify({ input_tokens: 12 }));
        return;
      }
      const body = JSON.parse(Buffer.concat(chunks).toString("utf8") || "{}");
      requests.push(body);
      const answered = JSON.stringify(body.messages ?? []).includes(
        '"tool_result"',
      );
      const call =
        Array.isArray(body.tools) && body.tools.length > 0 && !answered;
      const start = {
        type: "message_start",
        message: {
          id: `msg_${requests.length}`,
          type: "message",
          role: "assistant",
          model: body.model,
          content: [],
          stop_reason: null,
          usage: { input_tokens: 12, output_tokens: 1 },
        },
      };
      const block = call
        ? [
            [
              "content_block_start",
              {
                type: "content_block_start",
                index: 0,
                content_block: {
                  type: "tool_use",
                  id: "toolu_e2e",
                  name: "Bash",
                  input: {},
                },
              },
            ],
            [
              "content_block_delta",
              {
                type: "content_block_delta",
                index: 0,
                delta: {
                  type: "input_json_delta",
                  partial_json: JSON.stringify({
                    command,
                    description: "Make the file",
                  }),
                },
              },
            ],
          ]
        : [
            [
              "content_block_start",
              {
                type: "content_block_start",
                index: 0,
                content_block: { type: "text", text: "" },
              },
            ],
            [
              "content_block_delta",
              {
                type: "content_block_delta",
                index: 0,
                delta: { type: "text_delta", text: "Made it." },
              },
            ],
          ];
      res.writeHead(200, { "content-type": "text/event-stream" });
      res.end(
        sse([
          ["message_start", start],
          ...block,
          ["content_block_stop", { type: "content_block_stop", index: 0 }],
          [
            "message_delta",
            {
              type: "message_delta",
              delta: { stop_reason: call ? "tool_use" : "end_turn" },
              usage: { output_tokens: 5 },
            },
          ],
          ["message_stop", { type: "message_stop" }],
        ]),
      );
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    requests,
    stop: () => new Promise((resolve) => server.close(resolve)),
  };
}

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
