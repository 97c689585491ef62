// How late the main window's timer comes while the float box streams an
// answer into a long conversation: the real program under Xvfb and openbox,
// started as the end-to-end tests start it, with the real `claude -p`
// against the local fake of the Messages API (its answer in two pieces
// 1.5 s apart). The box is opened over a GTK window, 40 questions are asked
// and answered, and then, while a 41st answer streams, a 10 ms timer in the
// page of `main` notes how late each of its ticks comes. The box's thread
// shares the main thread with the calendar window, so whatever the box does
// per piece holds the page's ticks back. The same timer runs once more while
// nothing streams, as the floor of the loaded machine. The box's probe
// (ZARP_FLOATBOX_PROBE) is on, as in the tests: it gives the places to
// click and tells when an answer is whole.
//   scripts/own_xvfb -s "-screen 0 1920x1080x24" node bench/floatbox_long_thread.mjs [turns=40]
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import {
  closeFirstRunGuide,
  startApp,
  startSessionBus,
  waitFor,
} from "../tests/e2e/harness.mjs";
import {
  centre,
  pause,
  xdo,
} from "../tests/e2e/island-agents-tab.mjs";
import { floatBoxProbeOf } from "../tests/e2e/floatbox-probe.mjs";
import { startFakeMessages } from "../tests/e2e/fake-messages.mjs";
import { requireBuilt } from "./app_starts.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
const claudeFolder = resolve(here, "../tests/agents/node_modules/.bin");
const gtkPeer = resolve(
  process.env.ZARP_FLOATBOX_GTK_PEER ??
    join(here, "../build/ZarpIsland/tests/floatbox_gtk_context_peer"),
);
requireBuilt(gtkPeer, join(claudeFolder, "claude"));
const turns = Number(process.argv[2] ?? 40);
const answer =
  "## Friday\n- **10:00** Team offsite in Room 4\n- Pack the tickets\n\nThe tickets are for Friday.";
// No follow-up question to the follow-up prompt, else the answer.
const reply = (body) =>
  JSON.stringify(body?.messages ?? []).includes(
    "Write the one question the user is most likely to send",
  )
    ? "NONE"
    : answer;

const home = mkdtempSync(join(tmpdir(), "zarp-bench-floatbox-thread-"));
const probeFile = join(home, "floatbox.json");
const probe = () => floatBoxProbeOf(probeFile);
const state = () => probe()?.state;
const lastTurn = () => state()?.turns?.at(-1);

// Clicks control `name` once the box has settled (the same place in two
// readings a moment apart).
async function click(name) {
  let last = "";
  const place = await waitFor(
    () => {
      const at = probe()?.controls?.[name];
      const seen = JSON.stringify([at, probe()?.box]);
      const settled = at && seen === last;
      last = seen;
      return settled && at;
    },
    { what: name, timeoutMs: 20000, stepMs: 250 },
  );
  xdo("mousemove", ...centre(place).map(String), "click", "1");
}

async function ask(question) {
  await click("floatbox-field");
  xdo("type", "--delay", "20", "--", question);
  await waitFor(() => state()?.draft === question, {
    what: "the typed question",
  });
  xdo("key", "Return");
  await waitFor(() => state()?.answering, {
    what: "the answer to start",
    timeoutMs: 60000,
  });
  await waitFor(() => !state()?.answering && lastTurn()?.text === answer, {
    what: `the answer to ${question} (the last turn: ${JSON.stringify(lastTurn()?.text)})`,
    timeoutMs: 90000,
  });
}

// Starts the page's 10 ms timer; `stop` gives how late each tick came.
async function startTicks(app) {
  await app.driver.executeScript(`
    window.__late = [];
    let last = performance.now();
    window.__ticks = setInterval(() => {
      const now = performance.now();
      window.__late.push(now - last - 10);
      last = now;
    }, 10);`);
  return () =>
    app.driver.executeScript(
      "clearInterval(window.__ticks); return window.__late;",
    );
}

function summary(late) {
  const sorted = [...late].sort((a, b) => a - b);
  const at = (q) =>
    sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return {
    ticks: late.length,
    medianMs: Number(at(0.5).toFixed(1)),
    p99Ms: Number(at(0.99).toFixed(1)),
    worstMs: Number(sorted.at(-1).toFixed(1)),
  };
}

const api = await startFakeMessages({ text: reply, gapMs: 1500 });
const bus = await startSessionBus();
const wm = spawn("/usr/bin/openbox", ["--sm-disable"], { stdio: "ignore" });
let app;
let peer;
try {
  await pause(500);
  xdo("mousemove", "5", "1000");
  const claudeConfig = join(home, "claude-config");
  mkdirSync(claudeConfig, { recursive: true });
  app = await startApp({
    home,
    env: {
      DBUS_SESSION_BUS_ADDRESS: bus.address,
      ZARP_FLOATBOX_PROBE: probeFile,
      LANG: "C.UTF-8",
      PATH: `${claudeFolder}:/usr/local/bin:/usr/bin:/bin`,
      CLAUDE_CONFIG_DIR: claudeConfig,
      ANTHROPIC_BASE_URL: api.url,
      ZARP_AGENT_LOCAL_SERVICES: api.url.replace("http://", ""),
      ANTHROPIC_API_KEY: "sk-ant-test",
      DISABLE_TELEMETRY: "1",
      DISABLE_AUTOUPDATER: "1",
      CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: "1",
    },
  });
  const { driver, By, until } = app;
  await driver.wait(
    until.elementLocated(
      By.css('[data-testid="day-blocks"][data-ready="true"]'),
    ),
    20000,
  );
  await closeFirstRunGuide(app);
  await driver.findElement(By.css(".settings-button")).click();
  const dialog = await driver.wait(
    until.elementLocated(By.css(".settings-dialog")),
    10000,
  );
  for (const button of await dialog.findElements(
    By.css(".settings-nav button"),
  ))
    if (/All plugins/.test(await button.getText())) await button.click();
  const toggle = await driver.wait(
    until.elementLocated(
      By.css('[data-plugin-id="zarp.screen-cat"] input[role="switch"]'),
    ),
    10000,
  );
  await driver.executeScript("arguments[0].scrollIntoView()", toggle);
  await toggle.click();
  await driver.wait(async () => (await toggle.isSelected()) === true, 10000);
  await driver.findElement(By.css(".settings-dialog .dialog-close")).click();
  await waitFor(() => state()?.agentId === "claude", {
    what: "Claude Code among the box's agents",
    timeoutMs: 60000,
  });

  // The GTK window in front (its text goes with the questions), then the box.
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address };
  delete env.NO_AT_BRIDGE;
  peer = spawn(gtkPeer, [], { env, stdio: ["ignore", "pipe", "inherit"] });
  await new Promise((done, fail) => {
    let told = "";
    peer.stdout.on("data", (chunk) => {
      told += chunk;
      if (told.includes("READY")) done();
    });
    peer.once("exit", (code) =>
      fail(new Error(`the GTK window ended (${code})`)),
    );
  });
  xdo(
    "search",
    "--sync",
    "--onlyvisible",
    "--name",
    "Trip notes",
    "windowactivate",
    "--sync",
  );
  await pause(300);
  xdo("key", "--clearmodifiers", "alt+shift+space");
  await waitFor(() => probe()?.box?.visible, {
    what: "the box",
    timeoutMs: 10000,
  });

  const started = Date.now();
  for (let turn = 1; turn <= turns; ++turn) await ask(`Question ${turn}`);
  const conversationSeconds = (Date.now() - started) / 1000;
  await pause(3000); // the last follow-up question's run is over

  let stop = await startTicks(app);
  await pause(4000);
  const idle = summary(await stop());
  stop = await startTicks(app);
  await ask(`Question ${turns + 1}`);
  const streaming = summary(await stop());
  console.log(
    JSON.stringify(
      {
        earlierTurns: turns,
        conversationSeconds: Number(conversationSeconds.toFixed(1)),
        load: loadavg().map((l) => l.toFixed(1)),
        whileStreaming: streaming,
        whileIdle: idle,
      },
      null,
      2,
    ),
  );
} finally {
  await app?.stop();
  peer?.kill();
  wm.kill();
  await bus.stop();
  await api.stop();
  rmSync(home, { recursive: true, force: true });
}
