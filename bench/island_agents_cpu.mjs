// The island's agents in the real program under Xvfb, with the agents tab
// open and the pointer over it: what hook events cost the program's main
// thread (which also serves the page), and what that does to the page's
// round trips.
// - One hook event: the main thread's time on the CPU (schedstat, in ns)
//   in the 60 ms after one event of an already known session, 150 events
//   one by one; beside it the same window with no event (the floor: the
//   tab's own timers).
// - Working sessions: 1, 14 and 30 sessions, each reporting what a working
//   Claude Code session reports (a tool call started and finished, two
//   events a second); the main thread's share of one core over `seconds`,
//   and the page's round trips (`plugin:app|version` through the ipc
//   scheme, in batches of 20) meanwhile, against the same with no session.
// - A flood: 10 s of hook connections as fast as four senders make them,
//   then how long until the page's round trip is back under 20 ms.
// ZARP_APP names the program (default: this tree's build), so the same
// bench measures an older build for the figures before a change.
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/island_agents_cpu.mjs [seconds=20]
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { connect } from "node:net";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { inPage } from "../tests/e2e/harness.mjs";
import {
  connectAgentHooks,
  keepIslandOpen,
  pause,
  startOnAgentsTab,
} from "../tests/e2e/island-agents-tab.mjs";

const seconds = Number(process.argv[2] ?? 20);
const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const round = (value, digits = 2) => Number(value.toFixed(digits));

// The main thread's time on the CPU so far, in ns.
const mainThreadNs = (pid) =>
  Number(
    readFileSync(`/proc/${pid}/task/${pid}/schedstat`, "utf8").split(" ")[0],
  );

function send(home, payload) {
  const envelope = {
    v: 2,
    source: "claude",
    mode: "send",
    host: "",
    term: "",
    tty: "",
    payload,
  };
  return new Promise((resolve) => {
    const socket = connect(join(home, ".zarp-island", "agents.sock"));
    socket.on("error", resolve);
    socket.on("close", resolve);
    socket.end(JSON.stringify(envelope) + "\n");
  });
}

// A working session's events, as Claude Code's hooks send them.
const sessionEvent = (home, work, id, n) => {
  const tool = {
    tool_name: "Bash",
    tool_input: { command: `npm test -- part ${n}` },
    tool_use_id: `${id}-${n}`,
  };
  return send(home, {
    session_id: id,
    cwd: work,
    hook_event_name: n % 2 === 0 ? "PreToolUse" : "PostToolUse",
    ...tool,
  });
};

async function startSessions(home, work, count, tag) {
  const ids = Array.from({ length: count }, (_, i) => `${tag}-${i}`);
  for (const id of ids) {
    await send(home, {
      session_id: id,
      cwd: work,
      hook_event_name: "SessionStart",
    });
    await send(home, {
      session_id: id,
      cwd: work,
      hook_event_name: "UserPromptSubmit",
      prompt: `Task ${id}`,
    });
  }
  return ids;
}

// In the page: `n` round trips in batches of 20 after 20 untimed ones.
function timeRoundTrips(done, n) {
  const key = window.__ZARP_INTERNALS__?.invokeKey;
  const one = async () => {
    const r = await fetch(
      `ipc://localhost/${encodeURIComponent("plugin:app|version")}`,
      {
        method: "POST",
        headers: { "Content-Type": "application/json", "Zarp-Invoke-Key": key },
        body: "{}",
      },
    );
    await r.json();
  };
  (async () => {
    for (let i = 0; i < 20; i++) await one();
    const out = [];
    for (let b = 0; b < n / 20; b++) {
      const t = performance.now();
      for (let i = 0; i < 20; i++) await one();
      out.push((performance.now() - t) / 20);
    }
    done(out);
  })().catch((e) => done(String(e)));
}

async function roundTrips(app) {
  // A main thread too busy for 200 calls in the driver's 30 s is a figure too.
  const out = await inPage(app.driver, timeRoundTrips, 200).catch((e) =>
    String(e),
  );
  if (!Array.isArray(out))
    return {
      medianMs: "200 calls took over 30 s",
      error: String(out).slice(0, 80),
    };
  return {
    medianMs: round(quantile(out, 0.5)),
    p99Ms: round(quantile(out, 0.99)),
  };
}

// `count` working sessions for `seconds`: the main thread's share and the
// page's round trips meanwhile.
async function working(app, home, work, count) {
  const ids = count
    ? await startSessions(home, work, count, `work${count}`)
    : [];
  let running = true;
  const loops = ids.map(async (id, i) => {
    await pause((i * 500) / Math.max(1, ids.length)); // spread over the half second
    for (let n = 0; running; n++) {
      await sessionEvent(home, work, id, n);
      await pause(500);
    }
  });
  await pause(2000);
  const before = mainThreadNs(app.pid);
  const started = Date.now();
  const trips = await roundTrips(app);
  await pause(Math.max(0, seconds * 1000 - (Date.now() - started)));
  const share = (mainThreadNs(app.pid) - before) / 1e6 / (Date.now() - started);
  running = false;
  await Promise.all(loops);
  for (const id of ids)
    await send(home, {
      session_id: id,
      cwd: work,
      hook_event_name: "SessionEnd",
    });
  await pause(2000);
  return {
    sessions: count,
    mainThreadShare: `${round(share * 100)} %`,
    roundTrips: trips,
  };
}

// One event at a time: the main thread's CPU in the 60 ms after it.
async function oneEvent(app, home, work) {
  const [id] = await startSessions(home, work, 1, "single");
  const window = async (withEvent, n) => {
    const before = mainThreadNs(app.pid);
    if (withEvent) await sessionEvent(home, work, id, n);
    await pause(60);
    return (mainThreadNs(app.pid) - before) / 1e6;
  };
  const events = [];
  const floor = [];
  for (let n = 0; n < 150; n++) {
    events.push(await window(true, n));
    floor.push(await window(false, n));
  }
  const stats = (values) => ({
    p50Ms: round(quantile(values, 0.5), 3),
    p99Ms: round(quantile(values, 0.99), 3),
  });
  return { event: stats(events), floorWithoutEvent: stats(floor) };
}

// Another local process floods the socket for `floodSeconds` (four senders,
// 500 session ids, as fast as the socket takes them); then: how long until
// the page's round trip is back under 20 ms, and the main thread's share
// meanwhile.
async function flood(app, home, work) {
  let running = true;
  let sent = 0;
  const senders = Array.from({ length: 4 }, async (_, k) => {
    for (let n = k; running; n += 4) {
      await send(home, {
        session_id: `flood-${n % 500}`,
        cwd: work,
        hook_event_name: n % 2 ? "PostToolUse" : "PreToolUse",
        tool_name: "Read",
        tool_input: { file_path: `/x/${n}` },
      });
      sent++;
    }
  });
  const before = mainThreadNs(app.pid);
  const started = Date.now();
  await pause(floodSeconds * 1000);
  running = false;
  await Promise.all(senders);
  const stopped = Date.now();
  let recoveredMs = null;
  while (Date.now() - stopped < 120000) {
    const t = Date.now();
    // A frozen main thread never answers the driver: give up on a call
    // after 5 s and try again (the program may still be working through
    // the flood).
    const out = await Promise.race([
      inPage(app.driver, timeRoundTrips, 20).catch(() => null),
      pause(5000).then(() => null),
    ]);
    if (
      Array.isArray(out) &&
      Date.now() - t < 2000 &&
      quantile(out, 0.5) < 20
    ) {
      recoveredMs = Date.now() - stopped;
      break;
    }
  }
  const share = (mainThreadNs(app.pid) - before) / 1e6 / (Date.now() - started);
  return {
    seconds: floodSeconds,
    eventsSent: sent,
    roundTripBackUnder20msAfterMs: recoveredMs ?? "not within 120 s",
    mainThreadShare: `${round(share * 100)} %`,
  };
}

const floodSeconds = 10;
const home = mkdtempSync(join(tmpdir(), "zarp-bench-agents-cpu-"));
const work = join(home, "project");
const probeFile = join(home, "island.json");
const app = await startOnAgentsTab({ home, probeFile, firstStart: true });
try {
  if (!existsSync(join(home, ".zarp-island", "agents.sock")))
    await connectAgentHooks(app, probeFile, home);
  keepIslandOpen(probeFile);
  await pause(3000); // the island's motion is over
  const results = {
    program: process.env.ZARP_APP ?? "this tree",
    seconds,
    load: loadavg().map((l) => l.toFixed(1)),
  };
  // Each phase also goes to standard error as it ends: an older build may
  // never come back from the flood.
  const note = (what, value) =>
    console.error(`${what}: ${JSON.stringify(value)}`);
  results.oneEvent = await oneEvent(app, home, work);
  note("one event", results.oneEvent);
  results.working = [];
  for (const count of [0, 1, 14, 30]) {
    keepIslandOpen(probeFile);
    results.working.push(await working(app, home, work, count));
    note("working", results.working.at(-1));
  }
  results.flood = await flood(app, home, work);
  note("flood", results.flood);
  console.log(JSON.stringify(results, null, 2));
} finally {
  await app.stop();
  rmSync(home, { recursive: true, force: true });
}
