// The embedded editors' save queue: edits wait 400 ms for the next one, saves
// run one after another, and a status is reported only for the newest value.

export type AutosaveStatus = 'idle' | 'saving' | 'saved' | 'error';

export const AUTOSAVE_DELAY_MS = 400;

export class AutosaveQueue<T> {
  private pending: { value: T } | null = null;
  private latest: { value: T } | null = null;
  private revision = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private chain: Promise<void> = Promise.resolve();

  constructor(
    private readonly save: (value: T) => Promise<void>,
    private readonly report: (status: AutosaveStatus, error?: unknown) => void,
    private readonly delayMs = AUTOSAVE_DELAY_MS,
  ) {}

  /** A new value replaces the waiting one and restarts the wait. */
  schedule(value: T): void {
    this.pending = { value };
    this.latest = { value };
    this.revision += 1;
    this.report('saving');
    this.restartTimer();
  }

  /** Saves the waiting value after the saves before it; resolves when that save has ended. */
  flush(): Promise<void> {
    this.stopTimer();
    const next = this.pending;
    this.pending = null;
    if (!next) return this.chain;
    const revision = this.revision;
    this.chain = this.chain.then(async () => {
      try {
        await this.save(next.value);
        if (revision === this.revision) this.report('saved');
      } catch (error) {
        if (revision === this.revision) this.report('error', error);
      }
    });
    return this.chain;
  }

  /** Drops the waiting value; a save already running goes on. */
  cancel(): void {
    this.stopTimer();
    if (this.pending) {
      this.pending = null;
      this.revision += 1;
      this.report('idle');
    }
  }

  /** Schedules the last scheduled value again and saves it at once. */
  retry(): Promise<void> {
    if (!this.latest) return this.chain;
    this.schedule(this.latest.value);
    return this.flush();
  }

  hasPending(): boolean {
    return this.pending !== null;
  }

  private restartTimer() {
    this.stopTimer();
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.flush();
    }, this.delayMs);
  }

  private stopTimer() {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
