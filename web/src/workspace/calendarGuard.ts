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

export interface CalendarTarget {
  provider: string;
  calendarId: string;
}

/** A mutation held open over several calendars until `finish`; its own reads of them are allowed. */
export interface CalendarMutationIntent {
  read<T>(provider: string, calendarId: string, run: () => Promise<T>): Promise<T>;
  finish(): void;
}

export interface CalendarGuard {
  write<T>(provider: string, calendarId: string, run: () => Promise<T>): Promise<T>;
  read<T>(provider: string, calendarId: string, run: () => Promise<T>): Promise<T>;
  begin(targets: readonly CalendarTarget[]): CalendarMutationIntent;
}

/** Writes in flight are counted in the store's `calendarWrites`, which makes the workspace busy. */
export function createCalendarGuard(store: WorkspaceStore): CalendarGuard {
  const running = new Map<string, number>();
  const started = new Map<string, number>();
  const keyOf = (provider: string, calendarId: string) => JSON.stringify([provider, calendarId]);
  const countWrites = (delta: number) => store.setState((state) => ({ calendarWrites: state.calendarWrites + delta }));

  const enter = (key: string) => {
    running.set(key, (running.get(key) ?? 0) + 1);
    started.set(key, (started.get(key) ?? 0) + 1);
  };
  const leave = (key: string) => {
    running.set(key, running.get(key)! - 1);
    started.set(key, (started.get(key) ?? 0) + 1);
  };

  return {
    begin(targets) {
      const keys = [...new Set(targets.map((target) => keyOf(target.provider, target.calendarId)))];
      keys.forEach(enter);
      countWrites(1);
      let open = true;
      return {
        async read(provider, calendarId, run) {
          const key = keyOf(provider, calendarId);
          const own = open && keys.includes(key) ? 1 : 0;
          const writesBefore = started.get(key) ?? 0;
          if ((running.get(key) ?? 0) > own) throw new CalendarReadChanged();
          const result = await run();
          if ((started.get(key) ?? 0) !== writesBefore) throw new CalendarReadChanged();
          return result;
        },
        finish() {
          if (!open) return;
          open = false;
          keys.forEach(leave);
          countWrites(-1);
        },
      };
    },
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
