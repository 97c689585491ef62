// The failures of outside agents' requests: an upper-case code that clients
// receive as it stands.
export class ExternalAgentError extends Error {
  constructor(
    readonly code: string,
    message?: string,
  ) {
    super(message ?? code);
    this.name = 'ExternalAgentError';
  }
}

export const fail = (code: string, message?: string): never => {
  throw new ExternalAgentError(code, message);
};

const OWN_CODE = /^[A-Z][A-Z0-9_]{0,95}$/u;

/** The code a client sees for a failure inside a tool. */
export function failureCodeOf(error: unknown): string {
  if (error instanceof ExternalAgentError) return error.code;
  const code = typeof error === 'object' && error !== null ? (error as { code?: unknown }).code : undefined;
  return typeof code === 'string' && OWN_CODE.test(code) ? code : 'OPERATION_FAILED';
}
