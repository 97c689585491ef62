// A cloud reply as the core hands it over (HTTP status and body): the body of
// an accepted one, or the refusal as an error with its code.
import { isPlainObject as isObject } from '../workspace/records';

export const INVALID_REPLY = 'CLOUD_INVALID_REPLY';

/** A refused cloud reply: its code, HTTP status and the backend's wish of when to try again. */
export class CloudHttpError extends Error {
  constructor(
    readonly code: string,
    readonly status: number,
    readonly retryAfter?: number,
    readonly detail?: Record<string, unknown>,
  ) {
    super(code);
    this.name = 'CloudHttpError';
  }
}

/** The body of an accepted reply; anything else becomes a CloudHttpError. */
export function accept(reply: { status: number; body: unknown }): Record<string, unknown> {
  if (reply.status >= 200 && reply.status <= 299) {
    if (reply.body === null || reply.body === undefined) throw new CloudHttpError(INVALID_REPLY, reply.status);
    return isObject(reply.body) ? reply.body : { value: reply.body };
  }
  const error = isObject(reply.body) && isObject(reply.body.error) ? reply.body.error : undefined;
  const code = typeof error?.code === 'string' ? error.code : `CLOUD_HTTP_${reply.status}`;
  const retry = typeof error?.retryAfter === 'number' && error.retryAfter > 0 ? error.retryAfter : undefined;
  throw new CloudHttpError(code, reply.status, retry, error);
}
