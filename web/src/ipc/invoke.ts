import { IpcProtocolError, UnsupportedCapabilityError } from './errors';
import { internals, type ZarpInternals } from './internals';

export type InvokeArgs = Record<string, unknown>;

/** A raw request body: the bytes themselves, sent instead of JSON arguments (docs/ipc.md). */
export type RawBody = Uint8Array | ArrayBuffer;

export interface InvokeOptions {
  /** Capability named in the error when the page runs outside the shell. */
  capability?: string;
  /** Extra request headers: how a raw-body command learns what its bytes are ("x-video-id", "x-vault-path", ...). */
  headers?: Record<string, string>;
}

const RAW_TYPE = 'application/octet-stream';

function isRawBody(args: InvokeArgs | RawBody): args is RawBody {
  return args instanceof Uint8Array || args instanceof ArrayBuffer;
}

const RESULT_HEADER = 'Zarp-Ipc-Result';

export function commandUrl(cmd: string): string {
  return `ipc://localhost/${encodeURIComponent(cmd)}`;
}

/** Throws the unsupported-capability error when the page runs outside the shell. */
export function requireDesktopShell(capability: string): ZarpInternals {
  const bridge = internals();
  if (!bridge) throw new UnsupportedCapabilityError(capability);
  return bridge;
}

/**
 * Calls a command or shell operation. Resolves with the answer's JSON value,
 * or with an ArrayBuffer when the command answers raw bytes; rejects with the
 * JSON value of a refusal (normally the failure text). Bytes as `args` go as
 * the raw request body, with `options.headers` beside them.
 */
export async function invoke<T = unknown>(
  cmd: string,
  args: InvokeArgs | RawBody = {},
  options: InvokeOptions = {},
): Promise<T> {
  const bridge = requireDesktopShell(options.capability ?? 'commands');
  const raw = isRawBody(args);
  const response = await fetch(commandUrl(cmd), {
    method: 'POST',
    headers: {
      ...options.headers,
      'Content-Type': raw ? RAW_TYPE : 'application/json',
      'Zarp-Invoke-Key': bridge.invokeKey,
    },
    // Channel arguments turn into their "__CHANNEL__:<id>" form here.
    body: raw ? args : JSON.stringify(args),
  });

  const outcome = response.headers.get(RESULT_HEADER);
  if (outcome !== 'resolve' && outcome !== 'reject') {
    throw new IpcProtocolError(`${cmd}: answer without a valid ${RESULT_HEADER} header (status ${response.status})`);
  }
  if (outcome === 'resolve' && response.headers.get('Content-Type')?.startsWith(RAW_TYPE)) {
    return (await response.arrayBuffer()) as T;
  }
  const value = await readJson(response, cmd);
  if (outcome === 'reject') throw value;
  return value as T;
}

async function readJson(response: Response, cmd: string): Promise<unknown> {
  const text = await response.text();
  if (text === '') return null;
  try {
    return JSON.parse(text);
  } catch {
    throw new IpcProtocolError(`${cmd}: answer body is not JSON`);
  }
}
