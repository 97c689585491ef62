// A full-screen capture in the real program under a window manager
// (openbox) leaves out the program's own GTK window: the main window and
// its frame lie over another X client's window of four known colours, and
// the "Screenshot" the capture key gives holds that window's colours where
// the main window was. Afterwards the main window is mapped again at its
// place, takes typed keys (xdotool's, through the X server), the result
// card shows, and the capture key answers again.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import {
  existsSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  statSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import {
  callOk,
  closeFirstRunGuide,
  peerMissing,
  startApp,
  waitFor,
} from "./harness.mjs";
import { switchClipboardHistoryOn } from "./clipboard-plugin.mjs";
import {
  pixelsOf,
  quadrantColour as colourOf,
  screenPixel,
  windowsOfPid,
  xdotool,
} from "./x-screen.mjs";

const peer = resolve(
  process.env.ZARP_CAPTURE_PEER ??
    join(import.meta.dirname, "../../build/ZarpIsland/tests/capture_peer"),
);
const missing =
  peerMissing("/usr/bin/openbox", "openbox, the window manager") ||
  peerMissing("/usr/bin/xdotool", "xdotool") ||
  peerMissing(
    peer,
    "the capture tests' window of known colours (ZarpIsland's tests)",
  );
const pause = (ms) => new Promise((done) => setTimeout(done, ms));

let app;
let wm;
let colours;
let quadrants; // { id, x, y, w, h } of the other client's window
let history;
let runtime;

// The main window: the program's GTK window the WebDriver session drives.
let mainId;
const programWindows = () => windowsOfPid(app.pid);
const mainWindow = () => programWindows().find((w) => w.id === mainId);

// The window manager's stacking (bottom to top) has the main window under
// the other client's window.
function mainBelowOther() {
  const list = execFileSync("xprop", ["-root", "_NET_CLIENT_LIST_STACKING"], {
    encoding: "utf8",
  });
  const ids = (list.split("#")[1] ?? "")
    .split(",")
    .map((id) => Number(id.trim()));
  const main = ids.indexOf(Number(mainId));
  const other = ids.indexOf(quadrants.id);
  return main >= 0 && other >= 0 && main < other;
}

const screenshots = () => {
  const text = existsSync(history) ? readFileSync(history, "utf8") : "";
  return [...text.matchAll(/"app":"Screenshot"/g)].length;
};

// The newest stored PNG of the history.
function newestPicture() {
  const folder = join(history, "..", "items");
  const pngs = readdirSync(folder)
    .map((name) => join(folder, name))
    .filter((file) => readFileSync(file).subarray(1, 4).toString() === "PNG");
  pngs.sort((a, b) => statSync(b).mtimeMs - statSync(a).mtimeMs);
  assert.ok(pngs.length > 0, "a PNG in the history");
  return pngs[0];
}

const quadrantColour = (x, y) => colourOf(quadrants, x, y);

// The first pixel of the other client's window in `picture` that is not its
// colour, as text; '' if none.
function firstDifference(picture) {
  for (let y = 0; y < quadrants.h; ++y)
    for (let x = 0; x < quadrants.w; ++x) {
      const got = picture.at(quadrants.x + x, quadrants.y + y);
      const want = quadrantColour(x, y);
      if (got.some((c, i) => c !== want[i]))
        return `(${x}, ${y}): ${got} instead of ${want}`;
    }
  return "";
}

async function historyOn() {
  const status = await callOk(app, "clipboard_configure", {
    config: { enabled: true, allowed: true },
  });
  assert.equal(status.recording, true);
  return status;
}

before(async () => {
  if (missing) return;
  wm = spawn("/usr/bin/openbox", ["--sm-disable"], { stdio: "ignore" });
  await pause(500);
  runtime = mkdtempSync(join(tmpdir(), "zarp-e2e-own-windows-runtime-"));
  app = await startApp({ env: { LANGUAGE: "en", XDG_RUNTIME_DIR: runtime } });
  await closeFirstRunGuide(app);
  await switchClipboardHistoryOn(app);
  const status = await historyOn();
  const base = join(app.home, ".local/share");
  const folder = readdirSync(base)
    .map((id) => join(base, id, "clipboard", status.scope))
    .find((each) => existsSync(each));
  assert.ok(folder, "the history's folder");
  history = join(folder, "history.json");
  colours = spawn(peer, ["600", "300"], {
    stdio: ["ignore", "pipe", "inherit"],
    env: {
      ...process.env,
      DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent",
      NO_AT_BRIDGE: "1",
    },
  });
  let told = "";
  colours.stdout.on("data", (chunk) => (told += chunk));
  await waitFor(() => told.includes("\n"), {
    what: "the window of known colours",
  });
  const [id, x, y, w, h] = told.trim().split(" ").map(Number);
  quadrants = { id, x, y, w, h };
});

after(async () => {
  colours?.kill();
  await app?.stop();
  wm?.kill();
  if (runtime) rmSync(runtime, { recursive: true, force: true });
});

test(
  "a full-screen capture leaves out the main window, which maps again and takes keys",
  { skip: missing },
  async () => {
    // The main window (the largest of the program's windows, none of Qt's
    // is as large), moved over the other client's window with its frame.
    await waitFor(
      () => programWindows().some((w) => w.w >= 600 && w.h >= 400),
      { what: "the main window" },
    );
    mainId = programWindows().sort((a, b) => b.w * b.h - a.w * a.h)[0].id;
    xdotool("windowsize", "--sync", mainId, 700, 500);
    xdotool(
      "windowmove",
      "--sync",
      mainId,
      quadrants.x - 100,
      quadrants.y - 60,
    );
    xdotool("windowactivate", "--sync", mainId);
    await waitFor(
      () => {
        const main = mainWindow();
        return main && main.x <= quadrants.x && main.y <= quadrants.y;
      },
      { what: "the main window over the other window" },
    );
    await pause(500);
    const before = mainWindow();
    // On the screen the main window covers the other client's window.
    const centre = {
      x: quadrants.x + quadrants.w / 4,
      y: quadrants.y + quadrants.h / 4,
    };
    assert.notDeepEqual(
      screenPixel(centre.x, centre.y),
      [255, 0, 0],
      "the main window covers the window below",
    );

    xdotool("mousemove", 5, 5);
    xdotool("key", "super+shift+alt+3");
    await waitFor(() => screenshots() === 1, {
      what: "the screenshot in history.json",
    });
    const picture = pixelsOf(newestPicture());
    assert.equal(
      firstDifference(picture),
      "",
      "the other window whole in the picture, the main window out",
    );
    // The result's card (168 × 120 in a window with a margin of 44).
    await waitFor(
      () => programWindows().some((w) => w.w === 256 && w.h === 208),
      {
        what: "the result card",
      },
    ).catch((error) => {
      throw new Error(
        `${error.message}; the program's windows: ${JSON.stringify(programWindows())}`,
      );
    });

    // Mapped again where it was, and typed keys reach its page.
    await waitFor(() => mainWindow(), { what: "the main window mapped again" });
    const again = mainWindow();
    assert.deepEqual(
      [again.x, again.y, again.w, again.h],
      [before.x, before.y, before.w, before.h],
    );
    await waitFor(() => xdotool("getactivewindow") === mainId, {
      what: "the main window active again",
    });
    const { driver } = app;
    await driver.executeScript(`
    const field = document.createElement('input');
    field.id = 'own-windows-keys';
    document.body.append(field);
    field.focus();`);
    xdotool("type", "--delay", "30", "zarp");
    await waitFor(
      async () =>
        (await driver.executeScript(
          "return document.getElementById('own-windows-keys').value",
        )) === "zarp",
      { what: "the typed keys in the main window's page" },
    );
    // The capture key answers again (the other window moved first: the same
    // picture again would only renew the first entry).
    // It is also raised over the main window: the capture keeps that order
    // (showing a window again would put it on top).
    xdotool("windowmove", "--sync", quadrants.id, 100, 700);
    xdotool("windowactivate", "--sync", quadrants.id);
    await waitFor(() => mainBelowOther(), { what: "the other window on top" });
    await pause(300);
    xdotool("key", "super+shift+alt+3");
    await waitFor(() => screenshots() === 2, { what: "a second screenshot" });
    await waitFor(() => mainWindow(), { what: "the main window mapped again" });
    await pause(500);
    assert.ok(mainBelowOther(), "the main window stays under the other window");
    assert.equal(
      xdotool("getactivewindow"),
      String(quadrants.id),
      "the other window keeps the keyboard",
    );
  },
);
