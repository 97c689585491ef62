// The git tab's "add repository" panel in the real program under a window
// manager (openbox): GTK's folder chooser (the one the notes' folder picks
// use; the desktop portal's where one runs), titled in the island's language
// and stacked above the always-on-top island while it shows, the island open
// still once it closes; and the folders picked in it become tabs. Places and
// the tab's note come from the island's state probe (ZARP_ISLAND_PROBE).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import {
  mkdirSync,
  mkdtempSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  centre,
  nameRepositories,
  readProbe,
  startOnGitTab,
  xdo,
} from "./island-git-tab.mjs";
import { peerMissing } from "./harness.mjs";
import { makeChineseLocale } from "./chinese-locale.mjs";

const home = mkdtempSync(join(tmpdir(), "zarp-e2e-git-panels-home-"));
const first = join(home, "first repo");
const second = join(home, "second repo");
const plain = join(home, "plain folder");
const probeFile = join(home, "island.json");
const message = "选择一个或多个已有 Git 项目的文件夹";
let app;
let wm;
let chinese;

const probe = () => readProbe(probeFile);
const git = (folder, ...args) =>
  execFileSync("git", ["-C", folder, ...args], {
    encoding: "utf8",
    env: { ...process.env, HOME: home },
  }).trim();
// The window manager's lists of its clients' windows, as numbers: in the
// order they were mapped, and stacked bottom to top.
const xprop = (...args) =>
  execFileSync("xprop", args, {
    encoding: "utf8",
    env: { ...process.env, LANG: "C.UTF-8" },
  });
const windowList = (name) => {
  const value = xprop("-root", name).split("#")[1];
  return value ? value.split(",").map((id) => Number.parseInt(id, 16)) : [];
};
const clients = () => windowList("_NET_CLIENT_LIST");
const stacking = () => windowList("_NET_CLIENT_LIST_STACKING");
// A property of a window as xprop writes it; "" once the window is gone.
const windowProperty = (id, name) => {
  try {
    return xprop("-id", String(id), name);
  } catch {
    return "";
  }
};
const title = (id) =>
  windowProperty(id, "_NET_WM_NAME").split(" = ")[1]?.trim();
// GTK's file chooser gives its window this role.
const folderPanels = () =>
  clients().filter((id) =>
    windowProperty(id, "WM_WINDOW_ROLE").includes('"GtkFileChooserDialog"'),
  );

async function click(name) {
  const found = await app.waitFor(() => probe()?.controls?.[name], {
    what: name,
  });
  xdo("mousemove", ...centre(found).map(String), "click", "1");
}

async function startAndOpenGitTab(env, { firstStart }) {
  app = await startOnGitTab({
    home,
    probeFile,
    // A Chinese desktop: the front end, and with it the island, in Chinese.
    env: { ...chinese.env, ...env },
    firstStart,
  });
}

before(async () => {
  chinese = makeChineseLocale();
  wm = spawn("/usr/bin/openbox", ["--sm-disable"], { stdio: "ignore" });
  writeFileSync(
    join(home, ".gitconfig"),
    "[user]\n\tname = E2E\n\temail = e2e@example.com\n[init]\n\tdefaultBranch = main\n",
  );
  for (const folder of [first, second]) {
    mkdirSync(folder);
    git(folder, "init", "-q");
    writeFileSync(join(folder, "a.txt"), "a\n");
    git(folder, "add", "a.txt");
    git(folder, "commit", "-qm", "First commit");
  }
  mkdirSync(plain);
  nameRepositories(home, [first]);
});

after(async () => {
  await app?.stop();
  wm?.kill();
  rmSync(home, { recursive: true, force: true });
  chinese?.remove();
});

test("the add panel is GTK's folder chooser, above the island, titled in its language", async (t) => {
  const missing = peerMissing("/usr/bin/openbox", "openbox, the window manager");
  if (missing) return t.skip(missing);
  await startAndOpenGitTab({}, { firstStart: true });
  const island = clients().find((id) => title(id) === '"Zarp Island"');
  assert.ok(island, "the island's window");
  await click("git-add-repository");
  const [panel] = await app.waitFor(
    () => {
      const found = folderPanels();
      return found.length > 0 && found;
    },
    { what: "the folder panel", timeoutMs: 20000 },
  );
  assert.equal(title(panel), `"${message}"`);
  await app.waitFor(
    () => stacking().indexOf(panel) > stacking().indexOf(island),
    { what: "the panel above the island" },
  );
  await new Promise((resolve) => setTimeout(resolve, 2000)); // drawn, not only mapped
  if (process.env.ZARP_E2E_SCREENSHOTS)
    execFileSync("import", [
      "-window",
      "root",
      join(process.env.ZARP_E2E_SCREENSHOTS, "island-git-add-panel.png"),
    ]);
  xdo("windowactivate", "--sync", String(panel));
  xdo("key", "Escape");
  await app.waitFor(() => folderPanels().length === 0, {
    what: "the panel to close",
  });
  assert.equal(probe()?.open, true, "the island stayed open");
});

test("folders picked in the panel become tabs; one that is no repository is named", async () => {
  await app?.stop();
  app = undefined;
  await startAndOpenGitTab(
    { ZARP_TEST_FOLDER_PICK: `${second}\t${plain}` },
    { firstStart: false },
  );
  await click("git-add-repository");
  await app.waitFor(() => probe()?.controls?.["git-chip-second repo"], {
    what: "the second repository's tab",
  });
  await app.waitFor(
    () => probe()?.gitNote === "不是可读取的 Git 仓库：plain folder",
    { what: "the note naming the plain folder" },
  );
  assert.ok(probe()?.controls?.["git-chip-first repo"]);
});
