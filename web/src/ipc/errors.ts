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
    typeof error === 'object' && error !== null && (error as { code?: unknown }).code === UNSUPPORTED_CAPABILITY_CODE
  );
}

/** A response that does not follow the wire contract (a shell fault, not a command failure). */
export class IpcProtocolError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'IpcProtocolError';
  }
}

/** The shell's refusal of a command it does not know (an older core, say). */
export function commandNotFoundText(command: string): string {
  return `Command ${command} not found`;
}

/** Whether a command's rejection says the shell does not know `command`. */
export function isCommandNotFound(error: unknown, command: string): boolean {
  const text = typeof error === 'string' ? error : error instanceof Error ? error.message : null;
  return text === commandNotFoundText(command);
}
