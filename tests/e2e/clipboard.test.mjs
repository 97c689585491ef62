// The clipboard history in the real program on a real X server: the front
// end's switch (the commands its clipboard service calls) turns recording on
// for the account's scope folder; a copy made by another X client lands in
// "history.json"; Ctrl+Super+V (X events from xdotool) shows and hides the
// shelf; the clear removes the history's files; switched off, copies are
// not recorded.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import {
  existsSync,
  readFileSync,
  readdirSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { callOk, closeFirstRunGuide, startApp, waitFor } from "./harness.mjs";

const peer = resolve(
  process.env.ZARP_CLIPBOARD_PEER ??
    join(import.meta.dirname, "../../build/ZarpIsland/tests/clipboard_peer"),
);
const xdotool = (...args) =>
  execFileSync("xdotool", args, { encoding: "utf8" }).trim();
const shelfShown = () => shown("Zarp Clipboard");
let app;
const owners = [];

// Another X client owns the clipboard with this text until the next copy.
async function copy(text, file) {
  const path = join(app.state, file);
  execFileSync("sh", ["-c", 'printf %s "$1" > "$2"', "sh", text, path]);
  await own(`text/plain=${path}`);
}

// No session bus for the peer: without an address Qt would autolaunch one,
// a daemon that outlives the suite.
const peerEnv = () => ({
  ...process.env,
  DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent",
  NO_AT_BRIDGE: "1",
});

async function own(...pairs) {
  const child = spawn(peer, ["own", ...pairs], {
    stdio: ["ignore", "pipe", "inherit"],
    env: peerEnv(),
  });
  owners.push(child);
  await new Promise((done) => child.stdout.once("data", done));
}

// The whole screen, when ZARP_SCREENSHOT_DIR asks for pictures.
function shot(name) {
  const folder = process.env.ZARP_SCREENSHOT_DIR;
  if (folder)
    execFileSync("import", ["-window", "root", join(folder, `${name}-en.png`)]);
}

// The window's position and size, as xdotool reports them.
function geometry(id) {
  const out = xdotool("getwindowgeometry", "--shell", id);
  const value = (key) => Number(out.match(new RegExp(`${key}=(\\d+)`))[1]);
  return {
    x: value("X"),
    y: value("Y"),
    w: value("WIDTH"),
    h: value("HEIGHT"),
  };
}
const windowNamed = (name) =>
  xdotool("search", "--onlyvisible", "--name", `^${name}$`).split("\n")[0];
const shown = (name) => {
  try {
    return windowNamed(name).length > 0;
  } catch {
    return false; // xdotool answers 1 when nothing matches
  }
};

function scopeFolder(scope) {
  const base = join(app.home, ".local/share");
  for (const id of readdirSync(base)) {
    const folder = join(base, id, "clipboard", scope);
    if (existsSync(folder)) return folder;
  }
  return null;
}

before(async () => {
  app = await startApp({ env: { LANGUAGE: "en" } });
  await closeFirstRunGuide(app);
});

after(async () => {
  for (const child of owners) child.kill();
  await app?.stop();
});

test("the switch records copies, the hot key shows the shelf, the clear removes the files", async (t) => {
  if (!existsSync(peer)) return t.skip(`needs ${peer} (ZarpIsland's tests)`);
  const status = await callOk(app, "clipboard_configure", {
    config: { enabled: true, allowed: true },
  });
  assert.equal(status.recording, true);
  const folder = scopeFolder(status.scope);
  assert.ok(folder, "the scope folder exists");
  assert.equal(statSync(folder).mode & 0o777, 0o700);
  assert.equal(
    readFileSync(join(folder, "clipboard-preferences.json"), "utf8"),
    '{"allowed":true}',
  );

  await copy("copied in another program", "one.txt");
  const history = join(folder, "history.json");
  await waitFor(
    () =>
      existsSync(history) &&
      readFileSync(history, "utf8").includes("copied in another program"),
    {
      what: "the copy in history.json",
    },
  );
  assert.equal(statSync(history).mode & 0o777, 0o600);

  xdotool("key", "ctrl+super+v");
  await waitFor(shelfShown, { what: "the shelf shown" });
  xdotool("key", "ctrl+super+v");
  await waitFor(() => !shelfShown(), { what: "the shelf hidden" });

  // The clear names the core's own folder, whatever the caller passes.
  assert.equal(await callOk(app, "clipboard_clear", { dir: "/" }), null);
  await waitFor(
    () => !existsSync(history) && !existsSync(join(folder, "items")),
    { what: "the files removed" },
  );
  assert.ok(
    existsSync(join(folder, "clipboard-preferences.json")),
    "the permission stays",
  );

  // Off: nothing more is recorded.
  const off = await callOk(app, "clipboard_configure", {
    config: { enabled: false },
  });
  assert.equal(off.recording, false);
  await copy("copied while off", "two.txt");
  await new Promise((done) => setTimeout(done, 2000));
  assert.ok(
    !existsSync(history) ||
      !readFileSync(history, "utf8").includes("copied while off"),
  );
});

test("the shelf searches, pastes into another program, renames, pins, previews a picture and copies its text", async (t) => {
  if (!existsSync(peer)) return t.skip(`needs ${peer} (ZarpIsland's tests)`);
  const status = await callOk(app, "clipboard_configure", {
    config: { enabled: true, allowed: true },
  });
  const folder = scopeFolder(status.scope);
  const history = join(folder, "history.json");
  const read = (file) => (existsSync(file) ? readFileSync(file, "utf8") : "");

  // A picture with two words on it, copied as PNG by another program.
  const png = join(app.state, "words.png");
  execFileSync("convert", [
    "-size",
    "520x220",
    "xc:white",
    "-fill",
    "black",
    "-font",
    "DejaVu-Sans",
    "-pointsize",
    "48",
    "-draw",
    "text 30,80 'Hello'",
    "-draw",
    "text 30,180 'World'",
    png,
  ]);
  await own(`image/png=${png}`);
  await waitFor(() => read(history).includes('"kind":"image"'), {
    what: "the picture in history.json",
  });
  await copy("alpha paste target", "alpha.txt");
  await waitFor(() => read(history).includes("alpha paste target"), {
    what: "the text in history.json",
  });

  // A text field in another program, in front.
  const field = spawn(peer, ["field"], {
    stdio: ["ignore", "pipe", "inherit"],
    env: peerEnv(),
  });
  owners.push(field);
  let typed = "";
  field.stdout.on("data", (chunk) => (typed += chunk));
  await waitFor(() => typed.includes("ready "), { what: "the field" });
  const fieldWindow = typed.match(/ready (\d+)/)[1];
  xdotool("windowfocus", "--sync", fieldWindow);

  // Ctrl+Super+V, then typing searches; Return pastes the match into the field.
  xdotool("key", "ctrl+super+v");
  await waitFor(shelfShown, { what: "the shelf shown" });
  // Without a window manager the keyboard is handed over by hand.
  xdotool("windowfocus", "--sync", windowNamed("Zarp Clipboard"));
  xdotool("type", "--delay", "40", "alpha");
  await new Promise((done) => setTimeout(done, 300));
  shot("clipboard-e2e-search");
  // No window manager gives the keyboard back to the field when the shelf
  // hides, and the shelf's paste keys come 150 ms after it hid: sooner than
  // this test could see it hide on a busy machine. With the pointer over the
  // field, the keyboard falls back to the field the moment the shelf goes.
  xdotool("mousemove", "--window", fieldWindow, "20", "20");
  xdotool("key", "Return");
  await waitFor(() => !shelfShown(), {
    what: "the shelf hidden for the paste",
  });
  xdotool("windowfocus", fieldWindow);
  await waitFor(() => typed.includes("alpha paste target"), {
    what: "the paste in the other program's field",
  });

  // Rename the newest card (Ctrl+R, a name, Return).
  xdotool("key", "ctrl+super+v");
  await waitFor(shelfShown, { what: "the shelf shown again" });
  xdotool("windowfocus", "--sync", windowNamed("Zarp Clipboard"));
  xdotool("key", "ctrl+r");
  await new Promise((done) => setTimeout(done, 300));
  xdotool("type", "--delay", "40", "Greeting");
  xdotool("key", "Return");
  await waitFor(() => read(history).includes('"title":"Greeting"'), {
    what: "the new title in history.json",
  });

  // Pin it: the card's menu (a right click), Pin to, New Pinboard…, a name.
  const shelf = geometry(windowNamed("Zarp Clipboard"));
  xdotool(
    "mousemove",
    String(shelf.x + 26 + 60),
    String(shelf.y + 60 + 8 + 90),
    "click",
    "3",
  );
  await new Promise((done) => setTimeout(done, 500));
  for (let i = 0; i < 7; ++i) xdotool("key", "Down");
  xdotool("key", "Right");
  await new Promise((done) => setTimeout(done, 300));
  xdotool("key", "Return");
  await new Promise((done) => setTimeout(done, 300));
  xdotool("type", "--delay", "40", "Work");
  xdotool("key", "Return");
  const pinboards = join(folder, "pinboards.json");
  await waitFor(
    () =>
      read(pinboards).includes('"name":"Work"') &&
      read(history).includes('"pins":['),
    {
      what: "the pinboard and the pin on disk",
    },
  );

  // Back to the whole history; the picture is the second card: Space previews it.
  xdotool("key", "ctrl+Left");
  xdotool("key", "Right");
  xdotool("key", "space");
  await waitFor(() => shown("Zarp Clipboard Preview"), { what: "the preview" });
  await new Promise((done) => setTimeout(done, 500));
  // The recognise button: right of the title, left of Open and Copy.
  const bubble = geometry(windowNamed("Zarp Clipboard Preview"));
  xdotool(
    "mousemove",
    String(bubble.x + bubble.w - 86),
    String(bubble.y + 18),
    "click",
    "1",
  );
  await waitFor(() => /"preview":"Hello\\nWorld"/.test(read(history)), {
    what: "the recognised text recorded as a copy",
    timeoutMs: 30000,
  });
  await new Promise((done) => setTimeout(done, 300));
  shot("clipboard-e2e-recognized");
  xdotool("key", "Escape");
  xdotool("key", "Escape");
  await waitFor(() => !shelfShown(), { what: "the shelf closed" });
  field.kill();

  // The clear keeps what is pinned (the renamed text) and drops the rest.
  assert.equal(await callOk(app, "clipboard_clear", {}), null);
  await waitFor(() => !read(history).includes('"kind":"image"'), {
    what: "the picture cleared",
  });
  assert.ok(read(history).includes('"title":"Greeting"'));
  await callOk(app, "clipboard_configure", { config: { enabled: false } });
});

test("a file copied in a file manager pastes from the shelf as that file into a program that asks for a file list", async (t) => {
  if (!existsSync(peer)) return t.skip(`needs ${peer} (ZarpIsland's tests)`);
  const status = await callOk(app, "clipboard_configure", {
    config: { enabled: true, allowed: true },
  });
  const history = join(scopeFolder(status.scope), "history.json");
  const read = () => (existsSync(history) ? readFileSync(history, "utf8") : "");
  // What a file manager (Nautilus, Nemo, Thunar) offers for a copied file.
  const file = join(app.state, "quarterly report.txt");
  writeFileSync(file, "numbers");
  const url = pathToFileURL(file).href;
  const forms = {
    "x-special/gnome-copied-files": `copy\n${url}`,
    "text/uri-list": `${url}\r\n`,
    "text/plain": file,
  };
  const pairs = Object.entries(forms).map(([type, bytes], i) => {
    const path = join(app.state, `files-form-${i}`);
    writeFileSync(path, bytes);
    return `${type}=${path}`;
  });
  await own(...pairs);
  await waitFor(
    () =>
      read().includes("quarterly report.txt") &&
      read().includes('"kind":"file"'),
    { what: "the file list in history.json" },
  );

  // A program that pastes files (it asks the clipboard for text/uri-list).
  const target = spawn(peer, ["files"], {
    stdio: ["ignore", "pipe", "inherit"],
    env: peerEnv(),
  });
  owners.push(target);
  let printed = "";
  target.stdout.on("data", (chunk) => (printed += chunk));
  await waitFor(() => printed.includes("ready "), { what: "the file target" });
  const targetWindow = printed.match(/ready (\d+)/)[1];
  xdotool("windowfocus", "--sync", targetWindow);
  xdotool("key", "ctrl+super+v");
  await waitFor(shelfShown, { what: "the shelf shown" });
  xdotool("windowfocus", "--sync", windowNamed("Zarp Clipboard"));
  // The keyboard falls back to the window under the pointer when the
  // shelf goes (no window manager here).
  xdotool("mousemove", "--window", targetWindow, "20", "20");
  xdotool("key", "Return"); // the newest card: the file
  await waitFor(() => !shelfShown(), {
    what: "the shelf hidden for the paste",
  });
  xdotool("windowfocus", targetWindow);
  await waitFor(() => printed.includes(`pasted uris=${url}`), {
    what: `the file's URL pasted (got ${JSON.stringify(printed)})`,
  });
  await callOk(app, "clipboard_configure", { config: { enabled: false } });
});

test("a new text item left open, another card clicked and deleted: that card goes and the program runs on", async (t) => {
  if (!existsSync(peer)) return t.skip(`needs ${peer} (ZarpIsland's tests)`);
  const status = await callOk(app, "clipboard_configure", {
    config: { enabled: true, allowed: true },
  });
  const history = join(scopeFolder(status.scope), "history.json");
  const read = () => (existsSync(history) ? readFileSync(history, "utf8") : "");
  for (const [text, file] of [
    ["first to keep", "keep-one.txt"],
    ["second to delete", "delete-me.txt"],
    ["third to keep", "keep-two.txt"],
  ]) {
    await copy(text, file);
    await waitFor(() => read().includes(text), { what: `"${text}" recorded` });
  }
  xdotool("key", "ctrl+super+v");
  await waitFor(shelfShown, { what: "the shelf shown" });
  const shelf = windowNamed("Zarp Clipboard");
  xdotool("windowfocus", "--sync", shelf);
  await new Promise((done) => setTimeout(done, 400)); // slid in
  // Ctrl+N: a new, empty text item at the front with its editor open.
  xdotool("key", "ctrl+n");
  await new Promise((done) => setTimeout(done, 600));
  // Cards from the left: the new item, "third", "second", "first". Each is
  // a square of the shelf's height less 92, 24 apart, 26 from the left,
  // 8 below the 60-pixel header.
  const { x, y, h } = geometry(shelf);
  const side = h - 92;
  const centre = (index) => ({
    x: x + 26 + index * (side + 24) + Math.round(side / 2),
    y: y + 60 + 8 + Math.round(side / 2),
  });
  const second = centre(2);
  xdotool("mousemove", String(second.x), String(second.y), "click", "1");
  await new Promise((done) => setTimeout(done, 400));
  xdotool("windowfocus", "--sync", shelf);
  xdotool("key", "BackSpace");
  await waitFor(() => !read().includes("second to delete"), {
    what: "the clicked card deleted from history.json",
  });
  assert.ok(
    read().includes("first to keep") && read().includes("third to keep"),
  );
  // Still running: the shelf is up and the core answers its commands.
  assert.ok(existsSync(`/proc/${app.pid}`), "the program runs");
  assert.ok(shelfShown(), "the shelf still up");
  assert.equal(
    (await callOk(app, "clipboard_configure", { config: { enabled: false } }))
      .recording,
    false,
  );
  await waitFor(() => !shelfShown(), {
    what: "the shelf gone with the history",
  });
});

test("a screenshot from the capture keys lands in the history once", async (t) => {
  if (!existsSync(peer)) return t.skip(`needs ${peer} (ZarpIsland's tests)`);
  const status = await callOk(app, "clipboard_configure", {
    config: { enabled: true, allowed: true },
  });
  const history = join(scopeFolder(status.scope), "history.json");
  const read = () => (existsSync(history) ? readFileSync(history, "utf8") : "");
  const shots = () => (read().match(/"app":"Screenshot"/g) ?? []).length;
  const before = shots();
  // The whole screen under the pointer (the capture's own global key).
  xdotool("key", "super+shift+alt+3");
  await waitFor(() => shots() === before + 1, {
    what: "the screenshot in history.json",
  });
  // Its copy onto the clipboard is our own write: not recorded again.
  await new Promise((done) => setTimeout(done, 2500));
  assert.equal(shots(), before + 1);
  await callOk(app, "clipboard_configure", { config: { enabled: false } });
});

test("the record key records through the capture module, which the island opens only then; the shelf opens the movie in its video window", async (t) => {
  if (!existsSync(peer)) return t.skip(`needs ${peer} (ZarpIsland's tests)`);
  const status = await callOk(app, "clipboard_configure", {
    config: { enabled: true, allowed: true },
  });
  const history = join(scopeFolder(status.scope), "history.json");
  const read = () => (existsSync(history) ? readFileSync(history, "utf8") : "");
  const maps = () => readFileSync(`/proc/${app.pid}/maps`, "utf8");
  assert.ok(maps().includes("libZarpIsland.so"), "the island is open");
  assert.ok(!maps().includes("libZarpIslandCapture.so"), "no recorder yet");
  assert.ok(!maps().includes("libavcodec.so"), "no codec library yet");
  // The record key, then an area dragged on the frozen screen: the bar.
  xdotool("key", "super+shift+alt+5");
  await new Promise((done) => setTimeout(done, 1500));
  xdotool("mousemove", "300", "300", "mousedown", "1");
  xdotool("mousemove", "500", "450");
  xdotool("mousemove", "700", "600", "mouseup", "1");
  await waitFor(() => maps().includes("libZarpIslandCapture.so"), {
    what: "the capture module opened",
  });
  await new Promise((done) => setTimeout(done, 1000)); // the bar is up
  shot("capture-recording-bar-program");
  // Return on the bar records a movie; the record key stops it once the
  // take is being written (its thread opens the grab and the file after the
  // key, later on a loaded machine).
  const takes = () => {
    const base = join(app.home, ".local/share");
    return readdirSync(base).flatMap((id) => {
      const folder = join(base, id, "recordings");
      return existsSync(folder) ? readdirSync(folder).filter((name) => name.endsWith(".mov")) : [];
    });
  };
  const takesBefore = takes().length;
  xdotool("key", "Return");
  await waitFor(() => takes().length > takesBefore, { what: "the take written", timeoutMs: 30000 });
  await new Promise((done) => setTimeout(done, 1500));
  xdotool("key", "super+shift+alt+5");
  await waitFor(() => /\.mov/.test(read()), {
    what: "the recording in history.json",
    timeoutMs: 30000,
  });
  // The shelf opens the movie's entry (Ctrl+O) in the module's video window.
  const videoWindow = () => shown("[^/]*\\.mov");
  xdotool("key", "ctrl+super+v");
  await waitFor(shelfShown, { what: "the shelf shown" });
  xdotool("key", "ctrl+o");
  await waitFor(videoWindow, { what: "the video window shown" });
  // The shelf made way (it slides out in 0.2 s).
  await waitFor(() => !shelfShown(), { what: "the shelf made way" });
  await new Promise((done) => setTimeout(done, 1000)); // the first pictures play
  shot("capture-video-window-program");
  xdotool("windowclose", windowNamed("[^/]*\\.mov"));
  await waitFor(() => !videoWindow(), { what: "the video window closed" });
  await callOk(app, "clipboard_configure", { config: { enabled: false } });
});
