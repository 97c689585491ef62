import { currentLabel, internals, nextCallbackId } from './internals';
import { invoke, requireDesktopShell } from './invoke';

export interface ZarpEvent<T> {
  event: string;
  /** The listener id this delivery was addressed to. */
  id: number;
  payload: T;
}

export type EventHandler<T> = (event: ZarpEvent<T>) => void;

/** Stops a listener: no delivery reaches its handler after the call. */
export type UnlistenFn = () => void;

export interface ListenOptions {
  /** Label whose events to receive; defaults to the calling web view's own label. */
  target?: string;
}

const EVENTS_CAPABILITY = 'events';

interface Listener {
  event: string;
  handler: EventHandler<unknown>;
}

const listeners = new Map<number, Listener>();

function dispatchEvent(event: string, listenerId: number, payload: unknown): void {
  const id = Number(listenerId);
  const listener = listeners.get(id);
  if (!listener || listener.event !== event) return;
  try {
    listener.handler({ event, id, payload });
  } catch (error) {
    // The shell's evaluate-script call must not see a page handler's fault.
    console.error(`handler of "${event}" failed`, error);
  }
}

const DISPATCHER_MARK = '__zarpEventDispatcher';
(dispatchEvent as unknown as Record<string, boolean>)[DISPATCHER_MARK] = true;

/**
 * Makes the shell's onEvent calls reach this module's listeners. It takes the
 * place of nothing or of an earlier copy of this dispatcher (a reloaded
 * module); a handler that someone put in front of it on purpose, and that
 * passes deliveries on, stays.
 */
export function installEventDispatcher(): void {
  const bridge = internals();
  if (!bridge || bridge.onEvent === dispatchEvent) return;
  const current = bridge.onEvent as unknown as Record<string, boolean> | null;
  if (current === null || current[DISPATCHER_MARK]) bridge.onEvent = dispatchEvent;
}

export async function listen<T>(
  event: string,
  handler: EventHandler<T>,
  options: ListenOptions = {},
): Promise<UnlistenFn> {
  requireDesktopShell(EVENTS_CAPABILITY);
  installEventDispatcher();

  const handlerId = nextCallbackId();
  // Registered before the shell knows it, so an event sent right after the
  // registration is not missed.
  listeners.set(handlerId, { event, handler: handler as EventHandler<unknown> });
  const target = options.target ?? currentLabel();
  try {
    await invoke('plugin:event|listen', { event, target, handler: handlerId });
  } catch (error) {
    listeners.delete(handlerId);
    throw error;
  }

  return () => {
    if (!listeners.delete(handlerId)) return;
    // The handler is already gone locally; a failed unregistration only leaves
    // a dead entry in the shell, which it drops when the page reloads.
    invoke('plugin:event|unlisten', { event, eventId: handlerId }).catch(() => undefined);
  };
}

/** Sends an event to the web views labelled `label`. */
export function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  return invoke<void>(
    'plugin:event|emit_to',
    { target: label, event, payload: payload ?? null },
    { capability: EVENTS_CAPABILITY },
  );
}

// In place from the start, so that whatever a page puts in front of it later
// finds it there and passes deliveries on.
installEventDispatcher();
