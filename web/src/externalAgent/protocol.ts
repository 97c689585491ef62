// The MCP side of outside agents' requests: protocol versions, the classic
// `initialize` handshake and the self-describing requests of the newer
// protocol, and the JSON-RPC answers. Tool calls are run by the caller.
import { isPlainObject } from '../workspace/records';
import { EXTERNAL_TOOLS } from './catalog';

export const METADATA_VERSION = '2026-07-28';
export const SUPPORTED_VERSIONS = [METADATA_VERSION, '2025-11-25', '2025-06-18'];
const HANDSHAKE_VERSIONS = ['2025-11-25', '2025-06-18'];
const VERSION_KEY = 'io.modelcontextprotocol/protocolVersion';
const CAPABILITIES_KEY = 'io.modelcontextprotocol/clientCapabilities';
const CLIENT_INFO_KEY = 'io.modelcontextprotocol/clientInfo';
const SERVER_INFO_KEY = 'io.modelcontextprotocol/serverInfo';

export const SERVER_INFO = { name: 'zarp-calendar-external', version: '1.0.0' };
export const INSTRUCTIONS = 'Choose source explicitly. Changes require independent human approval in Zarp Calendar.';

export const UNAVAILABLE_MESSAGE = 'Workspace busy or connection unavailable';

type Id = string | number | null;

export interface ToolOutcome {
  ok: boolean;
  /** The tool's envelope on success, the failure's code otherwise. */
  value: unknown;
}

export type ToolRunner = (name: string, args: unknown) => Promise<ToolOutcome>;

export function errorResponse(id: Id, code: number, message: string, data?: unknown) {
  return { jsonrpc: '2.0', id, error: data === undefined ? { code, message } : { code, message, data } };
}

/** The answer when handling failed outside a tool. */
export const unavailableResponse = (id: Id) => errorResponse(id, -32000, UNAVAILABLE_MESSAGE);

/** The message's `id` when it is one JSON-RPC allows, else null. */
export function messageId(message: unknown): Id {
  if (!isPlainObject(message)) return null;
  const id = message.id;
  return typeof id === 'string' || (typeof id === 'number' && Number.isSafeInteger(id)) ? id : null;
}

const isClientInfo = (value: unknown) =>
  isPlainObject(value) && typeof value.name === 'string' && typeof value.version === 'string';

class ProtocolFailure extends Error {
  constructor(
    readonly code: number,
    message: string,
    readonly data?: unknown,
  ) {
    super(message);
    this.name = 'ProtocolFailure';
  }
}

function refuse(code: number, message: string, data?: unknown): never {
  throw new ProtocolFailure(code, message, data);
}

const unsupported = (requested: unknown) =>
  refuse(-32022, 'Unsupported protocol version', { supported: SUPPORTED_VERSIONS, requested });

export function toolResult(outcome: ToolOutcome): Record<string, unknown> {
  if (outcome.ok) {
    return { content: [{ type: 'text', text: JSON.stringify(outcome.value) }], structuredContent: outcome.value };
  }
  return {
    content: [{ type: 'text', text: outcome.value }],
    isError: true,
    structuredContent: { code: outcome.value },
  };
}

/** The response to one message (null for a notification). */
export async function processMessage(message: unknown, initialized: boolean, runTool: ToolRunner): Promise<unknown> {
  const id = messageId(message);
  try {
    if (!isPlainObject(message)) return refuse(-32602, 'Invalid params');
    const idValid =
      !('id' in message) ||
      typeof message.id === 'string' ||
      (typeof message.id === 'number' && Number.isSafeInteger(message.id));
    if (message.jsonrpc !== '2.0' || typeof message.method !== 'string' || !idValid)
      return refuse(-32600, 'Invalid request');
    const params = message.params ?? {};
    if (!isPlainObject(params)) return refuse(-32602, 'Invalid params');
    const meta = params._meta ?? {};
    if (!isPlainObject(meta)) return refuse(-32602, 'Invalid params');
    const metadataMode = VERSION_KEY in meta;
    if (metadataMode) {
      if (meta[VERSION_KEY] !== METADATA_VERSION) unsupported(meta[VERSION_KEY]);
      if (!isPlainObject(meta[CAPABILITIES_KEY])) refuse(-32602, 'Missing clientCapabilities metadata');
    }
    if (CLIENT_INFO_KEY in meta && !isClientInfo(meta[CLIENT_INFO_KEY])) refuse(-32602, 'Invalid clientInfo metadata');
    if (!('id' in message)) return null;

    const result = await answer(message.method, params, metadataMode, initialized, runTool);
    return {
      jsonrpc: '2.0',
      id,
      result: metadataMode ? { resultType: 'complete', ...result, _meta: { [SERVER_INFO_KEY]: SERVER_INFO } } : result,
    };
  } catch (failure) {
    if (failure instanceof ProtocolFailure) return errorResponse(id, failure.code, failure.message, failure.data);
    return errorResponse(id, -32602, 'Invalid params');
  }
}

async function answer(
  method: string,
  params: Record<string, unknown>,
  metadataMode: boolean,
  initialized: boolean,
  runTool: ToolRunner,
): Promise<Record<string, unknown>> {
  if (method === 'initialize' && !metadataMode) {
    if (!isClientInfo(params.clientInfo) || !isPlainObject(params.capabilities))
      refuse(-32602, 'Invalid initialization params');
    if (!HANDSHAKE_VERSIONS.includes(params.protocolVersion as string)) unsupported(params.protocolVersion);
    if (initialized) refuse(-32600, 'Already initialized');
    return {
      protocolVersion: params.protocolVersion,
      serverInfo: SERVER_INFO,
      capabilities: { tools: {} },
      instructions: INSTRUCTIONS,
    };
  }
  if (!metadataMode && !initialized) refuse(-32000, 'Initialize first, or use 2026-07-28 request metadata');
  switch (method) {
    case 'server/discover':
      if (!metadataMode) return refuse(-32601, 'Method not found');
      return { supportedVersions: SUPPORTED_VERSIONS, capabilities: { tools: {} }, ttlMs: 0, cacheScope: 'private' };
    case 'ping':
      return {};
    case 'tools/list':
      if ('cursor' in params) refuse(-32602, 'Invalid cursor');
      return { tools: EXTERNAL_TOOLS };
    case 'tools/call': {
      const name = params.name;
      if (
        typeof name !== 'string' ||
        name.length < 1 ||
        name.length > 1000 ||
        !EXTERNAL_TOOLS.some((tool) => tool.name === name)
      )
        return refuse(-32602, 'Unknown tool');
      return toolResult(await runTool(name, params.arguments ?? {}));
    }
    default:
      return refuse(-32601, 'Method not found');
  }
}
