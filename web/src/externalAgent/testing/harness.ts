// A front end with a real workspace store, persistence engine and transaction,
// behind the fake shell: the core's side is routed commands. Requests reach
// the page through the gateway event and come back through
// `external_mcp_respond`, as in the application.
import { installFakeShell, type FakeShell } from '../../ipc/testing/fakeShell';
import { sha256Text } from '../../workspace/canonicalJson';
import { deviceTimeZone } from '../../workspace/timeZones';
import type { WorkspaceDocument } from '../../workspace/document';
import { createWorkspace, type Workspace } from '../../workspace/workspace';
import { fakeRepository, type FakeRepository } from '../../workspace/testing/fakeRepository';
import type { ToolServices } from '../context';
import { createLocalAgentConnection, grantDeps, type NewConnection } from '../index';
import { requestDeps, startExternalAgentGateway } from '../gateway';
import { GATEWAY_EVENT } from '../requests';

export const DEVICE_ID = 'device-1';
// The device's own zone, as the page's decisions use it.
export const ZONE = deviceTimeZone() ?? 'UTC';
export const START_MS = Date.UTC(2026, 11, 16, 9, 0, 0);

export interface Harness {
  shell: FakeShell;
  workspace: Workspace;
  /** The stored side: what the persistence engine wrote. */
  repository: FakeRepository;
  clock: { now: number };
  plans: Record<string, unknown>[];
  /** Focus context the plugins give agents. */
  focus: { snapshot: Record<string, unknown> | undefined };
  connect: (request?: Partial<NewConnection>) => Promise<Connection>;
  stop: () => void;
}

export interface Connection {
  id: string;
  hash: string;
  snippet: unknown;
  /** Sends one JSON-RPC message as the relay would and gives the answer the page sent back. */
  send: (rpc: unknown, options?: { legacy?: boolean; hash?: string; deviceId?: string }) => Promise<unknown>;
  /** `tools/call` in metadata mode; gives the tool result. */
  call: (name: string, args?: Record<string, unknown>) => Promise<ToolResult>;
}

export interface ToolResult {
  isError?: boolean;
  structuredContent: Record<string, unknown> & { code?: string; data?: unknown };
  content: { type: string; text: string }[];
}

const META = {
  'io.modelcontextprotocol/protocolVersion': '2026-07-28',
  'io.modelcontextprotocol/clientCapabilities': {},
};

export async function startHarness(
  document: Partial<WorkspaceDocument> = {},
  options: { label?: string } = {},
): Promise<Harness> {
  const shell = installFakeShell({ label: options.label });
  const clock = { now: START_MS };
  const plans: Record<string, unknown>[] = [];
  const focus: { snapshot: Record<string, unknown> | undefined } = { snapshot: undefined };
  let ids = 0;
  const newId = () => `00000000-0000-4000-8000-${String((ids += 1)).padStart(12, '0')}`;
  const answers = new Map<string, (response: unknown) => void>();
  const tokens = new Map<string, string>();

  shell.handle('external_mcp_start', () => ({ resolve: null }));
  shell.handle('external_mcp_respond', (args) => {
    answers.get(args.requestId as string)?.(args.response);
    return { resolve: null };
  });
  shell.handle('external_mcp_credential', async (args) => {
    const token = `token-${args.connectionId as string}`;
    tokens.set(args.connectionId as string, token);
    const path = `/home/u/.local/share/zarp/external-mcp/${args.connectionId as string}.json`;
    return {
      resolve: {
        path,
        deviceId: DEVICE_ID,
        hash: await sha256Text(token),
        serverName: 'zarp-calendar',
        command: '/home/u/.local/share/zarp/external-mcp/zarp-calendar-mcp',
        args: ['--connection', path],
      },
    };
  });
  shell.handle('local_plan', (args) => {
    plans.push(args.request as Record<string, unknown>);
    return { resolve: { suggestions: [{ title: 'Plan' }] } };
  });

  const workspace = createWorkspace({ saveDelay: 0 });
  const repository = fakeRepository({ snapshot: { document: { ...document } } });
  workspace.persistence.configure({ repository });
  await workspace.persistence.adopt();

  const routed = requestDeps(workspace);
  const services: ToolServices = {
    localPlan: routed.services.localPlan,
    pluginSnapshot: () => focus.snapshot,
    timeZone: () => ZONE,
    now: () => clock.now,
    newId,
  };
  const deps = {
    ...requestDeps(workspace),
    services: { ...services, localPlan: requestDeps(workspace).services.localPlan },
  };
  deps.announce = (event, detail) => window.dispatchEvent(new CustomEvent(event, { detail }));
  const stop = await startExternalAgentGateway(deps);
  const grants = { ...grantDeps(workspace), newId, now: () => clock.now, timeZone: () => ZONE };
  let requests = 0;

  async function connect(request: Partial<NewConnection> = {}): Promise<Connection> {
    const snippet = await createLocalAgentConnection(grants, {
      name: request.name ?? 'Test agent',
      scopes: request.scopes ?? [],
      resources: request.resources ?? {},
    });
    const id = snippet.connectionId;
    const hash = await sha256Text(tokens.get(id)!);
    const send: Connection['send'] = (rpc, options = {}) =>
      new Promise((resolve) => {
        requests += 1;
        const requestId = `request-${requests}`;
        answers.set(requestId, resolve);
        shell.emit(GATEWAY_EVENT, {
          requestId,
          connectionId: id,
          deviceId: options.deviceId ?? DEVICE_ID,
          credentialHash: options.hash ?? hash,
          legacy: options.legacy ?? false,
          rpc,
        });
      });
    const call: Connection['call'] = async (name, args = {}) => {
      const answer = (await send({
        jsonrpc: '2.0',
        id: requests + 1,
        method: 'tools/call',
        params: { name, arguments: { source: 'device', deviceId: DEVICE_ID, ...args }, _meta: META },
      })) as { result?: ToolResult; error?: unknown };
      if (!answer.result) throw new Error(`no result: ${JSON.stringify(answer)}`);
      return answer.result;
    };
    return { id, hash, snippet, send, call };
  }

  return { shell, workspace, repository, clock, plans, focus, connect, stop };
}

/** The tool's data, or the failure with its code. */
export function dataOf(result: ToolResult): Record<string, unknown> {
  if (result.isError) throw new Error(`tool failed with ${String(result.structuredContent.code)}`);
  return result.structuredContent.data as Record<string, unknown>;
}

export const codeOf = (result: ToolResult) => (result.isError ? result.structuredContent.code : 'OK');

export { META };
