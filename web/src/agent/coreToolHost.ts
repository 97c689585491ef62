// The core's calendar tools as the in-app agent sees them: the catalogue, a
// tool session per turn, tool calls and the risk check of a proposal call.
import { invoke } from '../ipc';
import type { CommandCall } from './durableSql';
import type { ByokEndpoint } from './modelTransport';

export interface ToolDescription {
  name: string;
  description: string;
  inputSchema: Record<string, unknown>;
  annotations?: { readOnlyHint?: boolean };
}

export interface ToolResult {
  content: { text: string; type: string }[];
  isError: boolean;
}

export interface ToolCallAnswer {
  result: ToolResult;
  proposal?: Record<string, unknown> | null;
}

export interface OpenSessionRequest {
  scheduleJson: string;
  mode: string;
  approvalMode: string;
  message: string;
  memorySummary?: string;
  history?: { role: string; text: string }[];
  resumed: boolean;
  images: { mimeType: string; data: string }[];
}

export interface OpenedSession {
  handle: string;
  tools: string[];
  prompt: string;
}

export interface RiskRequest {
  toolName: string;
  arguments: unknown;
  expectedByok?: ByokEndpoint | null;
  modelOptions?: Record<string, unknown> | null;
}

export interface CoreToolHost {
  catalog(): Promise<ToolDescription[]>;
  open(request: OpenSessionRequest): Promise<OpenedSession>;
  call(handle: string, name: string, args?: Record<string, unknown>): Promise<ToolCallAnswer>;
  close(handle: string): Promise<void>;
  assessRisk(request: RiskRequest, signal: AbortSignal): Promise<boolean>;
}

export function createCoreToolHost(call: CommandCall = (cmd, args) => invoke(cmd, args)): CoreToolHost {
  return {
    catalog: async () => (await call('agent_tool_catalog', {})) as ToolDescription[],
    open: async (request) => (await call('agent_tool_session_open', { request })) as OpenedSession,
    call: async (handle, name, args) =>
      (await call('agent_tool_call', { handle, name, arguments: args ?? {} })) as ToolCallAnswer,
    close: async (handle) => void (await call('agent_tool_session_close', { handle })),
    async assessRisk(request, signal) {
      if (signal.aborted) return false;
      const runId = crypto.randomUUID();
      const stop = () => void call('agent_byok_stop', { runId }).catch(() => undefined);
      signal.addEventListener('abort', stop, { once: true });
      try {
        const answer = await call('agent_assess_risk', { request: { ...request, runId } });
        return !signal.aborted && answer === true;
      } catch {
        return false;
      } finally {
        signal.removeEventListener('abort', stop);
      }
    },
  };
}

export const resultText = (result: ToolResult): string =>
  result.content
    .filter((part) => part.type === 'text')
    .map((part) => part.text)
    .join('\n');

/** The page's host of the core's tool commands. */
export const coreToolHost: CoreToolHost = createCoreToolHost();
