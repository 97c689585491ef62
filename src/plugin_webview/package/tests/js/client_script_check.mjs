// Drives the client script (its path is the first argument) in node with a
// stand-in window and transport, and prints one line per check that fails.
import { pathToFileURL } from "node:url";

const listeners = new Map();
globalThis.window = {
  addEventListener: (name, fn) => listeners.set(name, [...(listeners.get(name) ?? []), fn]),
  removeEventListener: (name, fn) => listeners.set(name, (listeners.get(name) ?? []).filter((f) => f !== fn)),
  dispatch: (name, detail) => (listeners.get(name) ?? []).forEach((fn) => fn({ detail })),
};
const { createPluginClient } = await import(pathToFileURL(process.argv[2]).href);
const failures = [];
const check = (ok, what) => ok || failures.push(what);
const tick = () => new Promise((resolve) => setTimeout(resolve, 5));

// Sequence numbers from 1 in sending order; one request at a time.
{
  const sent = [];
  let inFlight = 0;
  let most = 0;
  const client = createPluginClient(async (r) => {
    inFlight += 1;
    most = Math.max(most, inFlight);
    sent.push(r);
    await tick();
    inFlight -= 1;
    return { ok: r.sequence };
  });
  check(Object.isFrozen(client) && Object.isFrozen(client.storage), "client and storage frozen");
  const answers = await Promise.all([client.ping(), client.log("m"), client.storage.write("k", 1, 0)]);
  check(JSON.stringify(sent.map((r) => r.sequence)) === "[1,2,3]", "sequence numbers 1, 2, 3");
  check(most === 1, "one request in flight");
  check(sent[2].method === "storage.write" && sent[2].params.revision === 0, "storage.write params");
  check(answers[0].ok === 1, "answer passed through");
}
// The 33rd pending request is refused and never sent.
{
  let sent = 0;
  const client = createPluginClient(() => {
    sent += 1;
    return new Promise(() => {});
  }, { timeoutMs: 100000 });
  for (let i = 0; i < 32; i++) client.ping().catch(() => {});
  let error = "";
  await client.ping().catch((e) => (error = e.message));
  await tick();
  check(error === "plugin_queue_full", "33rd request: plugin_queue_full, got " + error);
  check(sent === 1, "only the first is sent");
}
// A time-out stops the client for good.
{
  const client = createPluginClient(() => new Promise(() => {}), { timeoutMs: 20 });
  let first = "";
  await client.ping().catch((e) => (first = e.message));
  let second = "";
  await client.ping().catch((e) => (second = e.message));
  check(first === "plugin_request_timeout", "time-out, got " + first);
  check(second === "plugin_session_closed", "closed after a time-out, got " + second);
}
// Commands: text details only; a throwing handler logs once, cut to 1,000 characters.
{
  const sent = [];
  const client = createPluginClient(async (r) => (sent.push(r), null));
  const seen = [];
  client.onCommand((c) => {
    seen.push(c);
    throw new Error("x".repeat(1500));
  });
  window.dispatch("zarp-plugin-command", { command: 7 });
  window.dispatch("zarp-plugin-command", { command: "go" });
  await tick();
  await tick();
  check(JSON.stringify(seen) === '["go"]', "only text commands reach the handler");
  const logs = sent.filter((r) => r.method === "runtime.log");
  check(logs.length === 1 && logs[0].params.message.length === 1000, "one log of 1,000 characters");
  let woke = "";
  const stop = client.onWake((w) => (woke = w));
  window.dispatch("zarp-plugin-wake");
  await tick();
  check(woke === "deadline", "wake handler gets deadline");
  stop();
  client.close();
  let closed = "";
  await client.ping().catch((e) => (closed = e.message));
  check(closed === "plugin_session_closed", "closed client refuses");
  check((listeners.get("zarp-plugin-command") ?? []).length === 0, "close removes the listeners");
}
for (const f of failures) console.log("FAIL " + f);
process.exit(failures.length === 0 ? 0 : 1);
