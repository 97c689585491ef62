// The runner of the chat's "managed" assistant: each run streams one reply
// of the hosted model through the core's cloud_ai_stream for the signed-in
// account and turns its server-sent deltas into the chat's run events. At
// most eight runs at once; a run ends after 210 s, and when the signed-in
// account changes ("CLOUD_STALE_ACCOUNT"), since its reply belongs to the
// account that asked.
import { Channel, invoke } from '../ipc';
import type { AgentRunEvent, ChatAgentService, ChatStartRequest, RunOutcome } from '../chat/agentService';

export const CLOUD_RUN_LIMIT = 8;
export const CLOUD_RUN_TIMEOUT_MS = 210_000;
export const AI_BUSY = 'AI_BUSY';
export const AI_UNAVAILABLE = 'AI_UNAVAILABLE';
export const AI_TIMEOUT = 'AI_TIMEOUT';
export const AI_CANCELLED = 'AI_CANCELLED';
export const CLOUD_STALE_ACCOUNT = 'CLOUD_STALE_ACCOUNT';
export const CLOUD_LOGIN_REQUIRED = 'CLOUD_LOGIN_REQUIRED';
/** How many ended runs keep their outcome for a late wait. */
const ENDED_KEPT = 64;

export type CloudStreamEvent =
  { type: 'head'; status: number; content_type: string } | { type: 'chunk'; data: number[] } | { type: 'end' };

export interface CloudModelPorts {
  /** cloud_ai_stream: resolves after "end", rejects with the core's failure text. */
  stream(owner: string, body: Record<string, unknown>, onEvent: (event: CloudStreamEvent) => void): Promise<void>;
  /** cloud_ai_abort. */
  abort(owner: string, requestId: string): Promise<void>;
  /** The signed-in account's owner id, or null (the local workspace). */
  activeOwner(): string | null;
  /** Calls back whenever the active owner changes; returns the unsubscribe. */
  onOwnerChange(listener: (owner: string | null) => void): () => void;
  newId(): string;
}

interface Run {
  owner: string;
  text: string;
  outcome: Promise<RunOutcome>;
  settle: (outcome: RunOutcome) => void;
  ended: boolean;
}

function failureText(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  return typeof reason === 'string' ? reason : String(reason);
}

/** The error a non-2xx reply names: its `error.code`, its `error` text, or the status. */
function errorOfReply(status: number, body: string): string {
  try {
    const parsed: unknown = JSON.parse(body);
    if (parsed && typeof parsed === 'object' && 'error' in parsed) {
      const error = parsed.error;
      if (typeof error === 'string' && error) return error;
      if (error && typeof error === 'object' && typeof (error as { code?: unknown }).code === 'string')
        return (error as { code: string }).code;
    }
  } catch {
    // not JSON: the status says it
  }
  return `HTTP ${status}`;
}

/** The chat request the backend reads: the conversation, then this message. */
export function cloudChatBody(requestId: string, request: ChatStartRequest): Record<string, unknown> {
  const messages = [
    ...request.history.map((turn) => ({ role: turn.role, content: turn.text })),
    { role: 'user', content: request.message },
  ];
  return {
    requestId,
    stream: true,
    ...(request.model ? { model: request.model } : {}),
    messages,
    schedule: request.scheduleJson,
    ...(request.memorySummary ? { memorySummary: request.memorySummary } : {}),
  };
}

/** Splits server-sent events as their bytes arrive; calls `onData` with each event's data. */
function sseReader(onData: (data: string) => void) {
  const decoder = new TextDecoder();
  let buffered = '';
  const drain = (final: boolean) => {
    const events = buffered.replace(/\r\n/g, '\n').split('\n\n');
    buffered = final ? '' : (events.pop() ?? '');
    for (const event of events) {
      const data = event
        .split('\n')
        .filter((line) => line.startsWith('data:'))
        .map((line) => line.slice(5).replace(/^ /, ''))
        .join('\n');
      if (data) onData(data);
    }
  };
  return {
    push(bytes: number[]) {
      buffered += decoder.decode(new Uint8Array(bytes), { stream: true });
      drain(false);
    },
    end() {
      buffered += decoder.decode();
      drain(true);
    },
  };
}

export function createCloudModelRunner(ports: CloudModelPorts): ChatAgentService {
  const runs = new Map<string, Run>();
  const ended = new Map<string, Promise<RunOutcome>>();
  const listeners = new Set<(event: AgentRunEvent) => void>();
  const emit = (event: AgentRunEvent) => listeners.forEach((listener) => listener(event));
  const running = () => [...runs.values()].filter((run) => !run.ended).length;

  const finish = (runId: string, outcome: RunOutcome) => {
    const run = runs.get(runId);
    if (!run || run.ended) return;
    run.ended = true;
    runs.delete(runId);
    ended.set(runId, run.outcome);
    if (ended.size > ENDED_KEPT) ended.delete(ended.keys().next().value as string);
    emit({ kind: outcome.kind, runId, message: outcome.message });
    run.settle(outcome);
  };
  const endWith = (runId: string, code: string) => {
    const run = runs.get(runId);
    if (!run || run.ended) return;
    // The core's stream stops too; its own answer then changes nothing.
    void ports.abort(run.owner, runId).catch(() => undefined);
    finish(runId, { kind: 'error', message: code });
  };

  ports.onOwnerChange((owner) => {
    for (const [runId, run] of runs) if (run.owner !== owner) endWith(runId, CLOUD_STALE_ACCOUNT);
  });

  return {
    async start(request) {
      const owner = ports.activeOwner();
      if (!owner || owner === 'local') throw new Error(CLOUD_LOGIN_REQUIRED);
      if (running() >= CLOUD_RUN_LIMIT) throw new Error(AI_BUSY);
      const runId = ports.newId();
      let settle: (outcome: RunOutcome) => void = () => undefined;
      const outcome = new Promise<RunOutcome>((resolve) => (settle = resolve));
      const run: Run = { owner, text: '', outcome, settle, ended: false };
      runs.set(runId, run);
      const timer = setTimeout(() => endWith(runId, AI_TIMEOUT), CLOUD_RUN_TIMEOUT_MS);
      void outcome.then(() => clearTimeout(timer));

      let status = 0;
      let errorBody = '';
      const errorDecoder = new TextDecoder();
      const sse = sseReader((data) => {
        if (data === '[DONE]' || run.ended) return;
        try {
          const parsed: unknown = JSON.parse(data);
          const delta = parsed && typeof parsed === 'object' ? (parsed as { delta?: unknown }).delta : undefined;
          if (typeof delta === 'string' && delta) {
            run.text += delta;
            emit({ kind: 'text', runId, text: delta });
          }
        } catch {
          // an event that is not JSON carries no text
        }
      });
      const onEvent = (event: CloudStreamEvent) => {
        if (run.ended) return;
        if (event.type === 'head') status = event.status;
        else if (event.type === 'chunk') {
          if (status >= 200 && status < 300) sse.push(event.data);
          else errorBody += errorDecoder.decode(new Uint8Array(event.data), { stream: true });
        } else if (status >= 200 && status < 300) sse.end();
      };
      ports.stream(owner, cloudChatBody(runId, request), onEvent).then(
        () => {
          if (status >= 200 && status < 300) finish(runId, { kind: 'done', message: run.text, reply: run.text });
          else finish(runId, { kind: 'error', message: errorOfReply(status, errorBody + errorDecoder.decode()) });
        },
        (reason: unknown) => finish(runId, { kind: 'error', message: failureText(reason) }),
      );
      return { runId };
    },
    wait(runId) {
      const outcome = runs.get(runId)?.outcome ?? ended.get(runId);
      return outcome ?? Promise.reject(new Error(AI_UNAVAILABLE));
    },
    async stop(runId) {
      endWith(runId, AI_CANCELLED);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    async respond() {
      // The hosted assistant asks for no permissions.
    },
  };
}

/** The ports of the desktop: the core's commands and the workspace's owner. */
export function cloudModelPorts(owners: {
  getState: () => { owner: string | null };
  subscribe: (listener: (next: { owner: string | null }) => void) => () => void;
}): CloudModelPorts {
  return {
    async stream(owner, body, onEvent) {
      const channel = new Channel<CloudStreamEvent>(onEvent);
      try {
        await invoke('cloud_ai_stream', { owner, body, onEvent: channel });
      } finally {
        channel.close();
      }
    },
    async abort(owner, requestId) {
      await invoke('cloud_ai_abort', { owner, id: requestId });
    },
    activeOwner: () => owners.getState().owner,
    onOwnerChange(listener) {
      let last = owners.getState().owner;
      return owners.subscribe((next) => {
        if (next.owner === last) return;
        last = next.owner;
        listener(next.owner);
      });
    },
    newId: () => crypto.randomUUID(),
  };
}
