// The bridge object that the shell's start-up script defines in top frames of
// local pages (docs/ipc.md). Its absence means the page runs as a plain web page.

export type EventCallback = (event: string, listenerId: number, payload: unknown) => void;
export type ChannelCallback = (channelId: number, index: number, message: unknown) => void;

export interface ZarpInternals {
  readonly invokeKey: string;
  readonly label: string;
  onEvent: EventCallback | null;
  onChannel: ChannelCallback | null;
}

declare global {
  interface Window {
    __ZARP_INTERNALS__?: ZarpInternals;
  }
}

export function internals(): ZarpInternals | undefined {
  return typeof window === 'undefined' ? undefined : window.__ZARP_INTERNALS__;
}

export function isDesktopShell(): boolean {
  return internals() !== undefined;
}

/** Label of the calling web view, or undefined outside the desktop shell. */
export function currentLabel(): string | undefined {
  return internals()?.label;
}

let lastCallbackId = 0;

/** Listener and channel ids: chosen by the page, unique for its lifetime. */
export function nextCallbackId(): number {
  lastCallbackId += 1;
  return lastCallbackId;
}
