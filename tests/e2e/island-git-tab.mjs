// The island's git tab in the real program, as its tests and the git tab's
// CPU benchmark reach it: the program started on a home whose settings name
// the repositories, its state probe (ZARP_ISLAND_PROBE) read for places, and
// the pointer moved with xdotool.
import { execFileSync } from "node:child_process";
import {
  existsSync,
  mkdirSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { join } from "node:path";
import { startApp, closeFirstRunGuide } from "./harness.mjs";
import { readIslandProbe } from "./island-probe.mjs";

export const xdo = (...args) =>
  execFileSync("xdotool", args, { encoding: "utf8" }).trim();
export const centre = (r) => [
  Math.round(r.x + r.width / 2),
  Math.round(r.y + r.height / 2),
];

// The island's state, asked of its probe.
export const readProbe = (probeFile) => readIslandProbe(probeFile);

// Chooses an entry of one of the island's menus by keys: `openMenu` opens it
// (a right click), `choose` sends the keys (and may take pictures between
// them), and `opened` says whether the choice was made. Under load the menu
// can show before it holds the keyboard, and the first keys then go
// elsewhere: the menu is closed and opened again, and the keys sent again.
// The keys that did land may have opened a submenu, which one Escape leaves
// open below it: an Escape is sent each second until the whole menu is closed.
export async function chooseFromIslandMenu(app, probe, { openMenu, choose, opened, what }) {
  for (let attempt = 1; ; attempt += 1) {
    await openMenu();
    await app.waitFor(() => probe()?.menuOpen === true, {
      what: "the island's menu",
    });
    await new Promise((resolve) => setTimeout(resolve, 150)); // mapped, not just about to be
    await choose();
    try {
      // The last try waits as long as any other wait.
      return await app.waitFor(opened, { what, timeoutMs: attempt === 3 ? 20000 : 5000 });
    } catch (error) {
      if (attempt === 3) throw error;
      let escapedAt = 0;
      await app.waitFor(
        () => {
          if (probe()?.menuOpen !== true) return true;
          if (Date.now() - escapedAt > 1000) {
            xdo("key", "Escape");
            escapedAt = Date.now();
          }
          return false;
        },
        { what: "the menu to close" },
      );
    }
  }
}

// The native settings that list `repositories` as added by hand.
export function nameRepositories(home, repositories) {
  const folder = join(home, ".config", "app.zarp.calendar");
  mkdirSync(folder, { recursive: true });
  const list = JSON.stringify(JSON.stringify(repositories));
  writeFileSync(
    join(folder, "native-settings.ini"),
    `[General]\nZarpIsland.gitOpenRepos=${list}\n`,
  );
}

// Starts the program on `home` and opens the island's git tab; only the
// first start shows the first-run guide. Gives the started program.
export async function startOnGitTab({ home, probeFile, env, firstStart }) {
  const probe = () => readProbe(probeFile);
  rmSync(probeFile, { force: true }); // an earlier run's places are stale
  xdo("mousemove", "5", "1000"); // the pointer away from the island
  const app = await startApp({
    home,
    env: { ZARP_ISLAND_PROBE: probeFile, ...env },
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
  xdo("mousemove", ...centre(shown.body).map(String));
  // The tab strip moves while the island opens: click once it stands still.
  let last;
  await app.waitFor(
    () => {
      const place = JSON.stringify(
        probe()?.open && probe()?.controls?.["tab-git"],
      );
      const still = place !== "false" && place !== undefined && place === last;
      last = place;
      return still;
    },
    { what: "the tab strip to settle", stepMs: 300 },
  );
  // On a busy machine one click can land while the strip still moves or go
  // unnoticed: click again (over the island again, should it have closed)
  // until the git tab shows.
  let clicked = 0;
  await app.waitFor(
    () => {
      const current = probe();
      if (current?.tab === 8 && current?.controls?.["git-message-editor"])
        return true;
      if (Date.now() - clicked < 4000) return false;
      if (!current?.open) xdo("mousemove", ...centre(shown.body).map(String));
      else if (current?.controls?.["tab-git"])
        xdo(
          "mousemove",
          ...centre(current.controls["tab-git"]).map(String),
          "click",
          "1",
        );
      clicked = Date.now();
      return false;
    },
    { what: "the git tab", timeoutMs: 40000, stepMs: 200 },
  );
  return app;
}
