// Keeps calendar reads from showing a calendar half-way through one of our own
// writes: a read of a calendar that a write touches while the read runs fails
// with CALENDAR_READ_CHANGED, and the caller reads again.
import type { WorkspaceStore } from './store';

export const CALENDAR_READ_CHANGED = 'CALENDAR_READ_CHANGED';

export class CalendarReadChanged extends Error {
  constructor() {
    super(CALENDAR_READ_CHANGED);
    this.name = 'CalendarReadChanged';
  }
}

export interface CalendarGuard {
  write<T>(provider: string, calendarId: string, run: () => Promise<T>): Promise<T>;
  read<T>(provider: string, calendarId: string, run: () => Promise<T>): Promise<T>;
}

/** Writes in flight are counted in the store's `calendarWrites`, which makes the workspace busy. */
export function createCalendarGuard(store: WorkspaceStore): CalendarGuard {
  const running = new Map<string, number>();
  const started = new Map<string, number>();
  const keyOf = (provider: string, calendarId: string) => JSON.stringify([provider, calendarId]);
  const countWrites = (delta: number) => store.setState((state) => ({ calendarWrites: state.calendarWrites + delta }));

  return {
    async write(provider, calendarId, run) {
      const key = keyOf(provider, calendarId);
      running.set(key, (running.get(key) ?? 0) + 1);
      started.set(key, (started.get(key) ?? 0) + 1);
      countWrites(1);
      try {
        return await run();
      } finally {
        running.set(key, running.get(key)! - 1);
        countWrites(-1);
      }
    },
    async read(provider, calendarId, run) {
      const key = keyOf(provider, calendarId);
      const writesBefore = started.get(key) ?? 0;
      if ((running.get(key) ?? 0) > 0) throw new CalendarReadChanged();
      const result = await run();
      if ((started.get(key) ?? 0) !== writesBefore) throw new CalendarReadChanged();
      return result;
    },
  };
}
