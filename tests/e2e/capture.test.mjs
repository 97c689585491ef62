// Screen capture in the real program on a real X server, with the
// clipboard history switched on (it owns the capture keys): another X
// client's window of four known colours is on screen; Super+Shift+Alt+3
// takes the whole screen, Super+Shift+Alt+4 and a drag with xdotool's
// pointer take part of that window pixel for pixel; each result floats as a
// card and lands in the history as a "Screenshot"; the card's Save writes
// into the Pictures folder of the XDG user dirs, its Annotate opens the
// editor, whose arrow and Ctrl+S give a second PNG there, its pin floats
// the picture; Super+Shift+Alt+5 records an area to a movie with the sound
// of a private PulseAudio daemon.
// With ZARP_SCREENSHOT_DIR the card stack is photographed; ZARP_E2E_LANGUAGE
// (en, zh) picks the program's language.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import {
  callOk,
  closeFirstRunGuide,
  peerMissing,
  startApp,
  waitFor,
} from "./harness.mjs";
import { startPulse } from "./pulse-daemon.mjs";
import {
  pixelsOf,
  quadrantColour as colourOf,
  screenPixel,
  windowsOfPid,
  xdotool,
} from "./x-screen.mjs";
import { switchClipboardHistoryOn } from "./clipboard-plugin.mjs";

const peer = resolve(
  process.env.ZARP_CAPTURE_PEER ??
    join(import.meta.dirname, "../../build/ZarpIsland/tests/capture_peer"),
);
const chinese = process.env.ZARP_E2E_LANGUAGE === "zh";
const language = chinese ? "zh" : "en";
const entryName = chinese ? "截图" : "Screenshot";
const pause = (ms) => new Promise((done) => setTimeout(done, ms));

let app;
let pulse;
let runtime;
let quadrants; // { id, x, y, w, h } of the other client's window
let pictures;
let videos;
let history;
const children = [];

// The program's visible windows with their places and names.
const programWindows = () => windowsOfPid(app.pid);

// The screen's size, as the X server reports it.
function screenSize() {
  const [w, h] = xdotool("getdisplaygeometry").split(" ").map(Number);
  return { w, h };
}

// The result card of slot `slot` (0 the newest, lowest): its window is the
// card of 168 × 120, 40 from the left edge and 100 + 130 a slot above the
// bottom edge, with a margin of 44 around it (capture/overlay_geometry.h).
function cardWindow(slot) {
  const { h } = screenSize();
  const card = { x: 40, y: h - 100 - 130 * slot - 120, w: 168, h: 120 };
  return {
    x: card.x - 44,
    y: card.y - 44,
    w: card.w + 88,
    h: card.h + 88,
    card,
  };
}
const cardsOnScreen = () => {
  const want = cardWindow(0);
  return programWindows().filter(
    (w) => w.w === want.w && w.h === want.h && w.x === want.x,
  );
};
const cardAt = (slot) => {
  const want = cardWindow(slot);
  return cardsOnScreen().find((w) => w.y === want.y);
};
// Our full-screen windows; the selection overlay is one that was not there
// before its key (the main window may be as large as the screen).
const fullScreenWindows = () => {
  const { w, h } = screenSize();
  return programWindows()
    .filter(
      (each) => each.x === 0 && each.y === 0 && each.w === w && each.h === h,
    )
    .map((each) => each.id);
};
const overlayShown = (before) =>
  fullScreenWindows().some((id) => !before.includes(id));

const readHistory = () =>
  existsSync(history) ? JSON.parse(readFileSync(history, "utf8")) : null;
// The history's captures, newest first, as its file lists them.
function screenshots() {
  const text = existsSync(history) ? readFileSync(history, "utf8") : "";
  if (!text.includes(`"app":"${entryName}"`)) return [];
  const found = [];
  const walk = (value) => {
    if (Array.isArray(value)) value.forEach(walk);
    else if (value && typeof value === "object") {
      if (value.app === entryName) found.push(value);
      else Object.values(value).forEach(walk);
    }
  };
  walk(readHistory());
  return found;
}

const quadrantColour = (x, y) => colourOf(quadrants, x, y);

// The first pixel of `image` that differs from the window seen from
// `offset` (the image's top-left corner in the window), as text; '' if none.
function firstDifference(image, offset) {
  for (let y = 0; y < image.h; ++y)
    for (let x = 0; x < image.w; ++x) {
      const got = image.at(x, y);
      const want = quadrantColour(x + offset.x, y + offset.y);
      if (got.some((c, i) => c !== want[i]))
        return `(${x}, ${y}): ${got} instead of ${want}`;
    }
  return "";
}

// The picture of the newest history entry that holds one: its stored PNG.
function newestPicture() {
  const [entry] = screenshots();
  assert.ok(entry, "a screenshot in the history");
  const folder = join(history, "..", "items");
  const files = readdirSync(folder).filter((name) =>
    name.startsWith(`${entry.id}-`),
  );
  const png = files
    .map((name) => join(folder, name))
    .find((file) => readFileSync(file).subarray(1, 4).toString() === "PNG");
  assert.ok(png, `a PNG among ${files} for ${entry.id}`);
  return png;
}

// The whole screen, when ZARP_SCREENSHOT_DIR asks for pictures.
function shot(name) {
  const folder = process.env.ZARP_SCREENSHOT_DIR;
  if (folder)
    execFileSync("import", [
      "-window",
      "root",
      join(folder, `${name}-${language}.png`),
    ]);
}

// Moves the pointer in steps, as a hand does, with the button held.
async function drag(from, to) {
  xdotool("mousemove", from.x, from.y, "mousedown", "1");
  await pause(100);
  for (const f of [0.3, 0.7]) {
    xdotool(
      "mousemove",
      Math.round(from.x + (to.x - from.x) * f),
      Math.round(from.y + (to.y - from.y) * f),
    );
    await pause(50);
  }
  xdotool("mousemove", to.x, to.y);
  await pause(100);
  xdotool("mouseup", "1");
}

before(async () => {
  const missing = peerMissing(
    peer,
    "the capture tests' window of known colours (ZarpIsland's tests)",
  );
  if (missing) return;
  try {
    pulse = await startPulse();
  } catch {
    pulse = null; // no PulseAudio here: the recording test says so
  }
  runtime = mkdtempSync(join(tmpdir(), "zarp-e2e-runtime-"));
  app = await startApp({
    env: {
      LANGUAGE: language,
      XDG_RUNTIME_DIR: runtime,
      ...(pulse && { PULSE_SERVER: pulse.server }),
    },
  });
  await closeFirstRunGuide(app);
  // The front end's own switch for the history on too: a full-screen
  // capture hides and shows the main window, which then gains the focus and
  // sends that switch.
  await switchClipboardHistoryOn(app);
  // The Pictures and Videos folders of the user dirs, as xdg-user-dirs writes them.
  pictures = join(app.home, "Test Pictures");
  videos = join(app.home, "Test Videos");
  mkdirSync(pictures);
  mkdirSync(videos);
  mkdirSync(join(app.home, ".config"), { recursive: true });
  writeFileSync(
    join(app.home, ".config/user-dirs.dirs"),
    'XDG_PICTURES_DIR="$HOME/Test Pictures"\nXDG_VIDEOS_DIR="$HOME/Test Videos"\n',
  );
  const status = await callOk(app, "clipboard_configure", {
    config: { enabled: true, allowed: true },
  });
  assert.equal(status.recording, true);
  const base = join(app.home, ".local/share");
  const folder = readdirSync(base)
    .map((id) => join(base, id, "clipboard", status.scope))
    .find((each) => existsSync(each));
  assert.ok(folder, "the history's folder");
  history = join(folder, "history.json");
  // The microphone and keystroke switches of the recording bar on (the
  // island's settings file, beside the data folder's name): the take records
  // the sine source and draws the captions of keys into its picture.
  const settings = join(
    app.home,
    ".config",
    folder.split("/").at(-3),
    "native-settings.ini",
  );
  const stored = existsSync(settings) ? readFileSync(settings, "utf8") : "";
  writeFileSync(
    settings,
    stored.includes("[General]")
      ? stored.replace(
          "[General]\n",
          "[General]\ncaptureMic=true\ncaptureKeys=true\n",
        )
      : `[General]\ncaptureMic=true\ncaptureKeys=true\n${stored}`,
    { mode: 0o600 },
  );

  const window = spawn(peer, ["600", "300"], {
    stdio: ["ignore", "pipe", "inherit"],
    env: {
      ...process.env,
      DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent",
      NO_AT_BRIDGE: "1",
      XDG_RUNTIME_DIR: runtime,
    },
  });
  children.push(window);
  let told = "";
  window.stdout.on("data", (chunk) => (told += chunk));
  await waitFor(() => told.includes("\n"), {
    what: "the window of known colours",
  });
  const [id, x, y, w, h] = told.trim().split(" ").map(Number);
  quadrants = { id, x, y, w, h };
  assert.deepEqual([w, h], [300, 200]);
});

after(async () => {
  for (const child of children) child.kill();
  await app?.stop();
  await pulse?.stop();
  if (runtime) rmSync(runtime, { recursive: true, force: true });
});

// The front end sends its own switch for the history whenever its window
// gains the focus: off here, where the suite switched the history on
// through the command alone. Without a window manager the focus goes back
// to that window when one of ours closes (the editor); the other client's
// window takes it, and the switch is sent again (a history already on
// stays as it is; one switched off starts again with the capture keys).
async function keepHistoryOn() {
  xdotool("windowfocus", "--sync", quadrants.id);
  const status = await callOk(app, "clipboard_configure", {
    config: { enabled: true, allowed: true },
  });
  assert.equal(status.recording, true);
}

const skipWithoutPeer = (t) => {
  const missing = peerMissing(
    peer,
    "the capture tests' window of known colours (ZarpIsland's tests)",
  );
  if (missing) t.skip(missing);
  return Boolean(missing);
};

test('the full-screen key: a card on the screen and a "Screenshot" in the history holding the screen', async (t) => {
  if (skipWithoutPeer(t)) return;
  assert.equal(screenshots().length, 0);
  xdotool("mousemove", 20, 20);
  xdotool("key", "super+shift+alt+3");
  await waitFor(() => screenshots().length === 1, {
    what: "the screenshot in history.json",
  });
  await waitFor(() => cardAt(0), {
    what: "the result card at the bottom left",
    timeoutMs: 10000,
  });
  const screen = pixelsOf(newestPicture());
  const { w, h } = screenSize();
  assert.deepEqual([screen.w, screen.h], [w, h]);
  // The other client's window as it is on the screen; none of our panels in it.
  const inWindow = {
    w: quadrants.w,
    h: quadrants.h,
    at: (x, y) => screen.at(quadrants.x + x, quadrants.y + y),
  };
  assert.equal(firstDifference(inWindow, { x: 0, y: 0 }), "");
});

test("the area key and a drag over the window: exactly its pixels", async (t) => {
  if (skipWithoutPeer(t)) return;
  xdotool("mousemove", 20, 20);
  const screens = fullScreenWindows();
  xdotool("key", "super+shift+alt+4");
  await waitFor(() => overlayShown(screens), { what: "the selection overlay" });
  // The overlay takes the pointer once it is on screen: a drag before
  // that would reach the window below.
  await pause(300);
  const from = { x: quadrants.x + 10, y: quadrants.y + 10 };
  const to = { x: quadrants.x + 160, y: quadrants.y + 110 };
  await drag(from, to);
  await waitFor(() => screenshots().length === 2, {
    what: "the area in history.json",
  });
  await waitFor(() => !overlayShown(screens), { what: "the overlay gone" });
  const area = pixelsOf(newestPicture());
  assert.deepEqual([area.w, area.h], [150, 100]);
  assert.equal(firstDifference(area, { x: 10, y: 10 }), "");
  // The newer card takes the lowest slot, the older one moves up.
  await waitFor(() => cardAt(0) && cardAt(1), {
    what: "two cards stacked",
    timeoutMs: 10000,
  });
  xdotool("mousemove", cardWindow(0).card.x + 84, cardWindow(0).card.y + 60);
  await pause(500);
  shot("capture-e2e-thumbnails");
});

test("the card's Save writes into Pictures; its Annotate opens the editor, whose Ctrl+S saves the marks", async (t) => {
  if (skipWithoutPeer(t)) return;
  const pngs = () =>
    readdirSync(pictures).filter((name) => name.endsWith(".png"));
  assert.deepEqual(pngs(), []);
  const { card } = cardWindow(0);
  // Save: the lower of the two buttons the pointer brings up on the card.
  const centre = { x: card.x + 84, y: card.y + 60 };
  xdotool("mousemove", centre.x - 30, centre.y - 50);
  xdotool("mousemove", centre.x, centre.y + 18);
  // The pill is drawn (near white, the card is red there) once the card
  // has seen the pointer come in.
  await waitFor(
    () => screenPixel(centre.x - 35, centre.y + 18).every((c) => c > 200),
    {
      what: "the card's Save button shown",
    },
  );
  xdotool("click", "1");
  await waitFor(() => pngs().length === 1, {
    what: "the saved PNG in Pictures",
  });
  const [saved] = pngs();
  assert.match(saved, /^Zarp .*\.png$/);
  const file = pixelsOf(join(pictures, saved));
  assert.deepEqual([file.w, file.h], [150, 100]);
  assert.equal(firstDifference(file, { x: 10, y: 10 }), "");

  // Annotate: the card's bottom-left button; the card steps aside for the editor.
  xdotool("mousemove", card.x + 16, card.y + 120 - 16);
  await pause(300);
  xdotool("click", "1");
  const editorName = chinese ? "标注" : "Annotate";
  const editor = await waitFor(
    () => programWindows().find((w) => w.name === editorName),
    {
      what: "the annotation editor",
    },
  );
  await waitFor(() => !cardAt(0) || cardsOnScreen().length === 1, {
    what: "the card hidden for the editor",
  });
  // No window manager: the keyboard is handed to the editor by hand.
  xdotool("windowfocus", "--sync", editor.id);
  // An arrow across the middle of the picture (the editor centres it below
  // its toolbar of 44), once the editor shows it there.
  const middle = {
    x: editor.x + Math.round(editor.w / 2),
    y: editor.y + 44 + Math.round((editor.h - 44) / 2),
  };
  await waitFor(
    () => screenPixel(middle.x - 60, middle.y + 30).join() === "255,0,0",
    {
      what: "the picture drawn in the editor",
    },
  );
  await drag(
    { x: middle.x - 60, y: middle.y + 30 },
    { x: middle.x + 60, y: middle.y - 30 },
  );
  await pause(300);
  shot("capture-e2e-annotate");
  xdotool("key", "ctrl+s");
  await waitFor(() => pngs().length === 2, {
    what: "the editor's PNG in Pictures",
  });
  const marked = pixelsOf(
    join(
      pictures,
      pngs().find((name) => name !== saved),
    ),
  );
  assert.deepEqual([marked.w, marked.h], [150, 100]);
  assert.notEqual(
    firstDifference(marked, { x: 10, y: 10 }),
    "",
    "the arrow is drawn into the picture",
  );
  // Ctrl+Return: the marked picture is delivered, the editor and the card go.
  xdotool("key", "ctrl+Return");
  await waitFor(() => screenshots().length === 3, {
    what: "the marked picture in history.json",
  });
  await waitFor(() => !programWindows().some((w) => w.name === editorName), {
    what: "the editor closed",
  });
  const delivered = pixelsOf(newestPicture());
  assert.notEqual(firstDifference(delivered, { x: 10, y: 10 }), "");
});

test("the card's pin floats the picture above the card; Escape puts it away", async (t) => {
  if (skipWithoutPeer(t)) return;
  await keepHistoryOn();
  const before = screenshots().length;
  const screens = fullScreenWindows();
  xdotool("mousemove", 20, 20);
  xdotool("key", "super+shift+alt+4");
  await waitFor(() => overlayShown(screens), { what: "the selection overlay" });
  await pause(300);
  await drag(
    { x: quadrants.x + 100, y: quadrants.y + 50 },
    { x: quadrants.x + 220, y: quadrants.y + 130 },
  );
  await waitFor(() => screenshots().length === before + 1, {
    what: "the area in history.json",
  });
  const slot = await waitFor(() => cardAt(0), {
    what: "its card",
    timeoutMs: 10000,
  });
  const { card } = cardWindow(0);
  xdotool("mousemove", card.x + 84, card.y + 30);
  xdotool("mousemove", card.x + 84, card.y + 78);
  await waitFor(
    () => screenPixel(card.x + 84 - 35, card.y + 78).every((c) => c > 200),
    {
      what: "the card's buttons shown",
    },
  );
  // The pin: the card's top-right button.
  xdotool("mousemove", card.x + 152, card.y + 16, "click", "1");
  const pin = await waitFor(
    () =>
      programWindows().find(
        (w) => w.w === 120 && w.h === 80 && w.id !== slot.id,
      ),
    { what: "the pin at the picture's size" },
  );
  // 40 above the card's window, its left edge on the card window's, kept
  // on the screen (the card's window reaches past it by its shadow margin).
  assert.deepEqual([pin.x, pin.y + pin.h], [Math.max(slot.x, 0), slot.y - 40]);
  await waitFor(() => !programWindows().some((w) => w.id === slot.id), {
    what: "the card gone for the pin",
  });
  // What the pin shows is the area: the four colours meet at (50, 50) of it.
  await waitFor(
    () => screenPixel(pin.x + 40, pin.y + 40).join() === "255,0,0",
    {
      what: "the pin drawn",
    },
  );
  assert.deepEqual(screenPixel(pin.x + 60, pin.y + 40), [0, 255, 0]);
  assert.deepEqual(screenPixel(pin.x + 40, pin.y + 60), [0, 0, 255]);
  assert.deepEqual(screenPixel(pin.x + 60, pin.y + 60), [255, 255, 0]);
  xdotool("windowfocus", "--sync", pin.id);
  xdotool("key", "Escape");
  await waitFor(() => !programWindows().some((w) => w.id === pin.id), {
    what: "the pin put away",
  });
});

test("the record key, an area and Return: a movie with its sound", async (t) => {
  if (skipWithoutPeer(t)) return;
  if (!pulse) return t.skip("needs pulseaudio (scripts/bootstrap installs it)");
  const before = screenshots().length;
  xdotool("mousemove", 20, 20);
  const screens = fullScreenWindows();
  await keepHistoryOn();
  const known = programWindows().map((w) => w.id);
  xdotool("key", "super+shift+alt+5");
  await waitFor(() => overlayShown(screens), {
    what: "the recording's selection overlay",
  });
  await pause(300);
  await drag(
    { x: quadrants.x, y: quadrants.y },
    { x: quadrants.x + 200, y: quadrants.y + 120 },
  );
  await waitFor(() => !overlayShown(screens), { what: "the overlay gone" });
  // The bar the recorder puts up for the area (a new window of ours, not a
  // card, nor the area's outline 10 points around it): Return on it records
  // a video.
  const bar = await waitFor(
    () =>
      programWindows().find(
        (w) =>
          !known.includes(w.id) &&
          !(w.w === cardWindow(0).w && w.h === cardWindow(0).h) &&
          !(w.x === quadrants.x - 10 && w.y === quadrants.y - 10) &&
          w.w < screenSize().w,
      ),
    { what: "the recording bar" },
  );
  xdotool("windowfocus", "--sync", bar.id);
  xdotool("key", "Return");
  await waitFor(() => !programWindows().some((w) => w.id === bar.id), {
    what: "the bar gone for the take",
  });
  await pause(1000);
  // A click and a key inside the area: a ring and the caption "⌃C" in the
  // picture (not on the screen: they are drawn into the frames).
  xdotool("mousemove", quadrants.x + 150, quadrants.y + 40);
  xdotool("click", "1");
  xdotool("key", "ctrl+c");
  await pause(300);
  shot("capture-e2e-recording");
  await pause(1200); // what is recorded
  xdotool("key", "super+shift+alt+5");
  await waitFor(() => screenshots().length === before + 1, {
    what: "the recording in history.json",
    timeoutMs: 30000,
  });
  const text = JSON.stringify(screenshots()[0]);
  const url = text.match(/file:\/\/[^"\\]*\.mov/);
  assert.ok(url, `a movie's address in ${text}`);
  const movie = fileURLToPath(url[0]);
  assert.ok(existsSync(movie), movie);
  const probe = JSON.parse(
    execFileSync(
      "ffprobe",
      ["-v", "error", "-show_streams", "-show_format", "-of", "json", movie],
      { encoding: "utf8" },
    ),
  );
  const video = probe.streams.find((s) => s.codec_type === "video");
  assert.equal(video?.codec_name, "h264");
  // The caption's pill, 45 high with its bottom 24 above the area's, darkens
  // the red quarter at its left padding in some frames, in none at first.
  // (A 2 × 2 square at even places: the picture's colour is in 2 × 2 cells.)
  const pill = {
    x: (Math.floor(video.width / 2) - 30) & ~1,
    y: (video.height - 46) & ~1,
  };
  const spot = execFileSync(
    "ffmpeg",
    [
      "-v",
      "error",
      "-i",
      movie,
      "-vf",
      `crop=2:2:${pill.x}:${pill.y}`,
      "-f",
      "rawvideo",
      "-pix_fmt",
      "rgb24",
      "-",
    ],
    { maxBuffer: 1 << 24 },
  );
  const dark = [];
  for (let i = 0; i + 12 <= spot.length; i += 12)
    dark.push(Math.max(spot[i], spot[i + 1], spot[i + 2]) < 110);
  assert.equal(dark[0], false, "no caption before the key");
  const captioned = dark.indexOf(true);
  assert.ok(captioned > 0, "the caption in the movie's frames");
  if (process.env.ZARP_SCREENSHOT_DIR)
    execFileSync("ffmpeg", [
      "-v",
      "error",
      "-y",
      "-i",
      movie,
      "-vf",
      `select=eq(n\\,${captioned + 3})`,
      "-frames:v",
      "1",
      join(
        process.env.ZARP_SCREENSHOT_DIR,
        `capture-e2e-recording-frame-${language}.png`,
      ),
    ]);
  assert.ok(
    Number(probe.format.duration) > 1.5,
    `duration ${probe.format.duration}`,
  );
  // The microphone (the daemon's 440 Hz source) as the sound track.
  const audio = probe.streams.find((s) => s.codec_type === "audio");
  assert.ok(audio, `an audio stream in ${JSON.stringify(probe.streams)}`);
  const { stderr } = spawnSync(
    "ffmpeg",
    [
      "-nostats",
      "-i",
      movie,
      "-map",
      "0:a",
      "-af",
      "volumedetect",
      "-f",
      "null",
      "-",
    ],
    {
      encoding: "utf8",
    },
  );
  const mean = Number(stderr.match(/mean_volume: (-?[\d.]+) dB/)?.[1]);
  assert.ok(
    mean > -40,
    `the sound's mean level ${mean} dB (silence is about -91)`,
  );
});

// Movie files of this run, newest first, wherever the recorder keeps them
// (the private runtime folder or the data folder under the test's home).
function moviesSince(started) {
  const found = [];
  const walk = (folder) => {
    let names;
    try {
      names = readdirSync(folder, { withFileTypes: true });
    } catch {
      return;
    }
    for (const entry of names) {
      const path = join(folder, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (entry.isFile() && entry.name.endsWith(".mov")) {
        const { mtimeMs, size } = statSync(path);
        if (mtimeMs >= started && size > 0) found.push({ path, mtimeMs });
      }
    }
  };
  walk(runtime);
  walk(join(app.home, ".local/share"));
  return found.sort((a, b) => b.mtimeMs - a.mtimeMs).map((each) => each.path);
}

test("a take runs on when the history is switched off; stopped from its controls, the movie is whole", async (t) => {
  if (skipWithoutPeer(t)) return;
  const started = Date.now() - 1000;
  xdotool("mousemove", 20, 20);
  const screens = fullScreenWindows();
  await keepHistoryOn();
  const known = programWindows().map((w) => w.id);
  xdotool("key", "super+shift+alt+5");
  await waitFor(() => overlayShown(screens), {
    what: "the recording's selection overlay",
  });
  await pause(300);
  await drag(
    { x: quadrants.x, y: quadrants.y },
    { x: quadrants.x + 200, y: quadrants.y + 120 },
  );
  await waitFor(() => !overlayShown(screens), { what: "the overlay gone" });
  const bar = await waitFor(
    () =>
      programWindows().find(
        (w) =>
          !known.includes(w.id) &&
          !(w.w === cardWindow(0).w && w.h === cardWindow(0).h) &&
          !(w.x === quadrants.x - 10 && w.y === quadrants.y - 10) &&
          w.w < screenSize().w,
      ),
    { what: "the recording bar" },
  );
  xdotool("windowfocus", "--sync", bar.id);
  xdotool("key", "Return");
  await waitFor(() => !programWindows().some((w) => w.id === bar.id), {
    what: "the bar gone for the take",
  });
  await pause(2000);
  // The history off in the middle of the take: its capture keys go, the
  // take runs on.
  const off = await callOk(app, "clipboard_configure", {
    config: { enabled: false },
  });
  assert.equal(off.recording, false);
  await pause(3000);
  // The take's controls (267 × 59) are still up; Escape there stops it.
  const controls = await waitFor(
    () => programWindows().find((w) => w.w === 267 && w.h === 59),
    { what: "the recording's controls, after the history went off" },
  );
  xdotool("windowfocus", "--sync", controls.id);
  xdotool("key", "Escape");
  let probe;
  await waitFor(
    () => {
      const [movie] = moviesSince(started);
      if (!movie) return false;
      const run = spawnSync(
        "ffprobe",
        ["-v", "error", "-show_streams", "-show_format", "-of", "json", movie],
        { encoding: "utf8" },
      );
      if (run.status !== 0) return false;
      probe = JSON.parse(run.stdout);
      return Number(probe.format?.duration) > 0;
    },
    { what: "the whole movie on disk", timeoutMs: 30000 },
  );
  const video = probe.streams.find((s) => s.codec_type === "video");
  assert.equal(video?.codec_name, "h264");
  assert.ok(
    Number(probe.format.duration) >= 4.5,
    `the five seconds recorded: ${probe.format.duration}`,
  );
  await keepHistoryOn(); // as the other tests expect it
});
