// The agent service the chat runs its turns through. The durable runtime
// registers itself here; until it does, command-line agents run straight on
// the core's run commands and "agent-event", and the in-app agent is not
// offered a run.
import { invoke, listen } from '../ipc';

export interface AgentRunEvent {
  kind: string;
  runId: string;
  [member: string]: unknown;
}

export interface RunOutcome {
  kind: 'done' | 'error';
  message: string;
  reply?: string;
  sessionId?: string | null;
  proposals?: unknown[];
}

export interface ChatStartRequest {
  agentId: string;
  message: string;
  scheduleJson: string;
  history: { role: 'user' | 'assistant'; text: string }[];
  memorySummary?: string;
  resume?: string;
  model?: string;
  modelOptions?: Record<string, string | boolean>;
  mode: string;
  approvalMode: string;
  expectedByok?: { baseUrl: string; model: string };
  images?: { mimeType: string; data: string }[];
  threadId: string;
  messageId: string;
  recoverRunId?: string;
}

export interface PermissionAnswer {
  runId: string;
  requestId: string;
  optionIds: string[];
}

export interface ChatAgentService {
  start(request: ChatStartRequest): Promise<{ runId: string }>;
  wait(runId: string): Promise<RunOutcome>;
  stop(runId: string): Promise<void>;
  subscribe(listener: (event: AgentRunEvent) => void): Promise<() => void>;
  respond(answer: PermissionAnswer): Promise<void>;
  steer?(runId: string, steer: { id: string; text: string }): Promise<void>;
}

export const IN_APP_UNAVAILABLE = 'AGENT_RUNTIME_UNAVAILABLE';

/** The request as the core's `agent_start` takes it: without the chat's own routing fields. */
export function coreStartRequest(request: ChatStartRequest): Record<string, unknown> {
  const core: Record<string, unknown> = { ...request };
  for (const key of ['threadId', 'messageId', 'recoverRunId', 'expectedByok']) delete core[key];
  return core;
}

export function commandAgentService(): ChatAgentService {
  return {
    async start(request) {
      if (request.agentId === 'zarp-durable' || request.agentId === 'zarp-managed') throw new Error(IN_APP_UNAVAILABLE);
      const answer = await invoke<{ runId: string } | string>('agent_start', { request: coreStartRequest(request) });
      return typeof answer === 'string' ? { runId: answer } : answer;
    },
    wait: (runId) => invoke<RunOutcome>('agent_wait', { runId }),
    stop: async (runId) => {
      await invoke('agent_stop', { runId });
    },
    respond: async (answer) => {
      await invoke('agent_respond_permission', { ...answer });
    },
    async subscribe(listener) {
      return listen<AgentRunEvent>('agent-event', (event) => listener(event.payload));
    },
  };
}

let registered: ChatAgentService | undefined;
let fallback: ChatAgentService | undefined;

/** Used by the durable runtime when it loads, and by tests. */
export function setChatAgentService(service: ChatAgentService | undefined): void {
  registered = service;
}

export function chatAgentService(): ChatAgentService {
  return registered ?? (fallback ??= commandAgentService());
}
