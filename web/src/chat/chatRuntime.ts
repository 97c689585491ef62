// What the chat keeps for the window while it is open: the approval cards and
// the per-thread token usage. It reaches the agent area, so only the chat
// panel and its settings import it; the requests other views make of the panel
// are in chatRequests.ts, which the first view can carry without the agents.
import { chatAgentService } from './agentService';
import type { AgentRunEvent } from './agentService';
import { createApprovalStore } from './approvals';
import { listeners } from './listeners';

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
