import { IpcProtocolError, UnsupportedCapabilityError } from './errors';
import { internals, type ZarpInternals } from './internals';

export type InvokeArgs = Record<string, unknown>;

export interface InvokeOptions {
  /** Capability named in the error when the page runs outside the shell. */
  capability?: string;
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
 * Calls a command or shell operation. Resolves with the answer's JSON value;
 * rejects with the JSON value of a refusal (normally the failure text).
 */
export async function invoke<T = unknown>(cmd: string, args: InvokeArgs = {}, options: InvokeOptions = {}): Promise<T> {
  const bridge = requireDesktopShell(options.capability ?? 'commands');
  const response = await fetch(commandUrl(cmd), {
    method: 'POST',
    headers: {
      'Content-Type': 'application/json',
      'Zarp-Invoke-Key': bridge.invokeKey,
    },
    // Channel arguments turn into their "__CHANNEL__:<id>" form here.
    body: JSON.stringify(args),
  });

  const outcome = response.headers.get(RESULT_HEADER);
  if (outcome !== 'resolve' && outcome !== 'reject') {
    throw new IpcProtocolError(`${cmd}: answer without a valid ${RESULT_HEADER} header (status ${response.status})`);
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
