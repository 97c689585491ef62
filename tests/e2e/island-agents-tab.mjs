// The island's agents tab in the real program, as its suites reach it: the
// program started with its state probe (ZARP_ISLAND_PROBE), the island
// opened on the agents tab by moving the pointer over it and clicking the
// tab, clicks on the probe's places, and pictures of the whole screen.
import { execFileSync } from "node:child_process";
import { mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { startApp, closeFirstRunGuide } from "./harness.mjs";
import { xdo, centre, readProbe } from "./island-git-tab.mjs";

export { xdo, centre };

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
