// The island's agents tab in the real program, as its suites reach it: the
// program started with its state probe (ZARP_ISLAND_PROBE), the island
// opened on the agents tab by moving the pointer over it and clicking the
// tab, clicks on the probe's places, pictures of the whole screen, and the
// real `claude` run in panes of a tmux server of the suite's own.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, rmSync } from "node:fs";
import { connect } from "node:net";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { startApp, closeFirstRunGuide } from "./harness.mjs";
import { xdo, centre, chooseFromIslandMenu, readProbe } from "./island-git-tab.mjs";

export { xdo, centre, chooseFromIslandMenu };

// Where the pinned Claude Code's command is.
export const claudeFolder = fileURLToPath(
  new URL("../agents/node_modules/.bin", import.meta.url),
);

export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The probe's state, or none while the file is being replaced.
export function probeOf(probeFile) {
  try {
    return readProbe(probeFile);
  } catch {
    return undefined;
  }
}

// Clicks the centre of the place the probe gives for `name`.
export async function clickControl(app, probeFile, name) {
  const place = await app.waitFor(() => probeOf(probeFile)?.controls?.[name], {
    what: name,
  });
  xdo("mousemove", ...centre(place).map(String), "click", "1");
}

// Clicks `name` until `shown` gives something (a click while the island
// moves may miss), keeping the pointer over the island; waits longer after
// each miss. Gives what `shown` gave.
export async function pressUntil(app, probeFile, name, shown, what) {
  let pressed = 0;
  let patience = 3000;
  return app
    .waitFor(
      async () => {
        const value = shown();
        if (value) return value;
        if (Date.now() - pressed > patience) {
          if (pressed > 0) patience *= 2;
          keepIslandOpen(probeFile);
          await clickControl(app, probeFile, name);
          pressed = Date.now();
        }
        return false;
      },
      { what, stepMs: 200, timeoutMs: 60000 },
    )
    .catch((e) => {
      const state = probeOf(probeFile);
      throw new Error(
        `${e.message}; the island: tab ${state?.tab}, open ${state?.open}, ${name} at ${JSON.stringify(state?.controls?.[name])}`,
      );
    });
}

// A picture of the whole screen into `folder` (nothing without a folder).
export async function shootInto(folder, name) {
  if (!folder) return;
  await pause(800);
  mkdirSync(folder, { recursive: true });
  execFileSync("import", ["-window", "root", join(folder, name)]);
}

// Starts the program on `home` and opens the island's agents tab; only the
// first start shows the first-run guide. Gives the started program.
export async function startOnAgentsTab({ home, probeFile, env, firstStart }) {
  const probe = () => probeOf(probeFile);
  rmSync(probeFile, { force: true }); // an earlier run's places are stale
  xdo("mousemove", "5", "1000");
  const app = await startApp({
    home,
    env: { ZARP_ISLAND_PROBE: probeFile, LANG: "C.UTF-8", ...env },
  });
  const { driver, By, until } = app;
  await driver.wait(
    until.elementLocated(
      By.css('[data-testid="day-blocks"][data-ready="true"]'),
    ),
    20000,
  );
  if (firstStart) await closeFirstRunGuide(app);
  const shown = await app.waitFor(() => probe()?.visible && probe(), {
    what: "the island",
  });
  let clicked = 0;
  await app.waitFor(
    async () => {
      const current = probe();
      if (
        current?.open &&
        current?.tab === 4 &&
        current?.controls?.["agent-panel"]
      )
        return true;
      if (Date.now() - clicked < 3000) return false;
      if (!current?.open) xdo("mousemove", ...centre(shown.body).map(String));
      else if (current?.controls?.["tab-agents"])
        await clickControl(app, probeFile, "tab-agents");
      clicked = Date.now();
      return false;
    },
    { what: "the agents tab", timeoutMs: 40000, stepMs: 200 },
  );
  return app;
}

// The pointer stays over the island's body, so it stays open.
export function keepIslandOpen(probeFile) {
  const body = probeOf(probeFile)?.body;
  if (body)
    xdo(
      "mousemove",
      String(Math.round(body.x + body.width / 2)),
      String(Math.round(body.y + 20)),
    );
}

// A tmux command on the suite's own server (in `tmuxDir`), whose panes run
// the pinned `claude` on `home` against the fake Messages API at `apiUrl`.
export const claudeTmux = ({ tmuxDir, home, apiUrl }, ...args) =>
  execFileSync("tmux", args, {
    encoding: "utf8",
    env: {
      ...process.env,
      TMUX_TMPDIR: tmuxDir,
      TMUX: "",
      HOME: home,
      PATH: `${claudeFolder}:/usr/local/bin:/usr/bin:/bin`,
      ANTHROPIC_BASE_URL: apiUrl,
      ANTHROPIC_API_KEY: "sk-ant-test",
      DISABLE_TELEMETRY: "1",
      DISABLE_AUTOUPDATER: "1",
      CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: "1",
    },
  }).trim();

// Switches the agents' hooks on from the tab's connect card and waits for
// their socket.
export async function connectAgentHooks(app, probeFile, home) {
  await clickControl(app, probeFile, "agent-connect");
  await app.waitFor(
    () => existsSync(join(home, ".zarp-island", "agents.sock")),
    { what: "the hook socket" },
  );
}

// Stops the program, the suite's tmux server and the fake API, and removes
// the suite's folders.
export async function stopAgentSuite({ app, api, tmux, folders }) {
  await app?.stop();
  try {
    tmux("kill-server");
  } catch {}
  await api?.stop();
  for (const folder of folders)
    rmSync(folder, { recursive: true, force: true });
}

// One hook envelope on the island's socket in `home`, as an agent's hook
// sends it from a terminal of kind `term`.
export function sendHookEnvelope(
  home,
  { source, term, id, event, fields = {}, cwd },
) {
  const envelope = {
    v: 2,
    source,
    mode: "send",
    term,
    payload: { session_id: id, hook_event_name: event, cwd, ...fields },
  };
  return new Promise((resolve, reject) => {
    const socket = connect(join(home, ".zarp-island", "agents.sock"));
    socket.on("error", reject);
    socket.on("close", resolve);
    socket.end(JSON.stringify(envelope) + "\n");
  });
}
