// What the chat keeps for the window while it is open: the approval cards,
// the per-thread token usage, and the requests other views make of the panel
// ("Add to AI Chat", the morning brief, the tray's deferral).
import { chatAgentService } from './agentService';
import type { AgentRunEvent } from './agentService';
import { createApprovalStore } from './approvals';

export interface ThreadUsage {
  kind: string;
  source: 'acp' | 'api' | 'cli';
  usedTokens: number;
  contextWindowTokens: number | null;
  inputTokens: number | null;
  outputTokens: number | null;
}

const num = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : null);

/** Reads a "usage" run event as the thread's figures: a "turn" counts input plus output, else `used`. */
export function threadUsageOf(event: AgentRunEvent, managed = false): ThreadUsage | undefined {
  const metric = typeof event.metric === 'string' ? event.metric : '';
  const input = num(event.input);
  const output = num(event.output);
  const used = metric === 'turn' ? (input ?? 0) + (output ?? 0) : num(event.used);
  if (used === null) return undefined;
  return {
    kind: metric,
    source: metric === 'context' ? 'acp' : managed ? 'api' : 'cli',
    usedTokens: used,
    contextWindowTokens: num(event.size),
    inputTokens: input,
    outputTokens: output,
  };
}

function listeners<T>() {
  const set = new Set<(value: T) => void>();
  return {
    on(listener: (value: T) => void) {
      set.add(listener);
      return () => void set.delete(listener);
    },
    emit(value: T) {
      for (const listener of [...set]) listener(value);
    },
    size: () => set.size,
  };
}

let usage: Record<string, ThreadUsage> = {};
const usageChanged = listeners<void>();

export const chatUsage = {
  of: (threadId: string) => usage[threadId],
  record(threadId: string, event: AgentRunEvent) {
    const figures = threadUsageOf(event);
    if (!figures) return;
    usage = { ...usage, [threadId]: figures };
    usageChanged.emit();
  },
  subscribe: (listener: () => void) => usageChanged.on(listener),
  snapshot: () => usage,
};

export const approvalStore = createApprovalStore((answer) => chatAgentService().respond(answer));

/** What another view asks of the panel: open it, and put a text (or a whole turn) in. */
export type ChatRequest =
  { kind: 'draft'; text: string } | { kind: 'send'; text: string; context?: 'fresh' } | { kind: 'open' };

const requests = listeners<ChatRequest>();
let queued: ChatRequest[] = [];

/** Asks the panel; a request made while the panel is closed waits until it opens. */
export function requestChat(request: ChatRequest, open: () => void = openChatPanel) {
  if (requests.size() > 0) requests.emit(request);
  else queued.push(request);
  open();
}

export function onChatRequest(listener: (request: ChatRequest) => void): () => void {
  const stop = requests.on(listener);
  for (const request of queued.splice(0)) listener(request);
  return stop;
}

let opener: (() => void) | undefined;
/** The layout registers how the panel opens. */
export function setChatPanelOpener(open: (() => void) | undefined) {
  opener = open;
}
export function openChatPanel() {
  opener?.();
}

export function resetChatRequestsForTests() {
  queued = [];
}
