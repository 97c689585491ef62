// The clipboard history in the real program on a real X server: the front
// end's switch (the commands its clipboard service calls) turns recording on
// for the account's scope folder; a copy made by another X client lands in
// "history.json"; Ctrl+Super+V (X events from xdotool) shows and hides the
// shelf; the clear removes the history's files; switched off, copies are
// not recorded.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, readFileSync, readdirSync, statSync } from "node:fs";
import { join, resolve } from "node:path";
import { callOk, closeFirstRunGuide, startApp, waitFor } from "./harness.mjs";

const peer = resolve(
  process.env.ZARP_CLIPBOARD_PEER ??
    join(import.meta.dirname, "../../build/ZarpIsland/tests/clipboard_peer"),
);
const xdotool = (...args) =>
  execFileSync("xdotool", args, { encoding: "utf8" }).trim();
const shelfShown = () => {
  try {
    return (
      xdotool("search", "--onlyvisible", "--name", "^Zarp Clipboard$").length >
      0
    );
  } catch {
    return false; // xdotool answers 1 when nothing matches
  }
};
let app;
const owners = [];

// Another X client owns the clipboard with this text until the next copy.
async function copy(text, file) {
  const path = join(app.state, file);
  execFileSync("sh", ["-c", 'printf %s "$1" > "$2"', "sh", text, path]);
  // No session bus for the peer: without an address Qt would autolaunch one,
  // a daemon that outlives the suite.
  const env = {
    ...process.env,
    DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent",
    NO_AT_BRIDGE: "1",
  };
  const child = spawn(peer, ["own", `text/plain=${path}`], {
    stdio: ["ignore", "pipe", "inherit"],
    env,
  });
  owners.push(child);
  await new Promise((done) => child.stdout.once("data", done));
}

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
