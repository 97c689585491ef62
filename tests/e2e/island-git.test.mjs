// The island's git tab in the real program under X11, on a temporary
// repository named in the island's settings: a file is staged from its row,
// a message typed and committed with Control+Return; a change is discarded
// and its recovery copy found; "Generate" reaches the front end as
// "git-commit-message" and its answer lands on the board: a refusal without an
// assistant, and with Claude Code chosen the message the real `claude`
// program got from a fake Messages API. Places and the
// tab's note come from the island's state probe (ZARP_ISLAND_PROBE).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import {
  centre,
  chooseFromIslandMenu,
  nameRepositories,
  readProbe,
  startOnGitTab,
  xdo,
} from "./island-git-tab.mjs";
import { startFakeMessages } from "./fake-messages.mjs";

const identifier = "app.zarp.calendar";
let app;
const home = mkdtempSync(join(tmpdir(), "zarp-e2e-git-home-"));
const repo = join(home, "demo repo");
const probeFile = join(home, "island.json");
const database = join(home, ".local", "share", identifier, "zarp-calendar.db");
// The pinned coding-agent programs of the agent runtime's tests.
const claudeFolder = fileURLToPath(
  new URL("../agents/node_modules/.bin", import.meta.url),
);

const probe = () => readProbe(probeFile);
const git = (...args) =>
  execFileSync("git", ["-C", repo, ...args], {
    encoding: "utf8",
    env: { ...process.env, HOME: home },
  }).trim();

async function control(name, what = name) {
  const found = await app.waitFor(() => probe()?.controls?.[name], { what });
  return centre(found);
}

// A control's centre once it has stopped moving: a list that just opened may
// still slide in, and a press taken from its first place lands elsewhere.
async function settledControl(name, what = name) {
  let last;
  const found = await app.waitFor(
    () => {
      const place = probe()?.controls?.[name];
      const still = place !== undefined && JSON.stringify(place) === last;
      last = JSON.stringify(place);
      return still && place;
    },
    { what, stepMs: 150 },
  );
  return centre(found);
}

async function click(name) {
  xdo("mousemove", ...(await control(name)).map(String), "click", "1");
}

// Rows show their buttons while the pointer rests on them. The pointer goes
// to the row's current place until the button shows: on a busy machine the
// list may still move under it, or one motion go unnoticed.
async function hoverThenClick(row, button) {
  let step = 0;
  await app.waitFor(
    async () => {
      const [x, y] = await control(row);
      xdo("mousemove", String(x + (step++ % 2)), String(y));
      await new Promise((resolve) => setTimeout(resolve, 150));
      return probe()?.controls?.[button];
    },
    { what: button },
  );
  await click(button);
}

// Starts the program on the temporary home and opens the island's git tab;
// only the first start shows the first-run guide.
async function startAndOpenGitTab(env = {}, { firstStart = true } = {}) {
  app = await startOnGitTab({
    home,
    probeFile,
    env: { LANG: "C.UTF-8", ...env },
    firstStart,
  });
}

before(async () => {
  writeFileSync(
    join(home, ".gitconfig"),
    "[user]\n\tname = E2E\n\temail = e2e@example.com\n[init]\n\tdefaultBranch = main\n",
  );
  mkdirSync(repo);
  git("init", "-q");
  writeFileSync(join(repo, "tracked.txt"), "original\n");
  git("add", "tracked.txt");
  git("commit", "-qm", "First commit");
  writeFileSync(join(repo, "new file.txt"), "new\n");
  nameRepositories(home, [repo]);

  await startAndOpenGitTab();
  await control("git-row-w:new file.txt", "the untracked file");
});

after(async () => {
  await app?.stop();
  rmSync(home, { recursive: true, force: true });
});

test("a file staged from its row is committed with Control+Return", async () => {
  await hoverThenClick("git-row-w:new file.txt", "git-stage-w:new file.txt");
  await control("git-row-i:new file.txt", "the file among the staged changes");
  await click("git-message-editor");
  xdo("type", "--delay", "20", "Add the new file");
  xdo("key", "ctrl+Return");
  await app.waitFor(
    () => git("log", "-1", "--format=%s") === "Add the new file",
    { what: "the commit" },
  );
  const hash = git("rev-parse", "--short", "HEAD");
  await app.waitFor(() => probe()?.gitNote === `Committed ${hash}`, {
    what: "the note of the commit",
  });
  assert.equal(git("status", "--porcelain"), "");
});

test("a discarded change keeps a recovery copy", async () => {
  writeFileSync(join(repo, "tracked.txt"), "edited\n");
  await control("git-row-w:tracked.txt", "the changed file");
  await hoverThenClick("git-row-w:tracked.txt", "git-discard-w:tracked.txt");
  await click("git-prompt-confirm");
  await app.waitFor(
    () => probe()?.gitNote?.startsWith("Discarded working changes in 1 files"),
    {
      what: "the note of the discard",
    },
  );
  assert.equal(readFileSync(join(repo, "tracked.txt"), "utf8"), "original\n");
  const root = join(home, ".local", "share", identifier, "Git Recovery");
  const [folder] = readdirSync(root);
  assert.equal(
    readFileSync(join(root, folder, "files", "tracked.txt"), "utf8"),
    "edited\n",
  );
  const manifest = JSON.parse(
    readFileSync(join(root, folder, "recovery.json"), "utf8"),
  );
  assert.deepEqual(manifest.paths, ["tracked.txt"]);
  assert.equal(manifest.repository, repo);
});

test('"Generate" asks the front end, which says no assistant is chosen', async () => {
  writeFileSync(join(repo, "staged.txt"), "staged\n");
  git("add", "staged.txt");
  await control("git-row-i:staged.txt", "the staged file");
  await click("git-generate-message");
  // The workspace's assistant is the local one, which writes no commit
  // messages: the front end's refusal, not the island's own time-out.
  await app.waitFor(
    () =>
      probe()?.gitNote ===
      "Choose an assistant in AI settings to generate commit messages.",
    { what: "the front end's answer", timeoutMs: 60000 },
  );
  assert.equal(probe().gitMessage, "");
});

// Picks an entry of a control's menu by keys, the menu opened by a right
// click at the control's place of the moment.
const chooseFromMenu = (name, controlWhat, keys, opened, what) =>
  chooseFromIslandMenu(app, probe, {
    openMenu: async () => {
      const [x, y] = await settledControl(name, controlWhat);
      xdo("mousemove", String(x), String(y), "click", "3");
    },
    choose: async () => xdo("key", ...keys),
    opened,
    what,
  });

test("a change's diff opens from its row's menu in a preview window", async () => {
  writeFileSync(join(repo, "tracked.txt"), "edited again\n");
  await control("git-row-w:tracked.txt", "the changed file");
  const title = "tracked.txt · Working Changes";
  // The island's menu: its first entry, "Open Changes".
  const found = await chooseFromMenu(
    "git-row-w:tracked.txt",
    "the changed file",
    ["Down", "Return"],
    () => {
      try {
        return xdo("search", "--name", title);
      } catch {
        return undefined; // not there yet
      }
    },
    "the preview window",
  );
  assert.ok(found.length > 0);
  // The island stayed open while its menu showed.
  assert.equal(probe()?.open, true);
  // Out of the way of the island (no window manager here to close it).
  for (const id of found.split("\n")) xdo("windowunmap", id);
});

test("a branch made from a history entry's menu, its name typed after the menu", async () => {
  await click("git-history-toggle");
  const head = git("rev-parse", "HEAD");
  // main's entry, "Open Changes", then "New Branch…".
  await chooseFromMenu(
    `git-history-${head}`,
    "the newest commit",
    ["Down", "Down", "Down", "Return"],
    () => probe()?.controls?.["git-prompt-input"],
    "the new branch's question",
  );
  // The card slides in: type until the field holds the name. Under load
  // keys can land before the field holds the focus, or some go missing:
  // once the field's text has stopped changing and is not the name, it is
  // cleared and the name typed again.
  const name = "  e2e/topic ";
  let last;
  await app.waitFor(
    async () => {
      const text = probe()?.gitPromptText;
      if (text === name) return true;
      if (text !== last) {
        last = text;
        return false; // still changing, or the first look
      }
      await click("git-prompt-input");
      if (text) xdo("key", "ctrl+a", "BackSpace");
      xdo("type", "--delay", "20", name);
      last = undefined;
      return false;
    },
    {
      what: "the branch name in the question's field",
      timeoutMs: 30000,
      stepMs: 500,
    },
  );
  await click("git-prompt-toggle"); // stay on main
  await click("git-prompt-confirm");
  await app
    .waitFor(() => probe()?.gitNote === "Created branch e2e/topic", {
      what: "the note of the new branch",
    })
    .catch((error) => {
      throw new Error(`${error.message}; the board says "${probe()?.gitNote}"`);
    });
  assert.equal(git("rev-parse", "e2e/topic"), head);
  assert.equal(git("branch", "--show-current"), "main");
});

test("the branch's Checkout in a history entry's menu switches to it", async () => {
  const head = git("rev-parse", "HEAD");
  // A switch needs a clean tree: the earlier tests' changes wait in a stash.
  git("stash", "push", "-u", "-q");
  // The entry's branches come first: main (current), then e2e/topic, whose
  // submenu holds "Checkout".
  await chooseFromMenu(
    `git-history-${head}`,
    "the newest commit",
    ["Down", "Down", "Right", "Return"],
    () => git("branch", "--show-current") === "e2e/topic",
    "the switch to e2e/topic",
  ).catch((error) => {
    throw new Error(`${error.message}; the board says "${probe()?.gitNote}"`);
  });
  await app.waitFor(() => probe()?.gitNote === "Switched to branch e2e/topic", {
    what: "the note of the switch",
  });
  // The program goes on (it used to abort here): the board still refreshes.
  writeFileSync(join(repo, "after switch.txt"), "x\n");
  await control("git-row-w:after switch.txt", "a file made after the switch");
  rmSync(join(repo, "after switch.txt"));
  git("switch", "-q", "main");
  git("stash", "pop", "-q");
});

test('with Claude Code chosen, "Generate" fills the message from the real claude program', async () => {
  // The fake model's answer comes fenced and with a trailer, as assistants
  // write them; the board gets it cleaned.
  const fake = await startFakeMessages({
    text: "```\nfeat: add the assistant's file\n\nCo-Authored-By: Claude <noreply@example.com>\n```",
  });
  try {
    // The workspace's assistant is stored in its database; the program reads
    // it at start, so it is set while the program is down, on the row the
    // front end has saved by then.
    // Python's own sqlite3 module: the system's python3 is there for the
    // tests already, a sqlite3 program may not be.
    const sql = (query) =>
      execFileSync(
        "/usr/bin/python3",
        [
          "-c",
          "import pathlib, sqlite3, sys\n" +
            // Read-write, never creating a database the program has not.
            "uri = pathlib.Path(sys.argv[1]).as_uri() + '?mode=rw'\n" +
            "db = sqlite3.connect(uri, uri=True, timeout=0.2)\n" +
            "rows = db.execute(sys.argv[2]).fetchall()\n" +
            "db.commit()\n" +
            "print(db.total_changes if not rows else rows[0][0])",
          database,
          query,
        ],
        { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] },
      ).trim();
    await app.waitFor(
      () => {
        try {
          return sql("SELECT count(*) FROM app_state") === "1";
        } catch {
          return false; // the database is busy
        }
      },
      { what: "the workspace to be saved" },
    );
    await app.stop();
    app = undefined;
    const chosen = sql(
      `UPDATE app_state SET agent = '{"kind":"cli","id":"claude"}' WHERE id = 1`,
    );
    assert.equal(chosen, "1");

    writeFileSync(join(repo, "assistant.txt"), "written for the assistant\n");
    git("add", "assistant.txt");
    await startAndOpenGitTab(
      {
        PATH: `${claudeFolder}:${process.env.PATH}`,
        CLAUDE_CONFIG_DIR: join(home, ".claude-config"),
        ANTHROPIC_BASE_URL: fake.url,
        // The fake model service is on this machine: listed for agents, as a
        // person lists a model service of their own (the sandbox's network
        // gate reaches no other local address).
        ZARP_AGENT_LOCAL_SERVICES: fake.url.replace("http://", ""),
        ANTHROPIC_API_KEY: "e2e-fake-key",
        DISABLE_TELEMETRY: "1",
        CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: "1",
      },
      { firstStart: false },
    );
    await control("git-row-i:assistant.txt", "the staged file");
    await click("git-generate-message");
    // The message, or the board's note saying why the run failed.
    const filled = await app.waitFor(
      () => (probe()?.gitMessage || probe()?.gitNote) && probe(),
      { what: "the generated message", timeoutMs: 90000 },
    );
    assert.equal(
      filled.gitMessage,
      "feat: add the assistant's file",
      filled.gitNote,
    );
    // The staged diff reached the model through the program and claude.
    assert.ok(
      fake.sentTexts().some((t) => t.includes("+written for the assistant")),
      JSON.stringify(fake.requests.map((r) => r.path)),
    );
  } finally {
    await fake.stop();
  }
});
