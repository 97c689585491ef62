// Failures the engine and its callers decide on. The codes come from the one
// list the core reads too (base/failure_codes.json); a code is also the
// failure's text, so texts shown or sent stay verbatim. Code that decides on
// a failure asks `failureCode`, never the text.
import failureCodeList from '../../../base/failure_codes.json';

declare const listedCode: unique symbol;
/** A code of base/failure_codes.json; only `failureCode` and the constants below make one. */
export type FailureCode = string & { readonly [listedCode]: true };

const LISTED: ReadonlySet<string> = new Set(failureCodeList.codes.map((entry) => entry.code));

function listed(code: string): FailureCode {
  if (!LISTED.has(code)) throw new Error(`${code} is not in base/failure_codes.json`);
  return code as FailureCode;
}

export const CLOUD_LOCAL_CHANGED = listed('CLOUD_LOCAL_CHANGED');
export const CLOUD_LOCAL_CONFLICT = listed('CLOUD_LOCAL_CONFLICT');
export const CLOUD_STALE_ACCOUNT = listed('CLOUD_STALE_ACCOUNT');
export const CLOUD_WORKSPACE_BUSY = listed('CLOUD_WORKSPACE_BUSY');
export const CLOUD_DOCUMENT_MISSING = listed('CLOUD_DOCUMENT_MISSING');

/** A refusal of the engine itself; its message is the code. */
export class PersistenceRefusal extends Error {
  constructor(readonly code: FailureCode) {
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

// A listed code as a word of its own anywhere in the text, so a detail may go
// with it ("CLOUD_LOCAL_CHANGED: queue moved") and a refusal sent as a JSON
// value is read through its text.
const escaped = (code: string) => code.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const CODE_IN_TEXT = new RegExp(`\\b(?:${[...LISTED].map(escaped).join('|')})\\b`);

/** The listed code a failure carries, or null: a refusal's own code, else the first code in its text. */
export function failureCode(error: unknown): FailureCode | null {
  if (error instanceof PersistenceRefusal) return error.code;
  const found = CODE_IN_TEXT.exec(failureText(error));
  return found ? (found[0] as FailureCode) : null;
}
