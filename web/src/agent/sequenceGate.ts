// Hands numbered items on in number order: an item ahead of the next expected
// number waits for the ones before it, an item below it (already handed on, or
// repeated) is dropped. Run events can arrive out of order and be replayed
// after a restart; this is what keeps a proposal from being taken twice.
export class SequenceGate<T> {
  #next: number;
  #waiting = new Map<number, T>();

  constructor(
    private readonly deliver: (item: T, sequence: number) => void,
    start = 0,
  ) {
    this.#next = start;
  }

  /** The next number that will be handed on (a message's proposal cursor). */
  get cursor(): number {
    return this.#next;
  }

  push(sequence: number, item: T): void {
    if (!Number.isInteger(sequence) || sequence < this.#next || this.#waiting.has(sequence)) return;
    this.#waiting.set(sequence, item);
    while (this.#waiting.has(this.#next)) {
      const ready = this.#waiting.get(this.#next) as T;
      this.#waiting.delete(this.#next);
      const sequenceNow = this.#next;
      this.#next += 1;
      this.deliver(ready, sequenceNow);
    }
  }
}
