import { vi } from 'vitest';
import { commandNotFoundText } from '../errors';
import type { ZarpInternals } from '../internals';

export interface RecordedCall {
  url: string;
  method: string;
  headers: Record<string, string>;
  cmd: string;
  args: Record<string, unknown>;
  /** The bytes of a raw-body call (its `args` are then {}). */
  raw?: Uint8Array;
}

/** `resolveBytes`: a raw byte reply, as `obsidian_vault_read_image` gives. */
export type Answer = { resolve: unknown } | { reject: unknown } | { resolveBytes: Uint8Array };
type CommandFake = (args: Record<string, unknown>, raw?: Uint8Array) => Answer | Promise<Answer>;

/**
 * Stands in for the desktop shell: the start-up script's bridge object and the
 * ipc scheme behind `fetch`. Event registrations are kept the way the shell
 * keeps them, so `emit` reaches exactly the listeners registered for a name.
 */
export function installFakeShell(options: { invokeKey?: string; label?: string } = {}) {
  const bridge: ZarpInternals = {
    invokeKey: options.invokeKey ?? 'fake-invoke-key-12345',
    label: options.label ?? 'main',
    onEvent: null,
    onChannel: null,
  };
  window.__ZARP_INTERNALS__ = bridge;

  const calls: RecordedCall[] = [];
  const commands = new Map<string, CommandFake>();
  const registrations = new Map<number, { event: string; target: unknown }>();

  commands.set('plugin:event|listen', (args) => {
    registrations.set(args.handler as number, { event: args.event as string, target: args.target });
    return { resolve: args.handler };
  });
  commands.set('plugin:event|unlisten', (args) => {
    registrations.delete(args.eventId as number);
    return { resolve: null };
  });

  const fetchFake = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
    const headers = Object.fromEntries(new Headers(init?.headers).entries());
    const cmd = decodeURIComponent(new URL(url).pathname.slice(1));
    let raw: Uint8Array | undefined;
    let args: Record<string, unknown> = {};
    if (headers['content-type'] === 'application/octet-stream') {
      const body = init?.body;
      if (!(body instanceof Uint8Array) && !(body instanceof ArrayBuffer)) {
        throw new Error(`${url}: a raw call sends bytes`);
      }
      raw = body instanceof ArrayBuffer ? new Uint8Array(body.slice(0)) : Uint8Array.from(body);
    } else {
      if (typeof init?.body !== 'string') throw new Error(`${url}: the client sends its arguments as a JSON text`);
      args = JSON.parse(init.body) as Record<string, unknown>;
    }
    calls.push({ url, method: init?.method ?? 'GET', headers, cmd, args, ...(raw ? { raw } : {}) });

    const command = commands.get(cmd);
    const answer: Answer = command ? await command(args, raw) : { reject: commandNotFoundText(cmd) };
    if ('resolveBytes' in answer) {
      return new Response(answer.resolveBytes, {
        status: 200,
        headers: { 'Zarp-Ipc-Result': 'resolve', 'Content-Type': 'application/octet-stream' },
      });
    }
    const outcome = 'resolve' in answer ? 'resolve' : 'reject';
    const value = 'resolve' in answer ? answer.resolve : answer.reject;
    return new Response(JSON.stringify(value), {
      status: 200,
      headers: { 'Zarp-Ipc-Result': outcome, 'Content-Type': 'application/json' },
    });
  });
  vi.stubGlobal('fetch', fetchFake);

  return {
    bridge,
    calls,
    fetch: fetchFake,
    registrations,
    /** Answers `cmd` from now on. */
    handle(cmd: string, fake: CommandFake) {
      commands.set(cmd, fake);
    },
    /** Delivers an event the way the shell's emit does: once per registered listener. */
    emit(event: string, payload: unknown) {
      for (const [handler, registration] of registrations) {
        if (registration.event === event) bridge.onEvent?.(event, handler, payload);
      }
    },
    sendToChannel(channelId: number, index: number, message: unknown) {
      bridge.onChannel?.(channelId, index, message);
    },
    uninstall() {
      delete window.__ZARP_INTERNALS__;
    },
  };
}

export type FakeShell = ReturnType<typeof installFakeShell>;
