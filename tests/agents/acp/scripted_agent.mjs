// An Agent Client Protocol agent built with the protocol's SDK, standing in
// for the ACP agent programs in the client's tests. Each test writes a JSON
// script (path in ZARP_ACP_SCRIPT) saying how this agent answers; every
// request it receives and every answer it gets to its own requests is
// appended to ZARP_ACP_LOG as one JSON line, so that the test can check what
// the client sent and in which order.
//
// Script members (all optional):
//   stderr: text written to standard error at start
//   models: lines printed for the `models` argument (OpenCode's model list)
//   initialize: extra members of the initialize result
//   hangAfterInitialize: true → never answer anything after initialize
//   authenticate: list of per-attempt outcomes, {error: text} or {}
//   newSession / loadSession: result members; {error: {message, data}} fails;
//     loadSession.replay: updates sent while loading
//   afterNew: [{delayMs, configOptions}] announced with config_option_update
//   duringNew: [{method, params}] requests sent before session/new is answered
//   setConfigOption: {omitConfigOptions: true} answers without configOptions;
//     {confirm: false} leaves currentValue unchanged
//   prompt: steps run in order for session/prompt:
//     {update}, {request: {method, params}}, {stderr}, {exit}, {sleepMs},
//     {error: {message, data}} (the prompt fails), {stopReason}
import { appendFileSync, readFileSync } from "node:fs";
import { Readable, Writable } from "node:stream";
import { agent, ndJsonStream, RequestError } from "@agentclientprotocol/sdk";

const script = process.env.ZARP_ACP_SCRIPT ? JSON.parse(readFileSync(process.env.ZARP_ACP_SCRIPT, "utf8")) : {};
const logPath = process.env.ZARP_ACP_LOG;
const log = (entry) => {
  if (logPath) appendFileSync(logPath, JSON.stringify(entry) + "\n");
};
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const fail = (error) => new RequestError(error.code ?? -32000, error.message ?? "failed", error.data);

if (process.argv[2] === "models") {
  for (const line of script.models ?? []) process.stdout.write(line + "\n");
  process.exit(0);
}
if (script.stderr) process.stderr.write(script.stderr);

let session = null; // the session result as this agent keeps it
let authAttempt = 0;
let hanging = false;
const never = () => new Promise(() => {});

const stream = ndJsonStream(Writable.toWeb(process.stdout), Readable.toWeb(process.stdin));

// One request of the agent to the client; its answer (or error) is logged.
async function ask(client, request) {
  try {
    const result = await client.request(request.method, request.params);
    log({ answerTo: request.method, result });
  } catch (error) {
    log({ answerTo: request.method, error: { code: error.code, message: error.message } });
  }
}

function record(ctx) {
  log({ method: ctx.method, id: ctx.requestId, params: ctx.params });
}

function setOption(configId, value) {
  const behaviour = script.setConfigOption ?? {};
  for (const option of session.configOptions ?? []) {
    if (option.id === configId && behaviour.confirm !== false) option.currentValue = value;
  }
  return behaviour.omitConfigOptions ? {} : { configOptions: session.configOptions ?? [] };
}

async function announceLater(client, sessionId) {
  for (const step of script.afterNew ?? []) {
    await sleep(step.delayMs ?? 0);
    session.configOptions = step.configOptions;
    await client.notify("session/update", {
      sessionId,
      update: { sessionUpdate: "config_option_update", configOptions: step.configOptions },
    });
  }
}

const app = agent({ name: "scripted-acp-agent" })
  .onRequest("initialize", async (ctx) => {
    record(ctx);
    if (script.hangAfterInitialize) hanging = true;
    return { protocolVersion: 1, agentCapabilities: { loadSession: true }, authMethods: [], ...(script.initialize ?? {}) };
  })
  .onRequest("authenticate", async (ctx) => {
    record(ctx);
    if (hanging) return never();
    const outcome = (script.authenticate ?? [])[authAttempt++] ?? {};
    if (outcome.error) throw fail({ message: outcome.error });
    return {};
  })
  .onRequest("session/new", async (ctx) => {
    record(ctx);
    if (hanging) return never();
    const planned = script.newSession ?? {};
    for (const request of script.duringNew ?? []) await ask(ctx.client, request);
    if (planned.error) throw fail(planned.error);
    session = structuredClone({ sessionId: "session-new", ...planned });
    announceLater(ctx.client, session.sessionId);
    return session;
  })
  .onRequest("session/load", async (ctx) => {
    record(ctx);
    const planned = script.loadSession ?? {};
    if (planned.error) throw fail(planned.error);
    for (const update of planned.replay ?? [])
      await ctx.client.notify("session/update", { sessionId: ctx.params.sessionId, update });
    const { replay, ...result } = planned;
    session = structuredClone({ configOptions: [], ...result });
    return session;
  })
  .onRequest("session/set_config_option", async (ctx) => {
    record(ctx);
    return setOption(ctx.params.configId, ctx.params.value);
  })
  // Not in the stable schema: an extension method with its params as sent.
  .onRequest("session/set_model", (params) => params, async (ctx) => {
    record(ctx);
    if (session.models) session.models.currentModelId = ctx.params.modelId;
    return {};
  })
  .onRequest("session/set_mode", async (ctx) => {
    record(ctx);
    return {};
  })
  .onRequest("session/prompt", async (ctx) => {
    record(ctx);
    const sessionId = ctx.params.sessionId;
    let stopReason = "end_turn";
    for (const step of script.prompt ?? []) {
      if (step.update) await ctx.client.notify("session/update", { sessionId, update: step.update });
      if (step.request) await ask(ctx.client, { ...step.request, params: { sessionId, ...step.request.params } });
      if (step.stderr) process.stderr.write(step.stderr);
      if (step.sleepMs) await sleep(step.sleepMs);
      if (step.exit !== undefined) process.exit(step.exit);
      if (step.error) throw fail(step.error);
      if (step.stopReason) stopReason = step.stopReason;
    }
    return { stopReason };
  })
  .onNotification("session/cancel", (ctx) => record(ctx));

const connection = app.connect(stream);
await connection.closed;
