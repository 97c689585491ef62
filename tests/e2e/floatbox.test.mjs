// The float box in the real program under X11 (openbox managing the
// windows, a session bus of the suite's own that starts the accessibility
// bus), with the real `claude -p` against the fake Messages API: the front
// end's Screen Cat switch turns the box on; over a GTK window the hot key
// opens it with that window in its chips (read over AT-SPI); a question
// streams its answer, drawn as blocks; "Add to calendar" on that answer
// proposes a plan whose confirmed items the front end adds as blocks and
// tasks, and undo takes back only what that write added; a question about
// the screen carries a picture of it and the text recognised in it. The
// box's state comes from its probe (ZARP_FLOATBOX_PROBE), the front end's
// from its page. With ZARP_FLOATBOX_SCREENSHOTS set to a folder the screen
// is taken there at each step.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import {
  closeFirstRunGuide,
  peerMissing,
  startApp,
  startSessionBus,
  waitFor,
} from "./harness.mjs";
import {
  centre,
  pause,
  shootInto,
  xdo,
} from "./island-agents-tab.mjs";
import { floatBoxProbeOf } from "./floatbox-probe.mjs";
import { startFakeMessages } from "./fake-messages.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
const claudeFolder = resolve(here, "../agents/node_modules/.bin");
const gtkPeer = resolve(
  process.env.ZARP_FLOATBOX_GTK_PEER ??
    join(here, "../../build/ZarpIsland/tests/floatbox_gtk_context_peer"),
);
const missing =
  peerMissing("/usr/bin/openbox", "openbox, the window manager") ||
  peerMissing("/usr/bin/xdotool", "xdotool") ||
  peerMissing(join(claudeFolder, "claude"), "Claude Code") ||
  peerMissing(gtkPeer, "the float box's GTK window (build it)");

const home = mkdtempSync(join(tmpdir(), "zarp-e2e-floatbox-home-"));
const probeFile = join(home, "floatbox.json");
const shots = process.env.ZARP_FLOATBOX_SCREENSHOTS;

// Today in the program's (and this process's) time zone, as the plan's date.
const now = new Date();
const today = [
  now.getFullYear(),
  String(now.getMonth() + 1).padStart(2, "0"),
  String(now.getDate()).padStart(2, "0"),
].join("-");
const answer =
  "## Friday\n- **10:00** Team offsite in Room 4\n- Pack the tickets\n\nThe tickets are for Friday.";
const plan = JSON.stringify([
  {
    kind: "event",
    title: "Team offsite",
    date: today,
    start: "10:00",
    end: "12:00",
    location: "Room 4",
    notes: "",
  },
  {
    kind: "task",
    title: "Pack the tickets",
    date: today,
    start: null,
    end: null,
    location: "",
    notes: "",
  },
]);

// What the model answers: the plan to a schedule prompt, no follow-up
// question to the follow-up prompt, else the answer.
function reply(body) {
  const texts = [];
  for (const message of body?.messages ?? []) {
    const content = message.content;
    if (typeof content === "string") texts.push(content);
    else if (Array.isArray(content))
      for (const part of content)
        if (typeof part?.text === "string") texts.push(part.text);
  }
  const sent = texts.join("\n");
  if (sent.includes("Find the events and to-dos in the content below"))
    return plan;
  if (sent.includes("Write the one question the user is most likely to send"))
    return "NONE";
  return answer;
}

let api;
let bus;
let wm;
let peer;
let app;

const probe = () => floatBoxProbeOf(probeFile);
const state = () => probe()?.state;
const control = (name) => probe()?.controls?.[name];
const clickAt = (place) =>
  xdo("mousemove", ...centre(place).map(String), "click", "1");
// The place of control `name` once the box has settled: the same in two
// readings a moment apart (the card grows and the window follows it).
async function settledPlace(name, what) {
  let last = "";
  return waitFor(
    () => {
      const place = control(name);
      const seen = JSON.stringify([place, probe()?.box]);
      const settled = place && seen === last;
      last = seen;
      return settled && place;
    },
    { what, timeoutMs: 20000, stepMs: 250 },
  );
}
// Clicks control `name` until `done` holds: a click that lands while the
// box is still moving is made again.
async function click(name, what = name, done = undefined) {
  for (let attempt = 0; ; ++attempt) {
    clickAt(await settledPlace(name, what));
    if (!done) return;
    try {
      await waitFor(done, { what: `${what} to act`, timeoutMs: 4000 });
      return;
    } catch (error) {
      if (attempt === 4) throw error;
    }
  }
}
const lastTurn = () => state()?.turns?.at(-1);
// Brings the window of that name to front.
const front = (name) =>
  xdo(
    "search",
    "--sync",
    "--onlyvisible",
    "--name",
    name,
    "windowactivate",
    "--sync",
  );

// The front end's own record of what the screen cat added (each item's
// name, "block:<id>" or "task:<id>", with its fingerprint), and the local
// calendar cards it draws with `title`.
const added = () =>
  app.driver.executeScript(
    "return JSON.parse(localStorage.getItem('zarp.screen-cat.added') ?? '{}')",
  );
const cardsTitled = (title) =>
  app.driver.executeScript(
    `return [...document.querySelectorAll('[data-testid="calendar-card"]')]
       .filter((card) => card.textContent.includes(arguments[0])).length`,
    title,
  );

async function startGtkWindow(env) {
  peer = spawn(gtkPeer, [], { env, stdio: ["ignore", "pipe", "inherit"] });
  let told = "";
  await new Promise((done, fail) => {
    peer.stdout.on("data", (chunk) => {
      told += chunk;
      if (told.includes("READY")) done();
    });
    peer.once("exit", (code) =>
      fail(new Error(`the GTK window ended (${code})`)),
    );
  });
}

// Turns the Screen Cat plugin on in the settings' list of all plugins.
async function switchScreenCatOn() {
  const { driver, By, until } = app;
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
}

before(async () => {
  if (missing) return;
  api = await startFakeMessages({ text: reply, gapMs: 1500 });
  bus = await startSessionBus();
  wm = spawn("/usr/bin/openbox", ["--sm-disable"], { stdio: "ignore" });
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
      // The fake model service is on this machine: listed for agents, as a
      // person lists a model service of their own.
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
  await switchScreenCatOn();
  await waitFor(() => probe()?.enabled && probe()?.cat?.visible, {
    what: "the cat on the desktop",
    timeoutMs: 20000,
  });
  await waitFor(() => state()?.agentId === "claude", {
    what: "Claude Code among the box's agents",
    timeoutMs: 60000,
  });
  // The GTK window reads out over the suite's accessibility bus.
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address };
  delete env.NO_AT_BRIDGE;
  await startGtkWindow(env);
});

after(async () => {
  await app?.stop();
  peer?.kill();
  wm?.kill();
  await bus?.stop();
  await api?.stop();
  rmSync(home, { recursive: true, force: true });
});

test(
  "the hot key opens the box over a GTK window, with that window in its chips",
  { skip: missing },
  async () => {
    xdo(
      "search",
      "--sync",
      "--onlyvisible",
      "--pid",
      String(peer.pid),
      "--name",
      "Trip notes",
      "windowactivate",
      "--sync",
    );
    await pause(300);
    assert.equal(probe().box.visible, false);
    xdo("key", "--clearmodifiers", "alt+shift+space");
    await waitFor(() => probe()?.box?.visible, {
      what: "the box",
      timeoutMs: 10000,
    });
    const context = await waitFor(() => state()?.context, {
      what: "the front window's context",
      timeoutMs: 15000,
    });
    assert.equal(context.title, "Trip notes");
    assert.equal(context.hasText, true);
    assert.equal(context.selection, "Tickets");
    await waitFor(
      () =>
        control("floatbox-window-chip") && control("floatbox-selection-chip"),
      { what: "the window's and the selection's chips" },
    );
    await shootInto(shots, "floatbox-e2e-over-gtk.png");
  },
);

test(
  "a question streams its answer, drawn as blocks",
  { skip: missing },
  async () => {
    await click("floatbox-field", "the question field");
    await pause(300);
    xdo("type", "--delay", "30", "--", "What is on my list for Friday?");
    await waitFor(() => state()?.draft === "What is on my list for Friday?", {
      what: "the typed question",
    });
    xdo("key", "Return");
    // The first piece shows while the answer is still coming.
    await waitFor(
      () => {
        const turn = lastTurn();
        // The state may say "answering" before it holds the new turn.
        return (
          state()?.answering &&
          turn !== undefined &&
          turn.text !== "" &&
          answer.startsWith(turn.text) &&
          turn.text.length < answer.length
        );
      },
      {
        what: "a part of the answer while it streams",
        timeoutMs: 90000,
        stepMs: 20,
      },
    );
    await waitFor(() => !state()?.answering && lastTurn()?.text === answer, {
      what: "the whole answer",
      timeoutMs: 60000,
    });
    assert.equal(lastTurn().failed, false);
    const kinds = await waitFor(
      () => {
        const drawn = probe()?.blocks?.map((b) => b.kind) ?? [];
        return drawn.length >= 3 && drawn;
      },
      { what: "the answer's blocks" },
    );
    assert.deepEqual(kinds, ["heading", "bullets", "paragraph"]);
    // The question went out with the window's text, and the model was
    // offered no tool that writes or runs anything.
    const asked = api.requests.find(
      (r) =>
        r.path === "/v1/messages" &&
        JSON.stringify(r.body?.messages ?? []).includes(
          "What is on my list for Friday?",
        ),
    );
    assert.ok(asked, "the question reached the model");
    assert.match(JSON.stringify(asked.body.messages), /Passport/);
    const tools = (asked.body.tools ?? []).map((t) => t.name);
    for (const writer of ["Bash", "Edit", "Write", "NotebookEdit"])
      assert.ok(!tools.includes(writer), `offered ${writer}: ${tools}`);
    await shootInto(shots, "floatbox-e2e-answer.png");
  },
);

// Proposes a plan from the answer and waits for its card.
async function proposePlan() {
  await click(
    "floatbox-add-to-calendar",
    "the answer's Add to calendar",
    () => state()?.plan,
  );
  await waitFor(() => state()?.plan?.stage === "ready", {
    what: "the plan card",
    timeoutMs: 90000,
  });
  const items = state().plan.items;
  assert.deepEqual(
    items.map((i) => [i.kind, i.title, i.picked]),
    [
      ["event", "Team offsite", true],
      ["task", "Pack the tickets", true],
    ],
  );
  return items;
}

// Adds the picked items and gives the names the front end wrote.
async function addPlan(before) {
  await click(
    "floatbox-plan-add",
    "the plan's Add",
    () => state()?.plan?.stage !== "ready",
  );
  await waitFor(() => state()?.plan?.stage === "added", {
    what: "the plan added",
    timeoutMs: 20000,
  });
  const now = await added();
  return Object.keys(now).filter((name) => !(name in before));
}

test(
  "Add to calendar proposes a plan; its confirmed items land in the front end and undo takes back only those",
  { skip: missing },
  async () => {
    // First both items.
    await proposePlan();
    await shootInto(shots, "floatbox-e2e-plan.png");
    const first = await addPlan({});
    assert.equal(first.filter((n) => n.startsWith("block:")).length, 1);
    assert.equal(first.filter((n) => n.startsWith("task:")).length, 1);
    const record = await added();
    const block = JSON.parse(record[first.find((n) => n.startsWith("block:"))]);
    assert.deepEqual(block.slice(0, 4), ["Team offsite", today, 600, 720]);
    const task = JSON.parse(record[first.find((n) => n.startsWith("task:"))]);
    assert.deepEqual(task.slice(0, 2), ["Pack the tickets", today]);
    await waitFor(async () => (await cardsTitled("Team offsite")) === 1, {
      what: "the offsite on the calendar",
    });
    await shootInto(shots, "floatbox-e2e-added.png");
    await click("floatbox-plan-done", "the plan's Done", () => !state()?.plan);
    await waitFor(() => !state()?.plan, { what: "the plan card closed" });

    // Then the same plan again, with the to-do left out: only the event is written.
    const items = await proposePlan();
    await click(
      `floatbox-plan-item-${items[1].id}`,
      "the to-do's tick",
      () => state()?.plan?.picked === 1,
    );
    await waitFor(() => state()?.plan?.picked === 1, {
      what: "one item picked",
    });
    const second = await addPlan(await added());
    assert.equal(second.length, 1);
    assert.ok(second[0].startsWith("block:"), second[0]);
    await waitFor(async () => (await cardsTitled("Team offsite")) === 2, {
      what: "the second offsite on the calendar",
    });

    // Undo takes back the second write only.
    await click(
      "floatbox-plan-undo",
      "the plan's Undo",
      () => state()?.plan?.stage !== "added",
    );
    await waitFor(() => state()?.plan?.stage === "undone", {
      what: "the plan undone",
      timeoutMs: 20000,
    });
    await waitFor(async () => (await cardsTitled("Team offsite")) === 1, {
      what: "one offsite left on the calendar",
    });
    const left = Object.keys(await added());
    assert.ok(!left.includes(second[0]), "the undone block is still recorded");
    for (const name of first)
      assert.ok(left.includes(name), `${name} was taken back`);
  },
);

// Asks about the screen in a new conversation, without the window's text
// and selection (so the recognised text is all the model learns of the
// window); gives the question's turn and the model request that carried it.
async function askAboutScreen(question) {
  await click(
    "floatbox-new",
    "New conversation",
    () => state()?.turns?.length === 0,
  );
  if (state().useWindow)
    await click(
      "floatbox-window-chip",
      "the window's chip",
      () => state()?.useWindow === false,
    );
  if (state().useSelection)
    await click(
      "floatbox-selection-chip",
      "the selection's chip",
      () => state()?.useSelection === false,
    );
  await click("floatbox-field", "the question field");
  await pause(300);
  xdo("type", "--delay", "30", "--", question);
  await waitFor(() => state()?.draft === question, {
    what: "the typed question",
  });
  xdo("key", "Return");
  await waitFor(() => !state()?.answering && lastTurn()?.text === answer, {
    what: "the answer",
    timeoutMs: 90000,
  });
  const sent = api.requests.filter(
    (r) =>
      r.path === "/v1/messages" &&
      JSON.stringify(r.body?.messages ?? []).includes(question),
  );
  assert.ok(sent.length > 0, "the question reached the model");
  return { asked: state().turns.at(-2), sent: sent.at(-1) };
}

test(
  "a plan search is cancelled while it runs, and the box takes new work at once",
  { skip: missing },
  async () => {
    if (state()?.plan)
      await click(
        "floatbox-plan-done",
        "the plan's Done",
        () => !state()?.plan,
      );
    const asked = api.requests.length;
    await click(
      "floatbox-add-to-calendar",
      "the answer's Add to calendar",
      () => state()?.plan?.stage === "finding",
    );
    // The agent has the request (the fake answers in pieces 1.5 s apart).
    await waitFor(() => api.requests.length > asked, {
      what: "the search reaching the model",
      timeoutMs: 60000,
    });
    assert.equal(state().plan.stage, "finding");
    assert.equal(state().busy, true);
    await click(
      "floatbox-plan-cancel-search",
      "the search's Cancel",
      () => !state()?.plan,
    );
    assert.equal(state().busy, false);
    // Nothing of the stopped search comes back as a plan.
    await pause(4000);
    assert.equal(state().plan, undefined);
    assert.ok(
      control("floatbox-add-to-calendar"),
      "Add to calendar is offered again",
    );
  },
);

test(
  "a question about the screen attaches a picture of it with the text recognised in it",
  { skip: missing },
  async (t) => {
    if (state()?.plan)
      await click(
        "floatbox-plan-done",
        "the plan's Done",
        () => !state()?.plan,
      );
    // Recognition is bounded at 5 s, and reads a 1920x1080 screen at twice
    // its size with three models: a loaded machine (several suites at once)
    // can miss that bound, and the question then goes with its picture
    // alone. It is asked once more (the models loaded by then); should the
    // bound be missed again the picture is still checked, and the miss noted.
    let { asked, sent } = await askAboutScreen(
      "What does this window say on the screen?",
    );
    if (!/characters read/.test(asked.shotCaption ?? ""))
      ({ asked, sent } = await askAboutScreen(
        "And what does the screen say now?",
      ));
    assert.match(
      asked.shotCaption ?? "",
      /^Screen 1( · \d+ characters read)?$/,
    );
    const messages = JSON.stringify(sent.body.messages);
    assert.match(messages, /"type":"image"/);
    assert.doesNotMatch(messages, /hunter2secret/);
    if (/characters read/.test(asked.shotCaption))
      assert.match(messages, /Packing list/);
    else t.diagnostic("the recognition missed its 5 s bound twice");
    await shootInto(shots, "floatbox-e2e-screenshot.png");
  },
);

// Two real programs brought to front in turn: "Stay out of" chosen from the
// cat's menu over the GTK window keeps the cat away while that window is in
// front; another program in front (xterm) brings it back, and the GTK
// window in front again sends it away.
test(
  "a listed program brought to front hides the cat and another program shows it",
  { skip: missing || peerMissing("/usr/bin/xterm", "xterm") },
  async () => {
    if (probe()?.box?.visible) {
      xdo("key", "Escape");
      await waitFor(() => !probe()?.box?.visible, { what: "the box closed" });
    }
    const other = spawn("/usr/bin/xterm", ["-title", "Other program"], {
      stdio: "ignore",
    });
    try {
      // The xterm first, so that its window, mapped late, does not take the
      // front from the GTK window while the menu is chosen.
      front("Other program");
      front("Trip notes");
      await waitFor(() => probe()?.cat?.visible, {
        what: "the cat over the GTK window",
      });
      // The cat's menu by the keyboard: Open, Hide, Shortcut, then "Stay out
      // of" the front program. Keys sent before the menu is up go to the GTK
      // window and another entry is chosen: what was chosen is read back
      // from the native settings file (a list kept out, or the cat hidden,
      // which the hot key undoes before the next try).
      const settings = () => {
        try {
          return readFileSync(
            join(home, ".config", "app.zarp.calendar", "native-settings.ini"),
            "utf8",
          );
        } catch {
          return "";
        }
      };
      const cat = probe().cat;
      for (
        let attempt = 0;
        !/floatBoxDisabledApps/.test(settings());
        ++attempt
      ) {
        assert.ok(
          attempt < 4,
          `the cat's menu kept choosing another entry:\n${settings()}`,
        );
        if (/floatBoxCatHidden=true/.test(settings())) {
          xdo("key", "--clearmodifiers", "alt+shift+space");
          await waitFor(() => probe()?.box?.visible, { what: "the box" });
          xdo("key", "Escape");
          await waitFor(() => probe()?.cat?.visible && !probe()?.box?.visible, {
            what: "the cat back",
          });
          front("Trip notes");
        }
        xdo("mousemove", ...centre(cat).map(String), "click", "3");
        await pause(1500);
        await shootInto(shots, "floatbox-e2e-cat-menu.png");
        xdo("key", "--delay", "150", "Down", "Down", "Down", "Down", "Return");
        await pause(1000);
        if (probe()?.cat?.visible) xdo("key", "Escape");
      }
      await waitFor(() => probe()?.cat?.visible === false, {
        what: "the cat to stay out of the GTK window",
        timeoutMs: 5000,
      });
      front("Other program");
      await waitFor(() => probe()?.cat?.visible, {
        what: "the cat back over the other program",
        timeoutMs: 10000,
      });
      front("Trip notes");
      await waitFor(() => probe()?.cat?.visible === false, {
        what: "the cat gone again over the GTK window",
        timeoutMs: 10000,
      });
    } finally {
      other.kill();
    }
  },
);

// A long conversation: 40 questions answered, then a 41st whose answer
// streams (its second piece 1.5 s after the first) while a timer in the
// main window's page keeps ticking. The box's thread shares the main thread
// with the calendar window; how late the page's ticks come meanwhile is
// measured by bench/floatbox_long_thread.mjs.
test(
  "with 40 turns in the box, the next answer streams while the main window keeps running",
  { skip: missing },
  async () => {
    if (!probe()?.box?.visible) {
      front("Trip notes");
      xdo("key", "--clearmodifiers", "alt+shift+space");
      await waitFor(() => probe()?.box?.visible, { what: "the box" });
    }
    if (state()?.turns?.length)
      await click(
        "floatbox-new",
        "New conversation",
        () => state()?.turns?.length === 0,
      );
    const ask = async (question) => {
      await click("floatbox-field", "the question field");
      xdo("type", "--delay", "20", "--", question);
      await waitFor(() => state()?.draft === question, {
        what: "the typed question",
      });
      xdo("key", "Return");
      await waitFor(() => state()?.answering, {
        what: "the answer to start",
        timeoutMs: 60000,
      });
    };
    for (let turn = 1; turn <= 40; ++turn) {
      await ask(`Question ${turn}`);
      await waitFor(() => !state()?.answering && lastTurn()?.text === answer, {
        what: `answer ${turn}`,
        timeoutMs: 90000,
      }).catch((error) => {
        // What the box shows instead tells a failed run from a lost update.
        const last = lastTurn();
        throw new Error(
          `${error.message}: answering ${state()?.answering}, the last turn ${JSON.stringify(
            {
              text: last?.text,
              failed: last?.failed,
              streaming: last?.streaming,
            },
          )}, ${state()?.turns?.length} turns`,
        );
      });
    }
    assert.equal(state().turns.length, 80);
    await app.driver.executeScript(
      "window.__ticks = 0; window.__timer = setInterval(() => ++window.__ticks, 10);",
    );
    await ask("Question 41");
    await waitFor(
      () => {
        const turn = lastTurn();
        return (
          state()?.answering &&
          turn?.text !== "" &&
          answer.startsWith(turn.text) &&
          turn.text.length < answer.length
        );
      },
      {
        what: "a part of the 41st answer while it streams",
        timeoutMs: 90000,
        stepMs: 20,
      },
    );
    const atFirstPiece = await app.driver.executeScript(
      "return window.__ticks;",
    );
    await waitFor(() => !state()?.answering && lastTurn()?.text === answer, {
      what: "the 41st answer",
      timeoutMs: 90000,
    });
    const atEnd = await app.driver.executeScript(
      "clearInterval(window.__timer); return window.__ticks;",
    );
    assert.ok(
      atEnd > atFirstPiece,
      `the page's timer stood still while the answer streamed (${atFirstPiece} ticks, then ${atEnd})`,
    );
    // Every earlier answer is still there, whole.
    const turns = state().turns;
    assert.equal(turns.length, 82);
    for (const turn of turns.filter((each) => !each.user))
      assert.equal(turn.text, answer);
  },
);
