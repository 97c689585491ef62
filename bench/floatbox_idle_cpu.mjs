// The program's idle CPU with the island shown and the float box switched
// on (its cat on screen), against a bare Qt Quick window and a bare
// WebKitGTK window run beside it over the same time: the real program under
// Xvfb, started as the end-to-end tests start it, the Screen Cat switched on
// in the settings, the pointer away from the island, nothing else done.
// /proc/<pid>/stat gives each process's own user and system time.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/floatbox_idle_cpu.mjs [seconds=300]
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { closeFirstRunGuide, startApp } from "../tests/e2e/harness.mjs";
import { xdo } from "../tests/e2e/island-agents-tab.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
const build = resolve(here, "../build/bench");
const seconds = Number(process.argv[2] ?? 300);
const tick = 1000 / 100; // ms per clock tick (USER_HZ)
const pause = (ms) => new Promise((done) => setTimeout(done, ms));

// Each thread's name and CPU, to tell where the time goes.
function threadsMs(pid) {
  const out = {};
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    try {
      const stat = readFileSync(`/proc/${pid}/task/${task}/stat`, "utf8");
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      out[`${name}#${task}`] = (Number(fields[11]) + Number(fields[12])) * tick;
    } catch {
      // the thread ended
    }
  }
  return out;
}

function cpuMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return (Number(fields[11]) + Number(fields[12])) * tick;
}

async function switchScreenCatOn(app) {
  const { driver, By, until } = app;
  await driver.findElement(By.css(".settings-button")).click();
  const dialog = await driver.wait(until.elementLocated(By.css(".settings-dialog")), 10000);
  for (const button of await dialog.findElements(By.css(".settings-nav button")))
    if (/All plugins/.test(await button.getText())) await button.click();
  const toggle = await driver.wait(
    until.elementLocated(By.css('[data-plugin-id="zarp.screen-cat"] input[role="switch"]')),
    10000,
  );
  await driver.executeScript("arguments[0].scrollIntoView()", toggle);
  await toggle.click();
  await driver.wait(async () => (await toggle.isSelected()) === true, 10000);
  await driver.findElement(By.css(".settings-dialog .dialog-close")).click();
}

// A window of the program on screen, as the X server has it (no probe: the
// probes write a file at each of their window's frames).
function shown(title) {
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`]).length > 0;
  } catch {
    return false;
  }
}
const catShown = () => shown("Zarp Float Box Cat");

const home = mkdtempSync(join(tmpdir(), "zarp-bench-idle-"));
xdo("mousemove", "5", "1000");
const app = await startApp({
  home,
  env: { LANG: "C.UTF-8" },
});
// The peers without a session bus (none would start one of its own) or an
// accessibility bridge, as the program runs without the latter.
const peerEnv = { ...process.env, DBUS_SESSION_BUS_ADDRESS: "disabled:", NO_AT_BRIDGE: "1" };
const peers = [
  spawn(join(build, "bare_quick"), [], { stdio: "ignore", env: peerEnv }),
  spawn(join(build, "bare_webview"), [], { stdio: "ignore", env: peerEnv }),
];
try {
  await closeFirstRunGuide(app);
  await app.waitFor(() => shown("Zarp Island"), { what: "the island" });
  await switchScreenCatOn(app);
  await app.waitFor(() => catShown(), { what: "the float box's cat", timeoutMs: 30000 });
  xdo("mousemove", "5", "1000");
  await pause(10000); // the start's work and the island's motion are over
  const pids = { program: app.pid, quick: peers[0].pid, webkit: peers[1].pid };
  const before = Object.fromEntries(Object.entries(pids).map(([k, pid]) => [k, cpuMs(pid)]));
  const threadsBefore = threadsMs(app.pid);
  await pause(seconds * 1000);
  const threadsAfter = threadsMs(app.pid);
  const threads = Object.entries(threadsAfter)
    .map(([name, ms]) => [name, (ms - (threadsBefore[name] ?? 0)) / 1000])
    .filter(([, s]) => s > 0)
    .sort((a, b) => b[1] - a[1]);
  const used = Object.fromEntries(
    Object.entries(pids).map(([k, pid]) => [k, (cpuMs(pid) - before[k]) / 1000]),
  );
  const share = (s) => `${((s / seconds) * 100).toFixed(3)} %`;
  console.log(
    JSON.stringify(
      {
        seconds,
        load: loadavg().map((l) => l.toFixed(1)),
        cpuSeconds: used,
        share: Object.fromEntries(Object.entries(used).map(([k, s]) => [k, share(s)])),
        programThreads: Object.fromEntries(threads),
        programToWebkit: (used.program / Math.max(used.webkit, 0.01)).toFixed(2),
        catVisible: catShown(),
        islandVisible: shown("Zarp Island"),
      },
      null,
      2,
    ),
  );
} finally {
  for (const peer of peers) peer.kill();
  await app.stop();
  rmSync(home, { recursive: true, force: true });
}
