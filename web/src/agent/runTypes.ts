// The records the chat and both runtimes share: a run's start request, its
// outcome, its events and numbered proposals.
import type { PromptImage } from './framework/messages';
import type { ByokEndpoint } from './modelTransport';

export const IN_APP_AGENT_ID = 'zarp-durable';
/** The base URL that stands for the hosted model account instead of an own endpoint. */
export const HOSTED_BASE_URL = 'chatgpt://plan';
export const CHAT_TURN_ENTRY = 'zarp.chat-turn';
export const EXPIRED_APPROVAL = 'This approval request has expired.';

export interface ConversationTurn {
  role: 'user' | 'assistant';
  text: string;
}

export interface StartRequest {
  agentId: string;
  message: string;
  scheduleJson: string;
  history?: ConversationTurn[];
  memorySummary?: string;
  resume?: string | number | null;
  model?: string;
  modelOptions?: Record<string, unknown> | null;
  mode?: string;
  approvalMode?: string;
  images?: PromptImage[];
  threadId?: string;
  messageId?: string;
  recoverRunId?: string;
  expectedByok?: ByokEndpoint | null;
}

/** One proposal of a run, numbered within the run. */
export type AgentProposal = { sequence: number } & Record<string, unknown>;

export interface RunOutcome {
  kind: 'done' | 'error';
  message: string;
  reply: string;
  sessionId: string | null;
  proposals: AgentProposal[];
}

export type AgentEvent = { kind: string; runId: string } & Record<string, unknown>;
export type AgentEventListener = (event: AgentEvent) => void;

export interface PermissionAnswer {
  runId: string;
  requestId: string;
  optionIds: unknown;
}

export interface RecoverableRun {
  runId: string;
  agentId: string;
  threadId?: string;
  messageId?: string;
}

/** What the agent service asks of each runtime. */
export interface AgentRuntime {
  start(request: StartRequest): Promise<{ runId: string }>;
  wait(runId: string): Promise<RunOutcome>;
  stop(runId: string): Promise<void>;
  subscribe(listener: AgentEventListener): () => void;
  respond(answer: PermissionAnswer): Promise<void>;
  recoverable(): Promise<RecoverableRun[]>;
  discard(runIds: readonly string[]): Promise<void>;
  hasReviewed(): boolean;
  close(): void;
  steer?(runId: string, steer: { id: string; text: string }): Promise<void>;
}

const WORKSPACE_LISTS = ['tasks', 'taskUpdates', 'projects', 'projectUpdates', 'notes', 'noteUpdates'] as const;

/**
 * The "proposal" event of a numbered proposal: the workspace lists, which a
 * proposal record keeps at its top level, are nested under `workspace`.
 */
export function proposalEvent(runId: string, proposal: AgentProposal): AgentEvent {
  const workspace: Record<string, unknown> = {};
  const source =
    typeof proposal.workspace === 'object' && proposal.workspace !== null
      ? (proposal.workspace as Record<string, unknown>)
      : proposal;
  for (const list of WORKSPACE_LISTS) {
    const value = source[list];
    if (Array.isArray(value) && value.length > 0) workspace[list] = value;
  }
  return {
    kind: 'proposal',
    runId,
    sequence: proposal.sequence,
    summary: proposal.summary ?? '',
    blocks: proposal.blocks ?? [],
    updates: proposal.updates ?? [],
    deletes: proposal.deletes ?? [],
    recurringDeletes: proposal.recurringDeletes ?? [],
    workspace,
  };
}

/** A proposal's JSON without its number: two proposals with the same changes are one. */
export function proposalKey(proposal: Record<string, unknown>): string {
  const { sequence: _sequence, ...rest } = proposal;
  void _sequence;
  return JSON.stringify(rest);
}
