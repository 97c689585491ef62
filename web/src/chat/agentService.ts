// The agent service the chat runs its turns through: what the chat needs of
// the agent area's service (web/src/agent), named here so that tests can give
// the panel a scripted one.
import { agentService } from '../agent';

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
  subscribe(listener: (event: AgentRunEvent) => void): (() => void) | Promise<() => void>;
  respond(answer: PermissionAnswer): Promise<void>;
  steer?(runId: string, steer: { id: string; text: string }): Promise<void>;
  /** The runs the last session left unfinished, with the chat message each was answering. */
  list?(): Promise<{ runId: string; agentId: string; threadId?: string; messageId?: string }[]>;
}

/** The agent area's service, which routes in-app and command-line runs through their durable runtimes. */
const defaultService = (): ChatAgentService => agentService();

let registered: ChatAgentService | undefined;

/** Tests give the chat a service of their own; undefined goes back to the agent area's. */
export function setChatAgentService(service: ChatAgentService | undefined): void {
  registered = service;
}

export function chatAgentService(): ChatAgentService {
  return registered ?? defaultService();
}
