export const UNSUPPORTED_CAPABILITY_CODE = 'SYSTEM_CAPABILITY_UNSUPPORTED';

/** Raised instead of calling the shell when the page runs outside it. */
export class UnsupportedCapabilityError extends Error {
  readonly code = UNSUPPORTED_CAPABILITY_CODE;
  readonly capability: string;

  constructor(capability: string) {
    super(`Unsupported system capability: ${capability}`);
    this.name = 'UnsupportedCapabilityError';
    this.capability = capability;
  }
}

export function isUnsupportedCapability(error: unknown): error is UnsupportedCapabilityError {
  return (
    typeof error === 'object' &&
    error !== null &&
    (error as { code?: unknown }).code === UNSUPPORTED_CAPABILITY_CODE
  );
}

/** A response that does not follow the wire contract (a shell fault, not a command failure). */
export class IpcProtocolError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'IpcProtocolError';
  }
}
