// What the chat keeps for the window while it is open: the approval cards,
// the per-thread token usage, and the requests other views make of the panel
// ("Add to AI Chat", the morning brief, the tray's deferral).
import { chatAgentService } from './agentService';
import type { AgentRunEvent } from './agentService';
import { createApprovalStore } from './approvals';
import type { WorkspaceStore } from '../workspace/store';
import { taskReference, type ChatReference } from './references';

export interface ThreadUsage {
  /** The usage key of the assistant the figures are of (usageKey). */
  providerKey: string;
  kind: string;
  source: 'acp' | 'api' | 'cli';
  usedTokens: number;
  contextWindowTokens: number | null;
  inputTokens: number | null;
  outputTokens: number | null;
}

const num = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : null);

/**
 * Reads a "usage" run event as the thread's figures: a "turn" counts input
 * plus output, else `used`. `api`: the run bills by model API tokens (the cloud
 * model, the in-app agent over the own-key endpoint or hosted account).
 */
export function threadUsageOf(event: AgentRunEvent, providerKey: string, api = false): ThreadUsage | undefined {
  const metric = typeof event.metric === 'string' ? event.metric : '';
  const input = num(event.input);
  const output = num(event.output);
  const used = metric === 'turn' ? (input ?? 0) + (output ?? 0) : num(event.used);
  if (used === null) return undefined;
  return {
    providerKey,
    kind: metric,
    source: metric === 'context' ? 'acp' : api ? 'api' : 'cli',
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

export interface UsageState {
  /** The saved own-key window and the usage key of the own-key endpoint; undefined until first read. */
  byokContextWindowTokens?: number | null;
  byokProviderKey?: string;
  threads: Record<string, ThreadUsage>;
}

let usage: UsageState = { threads: {} };
const usageChanged = listeners<void>();

const dropApiFigures = (threads: Record<string, ThreadUsage>) =>
  Object.fromEntries(Object.entries(threads).filter(([, figures]) => figures.source !== 'api'));

export const chatUsage = {
  of: (threadId: string) => usage.threads[threadId],
  record(threadId: string, event: AgentRunEvent, providerKey: string, api = false) {
    const figures = threadUsageOf(event, providerKey, api);
    if (!figures) return;
    usage = { ...usage, threads: { ...usage.threads, [threadId]: figures } };
    usageChanged.emit();
  },
  /**
   * Takes the own-key settings as saved. Once the window or the endpoint
   * changes, the API figures of every thread were measured against the old
   * one and are dropped.
   */
  setByok(contextWindowTokens: number | null, providerKey: string) {
    const known = usage.byokProviderKey !== undefined;
    const changed =
      known && (usage.byokContextWindowTokens !== contextWindowTokens || usage.byokProviderKey !== providerKey);
    if (known && !changed) return;
    usage = {
      byokContextWindowTokens: contextWindowTokens,
      byokProviderKey: providerKey,
      threads: changed ? dropApiFigures(usage.threads) : usage.threads,
    };
    usageChanged.emit();
  },
  subscribe: (listener: () => void) => usageChanged.on(listener),
  snapshot: () => usage,
  /** Forgets everything (tests). */
  reset() {
    usage = { threads: {} };
    usageChanged.emit();
  },
};

/**
 * The figures a thread shows for the chosen assistant: none when they are of
 * another one; an API run that reported no window takes the saved own-key
 * window when it ran on the own-key endpoint.
 */
export function shownUsage(state: UsageState, threadId: string, providerKey: string): ThreadUsage | undefined {
  const figures = state.threads[threadId];
  if (!figures || figures.providerKey !== providerKey) return undefined;
  if (figures.contextWindowTokens === null && figures.source === 'api' && providerKey === state.byokProviderKey)
    return { ...figures, contextWindowTokens: state.byokContextWindowTokens ?? null };
  return figures;
}

export const approvalStore = createApprovalStore((answer) => chatAgentService().respond(answer));

/** What another view asks of the panel: open it, and put a text (or a whole turn) in. */
export type ChatRequest =
  | { kind: 'draft'; text: string }
  | { kind: 'references'; references: ChatReference[] }
  | { kind: 'turn'; turn: PanelTurn }
  | { kind: 'open' };

/** What a run tracker hears: "starting", then the run's id once known, then null when the turn ends. */
export type RunTracker = (state: string | null) => void;

export interface PanelTurn {
  message: string;
  /** "new" opens a new thread; "morning-brief" the thread of that title (made when missing). */
  thread: 'new' | 'morning-brief';
  /** What the thread shows for the message, when the message itself is long and meant for the assistant. */
  display?: string;
  track?: RunTracker;
  /** Called with the finished turn's reply. */
  done?: (reply: { text: string; error?: string } | undefined) => void;
}

const requests = listeners<ChatRequest>();
const queued: ChatRequest[] = [];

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

/** Puts items into the chat's next message and opens the panel. */
export function addToChat(references: ChatReference[]) {
  if (references.length > 0) requestChat({ kind: 'references', references });
}

/** Puts tasks into the chat's next message (their rows' "Add to AI Chat" and Ctrl+L). */
export function addTasksToChat(store: WorkspaceStore, taskIds: readonly string[]) {
  const state = store.getState();
  addToChat(taskIds.flatMap((id) => taskReference(state, id) ?? []));
}

/**
 * Opens the panel and sends a message in a fresh context, in a new thread or
 * the morning brief's. Resolves with the finished turn's reply.
 */
export function assistantPanelTurn(
  message: string,
  options: { thread?: PanelTurn['thread']; track?: RunTracker; display?: string } = {},
): Promise<{ text: string; error?: string } | undefined> {
  return new Promise((done) =>
    requestChat({
      kind: 'turn',
      turn: {
        message,
        thread: options.thread ?? 'new',
        track: options.track,
        done,
        ...(options.display ? { display: options.display } : {}),
      },
    }),
  );
}

let opener: (() => void) | undefined;
/** The layout registers how the panel opens. */
export function setChatPanelOpener(open: (() => void) | undefined) {
  opener = open;
}
export function openChatPanel() {
  opener?.();
}
