// Failure texts as the engine compares and shows them.

export const CLOUD_LOCAL_CHANGED = 'CLOUD_LOCAL_CHANGED';
export const CLOUD_LOCAL_CONFLICT = 'CLOUD_LOCAL_CONFLICT';
export const CLOUD_STALE_ACCOUNT = 'CLOUD_STALE_ACCOUNT';
export const CLOUD_WORKSPACE_BUSY = 'CLOUD_WORKSPACE_BUSY';
export const CLOUD_DOCUMENT_MISSING = 'CLOUD_DOCUMENT_MISSING';

/** A refusal of the engine itself; its message is the code. */
export class PersistenceRefusal extends Error {
  constructor(readonly code: string) {
    super(code);
    this.name = 'PersistenceRefusal';
  }
}

/** The text of a failure: commands reject with a text, the engine with an Error. */
export function failureText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}
