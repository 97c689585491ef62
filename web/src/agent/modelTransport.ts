// The HTTP fetch beneath the model client libraries: each request goes to the
// core as `durable_model_request`, which adds the credential, sends it and
// streams the reply back as head, chunk and end messages on a channel. The
// page only ever sees the placeholder key, never the real one.
import { Channel, invoke } from '../ipc';
import type { CommandCall } from './durableSql';

export const REQUEST_LIMIT_BYTES = 41_943_040;
export const RESPONSE_LIMIT_BYTES = 16_777_216;
export const REQUEST_TIMEOUT_MS = 600_000;
export const END_GRACE_MS = 30_000;

export const AI_INVALID_REQUEST = 'AI_INVALID_REQUEST';
export const AI_REQUEST_TOO_LARGE = 'AI_REQUEST_TOO_LARGE';
export const AI_INVALID_REPLY = 'AI_INVALID_REPLY';
export const AI_TIMEOUT = 'AI_TIMEOUT';

// Failure codes of the core that the client libraries should see as API
// errors (so they surface with their code), with the status that fits each.
const CODE_STATUS: Readonly<Record<string, number>> = {
  AI_TIMEOUT: 504,
  AI_INVALID_REPLY: 502,
  CHATGPT_LOGIN_REQUIRED: 401,
  CHATGPT_PLAN_UNAVAILABLE: 403,
  CHATGPT_USAGE_LIMIT: 429,
  CHATGPT_USAGE_UNAVAILABLE: 503,
};

// Statuses whose Response may carry no body.
const NULL_BODY_STATUSES = new Set([204, 205, 304]);

export interface ByokEndpoint {
  baseUrl: string;
  model: string;
}

export interface EventChannel {
  onmessage: (message: unknown) => void;
  close(): void;
}

export interface ModelTransportOptions {
  call?: CommandCall;
  openChannel?: (onMessage: (message: unknown) => void) => EventChannel;
  modelOptions?: Record<string, unknown> | null;
  expectedByok?: ByokEndpoint | null;
  /** Overridable for tests only. */
  timeoutMs?: number;
  graceMs?: number;
}

export type FetchLike = (input: RequestInfo | URL, init?: RequestInit) => Promise<Response>;

const encoder = new TextEncoder();

export class TransportError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'TransportError';
  }
}

async function readBody(body: RequestInit['body']): Promise<string> {
  if (body === undefined || body === null) return '';
  if (typeof body === 'string') {
    if (body.length > REQUEST_LIMIT_BYTES || encoder.encode(body).byteLength > REQUEST_LIMIT_BYTES) {
      throw new TransportError(AI_REQUEST_TOO_LARGE);
    }
    return body;
  }
  const strict = new TextDecoder('utf-8', { fatal: true });
  if (body instanceof ReadableStream) {
    const reader = (body as ReadableStream<Uint8Array>).getReader();
    let total = 0;
    let text = '';
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.byteLength;
      if (total > REQUEST_LIMIT_BYTES) {
        await reader.cancel().catch(() => undefined);
        throw new TransportError(AI_REQUEST_TOO_LARGE);
      }
      text += decodeStrict(strict, value, true);
    }
    return text + decodeStrict(strict, new Uint8Array(), false);
  }
  if (
    typeof body === 'object' &&
    !(body instanceof ArrayBuffer) &&
    !ArrayBuffer.isView(body) &&
    !(body instanceof URLSearchParams)
  ) {
    // Form data and blobs are never what a model request sends.
    throw new TransportError(AI_INVALID_REQUEST);
  }
  const bytes =
    body instanceof ArrayBuffer
      ? new Uint8Array(body)
      : ArrayBuffer.isView(body)
        ? new Uint8Array(body.buffer, body.byteOffset, body.byteLength)
        : encoder.encode(body.toString());
  if (bytes.byteLength > REQUEST_LIMIT_BYTES) throw new TransportError(AI_REQUEST_TOO_LARGE);
  return decodeStrict(strict, bytes, false);
}

function decodeStrict(decoder: TextDecoder, bytes: Uint8Array, stream: boolean): string {
  try {
    return decoder.decode(bytes, { stream });
  } catch {
    throw new TransportError(AI_INVALID_REQUEST);
  }
}

function codeResponse(code: string, status: number): Response {
  return new Response(JSON.stringify({ error: { message: code, code } }), {
    status,
    headers: { 'content-type': 'application/json' },
  });
}

function failureText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

/** A fetch that sends every request through the core's durable model request. */
export function createDurableModelFetch(options: ModelTransportOptions = {}): FetchLike {
  const call: CommandCall = options.call ?? ((cmd, args) => invoke(cmd, args));
  const openChannel = options.openChannel ?? ((onMessage) => new Channel(onMessage));
  const timeoutMs = options.timeoutMs ?? REQUEST_TIMEOUT_MS;
  const graceMs = options.graceMs ?? END_GRACE_MS;

  return async (input, init = {}) => {
    const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
    const method = (init.method ?? (input instanceof Request ? input.method : 'GET')).toUpperCase();
    if (method !== 'POST') throw new TransportError(AI_INVALID_REQUEST);
    const body = await readBody(init.body ?? null);
    const passed: Record<string, string> = {};
    const beta = new Headers(init.headers).get('anthropic-beta');
    if (beta !== null) passed['anthropic-beta'] = beta;
    return new Promise<Response>((resolve, reject) => {
      startRequest({ url, body, headers: passed, signal: init.signal ?? undefined, resolve, reject });
    });
  };

  interface Pending {
    url: string;
    body: string;
    headers: Record<string, string>;
    signal?: AbortSignal;
    resolve: (response: Response) => void;
    reject: (error: unknown) => void;
  }

  function startRequest(pending: Pending): void {
    const id = crypto.randomUUID();
    let phase: 'waiting' | 'streaming' | 'finished' = 'waiting';
    let received = 0;
    let controller: ReadableStreamDefaultController<Uint8Array> | null = null;
    let graceTimer: ReturnType<typeof setTimeout> | undefined;
    let sent = false;

    const stream = new ReadableStream<Uint8Array>({
      start(c) {
        controller = c;
      },
      cancel() {
        fail(new TransportError('aborted'), false);
      },
    });

    const cleanup = () => {
      phase = 'finished';
      clearTimeout(totalTimer);
      clearTimeout(graceTimer);
      pending.signal?.removeEventListener('abort', onAbort);
      channel.close();
    };

    // Ends the request with a failure: before the head the fetch rejects,
    // after it the body errors. The core is told to stop either way.
    function fail(error: unknown, surface = true): void {
      if (phase === 'finished') return;
      const before = phase === 'waiting';
      cleanup();
      if (sent) call('durable_model_abort', { id }).catch(() => undefined);
      if (!surface) return;
      if (before) pending.reject(error);
      else controller?.error(error);
    }

    function onAbort(): void {
      fail(pending.signal?.reason ?? new DOMException('The operation was aborted.', 'AbortError'));
    }

    function onMessage(message: unknown): void {
      if (phase === 'finished') return;
      if (graceTimer !== undefined) armGrace();
      const event = message as { type?: unknown; status?: unknown; headers?: unknown; data?: unknown } | null;
      if (phase === 'waiting') {
        const response = event && event.type === 'head' ? headResponse(event.status, event.headers) : null;
        if (!response) return fail(new TransportError(AI_INVALID_REPLY));
        phase = 'streaming';
        pending.resolve(response);
        return;
      }
      if (event?.type === 'chunk' && typeof event.data === 'string') {
        const bytes = encoder.encode(event.data);
        received += bytes.byteLength;
        if (received > RESPONSE_LIMIT_BYTES) return fail(new TransportError(AI_INVALID_REPLY));
        controller?.enqueue(bytes);
        return;
      }
      if (event?.type === 'end') {
        cleanup();
        controller?.close();
        return;
      }
      fail(new TransportError(AI_INVALID_REPLY));
    }

    function headResponse(status: unknown, headers: unknown): Response | null {
      if (typeof status !== 'number' || !Number.isInteger(status) || status < 200 || status > 599) return null;
      if (headers === null || typeof headers !== 'object' || Array.isArray(headers)) return null;
      const entries = Object.entries(headers as Record<string, unknown>);
      if (entries.some(([, value]) => typeof value !== 'string')) return null;
      const list = new Headers(entries as [string, string][]);
      const length = list.get('content-length');
      if (length !== null && (!/^[0-9]+$/.test(length) || Number(length) > RESPONSE_LIMIT_BYTES)) return null;
      return new Response(NULL_BODY_STATUSES.has(status) ? null : stream, { status, headers: list });
    }

    function armGrace(): void {
      clearTimeout(graceTimer);
      graceTimer = setTimeout(() => fail(new TransportError(AI_INVALID_REPLY)), graceMs);
    }

    const channel = openChannel(onMessage);
    const totalTimer = setTimeout(() => fail(new TransportError(AI_TIMEOUT)), timeoutMs);
    if (pending.signal?.aborted) return onAbort();
    pending.signal?.addEventListener('abort', onAbort);

    const args: Record<string, unknown> = {
      id,
      url: pending.url,
      body: pending.body,
      onEvent: channel,
    };
    if (options.modelOptions) args.modelOptions = options.modelOptions;
    if (options.expectedByok) args.expectedByok = options.expectedByok;
    if (Object.keys(pending.headers).length > 0) args.headers = pending.headers;
    sent = true;
    call('durable_model_request', args).then(
      () => {
        if (phase !== 'finished') armGrace();
      },
      (error: unknown) => {
        if (phase === 'finished') return;
        const text = failureText(error);
        const status = CODE_STATUS[text];
        if (phase === 'waiting' && status !== undefined) {
          cleanup();
          pending.resolve(codeResponse(text, status));
          return;
        }
        fail(typeof error === 'string' ? new TransportError(error) : error);
      },
    );
  }
}
