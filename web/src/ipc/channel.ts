import { installChannelDispatcher, registerChannel, unregisterChannel } from './channelRegistry';
import { nextCallbackId } from './internals';

const CHANNEL_PREFIX = '__CHANNEL__:';

/**
 * A message stream from a command body to the page. Pass it as a command
 * argument: it serialises to "__CHANNEL__:<id>". Messages reach `onmessage`
 * in index order; one that arrives early waits for those before it.
 */
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;
  #nextIndex = 0;
  #early = new Map<number, T>();

  constructor(onMessage: (message: T) => void = () => undefined) {
    this.id = nextCallbackId();
    this.onmessage = onMessage;
    installChannelDispatcher();
    registerChannel(this.id, (index, message) => this.#receive(index, message as T));
  }

  /** Stops delivery; later messages for this channel are dropped. */
  close(): void {
    unregisterChannel(this.id);
    this.#early.clear();
  }

  toJSON(): string {
    return `${CHANNEL_PREFIX}${this.id}`;
  }

  #receive(index: number, message: T): void {
    if (!Number.isInteger(index) || index < this.#nextIndex) return;
    this.#early.set(index, message);
    while (this.#early.has(this.#nextIndex)) {
      const next = this.#early.get(this.#nextIndex) as T;
      this.#early.delete(this.#nextIndex);
      this.#nextIndex += 1;
      try {
        this.onmessage(next);
      } catch (error) {
        console.error(`channel ${this.id} handler failed`, error);
      }
    }
  }
}
