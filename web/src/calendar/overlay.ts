// Provider changes shown before a load confirms them: a moved or edited event
// shows its new form at once, a deleted one disappears, and each entry stays
// until a fetch that started after the write answered shows the change.
import type { RemoteEvent } from './types';

export interface WriteEntry {
  /** The changed event's id as the core answered it (one occurrence of a series has its own). */
  id: string;
  account: string | null;
  changes: Partial<Pick<RemoteEvent, 'title' | 'start' | 'end' | 'allDay' | 'description' | 'location' | 'color'>>;
  writtenAt: number;
}

export interface DeleteEntry {
  id: string;
  calendarId: string;
  account: string | null;
  /** For series deletes: every occurrence of the series from this original start (null: all of them). */
  series?: { seriesId: string; from: string | null };
  writtenAt: number;
}

const shows = (event: RemoteEvent, changes: WriteEntry['changes']) =>
  (Object.keys(changes) as (keyof WriteEntry['changes'])[]).every((field) => {
    const want = changes[field];
    const have = event[field];
    if (field === 'start' || field === 'end')
      return event.allDay ? have === want : Date.parse(String(have)) === Date.parse(String(want));
    if (field === 'color') return String(have ?? '').toLowerCase() === String(want ?? '').toLowerCase();
    return (have ?? '') === (want ?? '');
  });

function deletedBy(entry: DeleteEntry, event: RemoteEvent): boolean {
  if (event.id === entry.id) return true;
  if (!entry.series) return false;
  const series = event.recurringEventId ?? '';
  if (series !== entry.series.seriesId && event.eventId !== entry.series.seriesId) return false;
  if (entry.series.from === null) return true;
  const original = event.originalStartTime ?? event.start;
  return Date.parse(original) >= Date.parse(entry.series.from);
}

export function createWriteOverlay() {
  const writes = new Map<string, WriteEntry>();
  const deletes = new Map<string, DeleteEntry>();

  return {
    stageWrite(entry: Omit<WriteEntry, 'writtenAt'>): WriteEntry {
      const staged = { ...entry, changes: { ...writes.get(entry.id)?.changes, ...entry.changes }, writtenAt: Infinity };
      writes.set(entry.id, staged);
      return staged;
    },
    /** The write answered: fetches that start from now may retire it. */
    settleWrite: (id: string, at: number) => {
      const entry = writes.get(id);
      if (entry) entry.writtenAt = at;
    },
    dropWrite: (id: string) => writes.delete(id),
    stageDelete(entry: Omit<DeleteEntry, 'writtenAt'>): DeleteEntry {
      const staged = { ...entry, writtenAt: Infinity };
      deletes.set(entry.id, staged);
      writes.delete(entry.id);
      return staged;
    },
    settleDelete: (id: string, at: number) => {
      const entry = deletes.get(id);
      if (entry) entry.writtenAt = at;
    },
    dropDelete: (id: string) => deletes.delete(id),
    hasPending: () => writes.size + deletes.size > 0,

    /**
     * The events as they should show: writes applied, deletes removed. A fetch
     * that started after an entry's answer and already shows it retires the entry;
     * `freshCalendars` limits that to the calendars the fetch answered for.
     */
    apply(
      events: readonly RemoteEvent[],
      fetchStart: number,
      freshCalendars: ReadonlySet<string> | null,
      accountOf: (provider: string) => string | null,
    ): RemoteEvent[] {
      const matchesAccount = (entry: { account: string | null }, event: RemoteEvent) =>
        (accountOf(event.provider) ?? null) === entry.account;
      if (freshCalendars) {
        for (const entry of [...writes.values()]) {
          const event = events.find((e) => e.id === entry.id);
          if (
            event &&
            freshCalendars.has(event.calendarId) &&
            fetchStart > entry.writtenAt &&
            shows(event, entry.changes)
          )
            writes.delete(entry.id);
        }
        for (const entry of [...deletes.values()]) {
          if (fetchStart <= entry.writtenAt || !freshCalendars.has(entry.calendarId)) continue;
          if (!events.some((event) => deletedBy(entry, event))) deletes.delete(entry.id);
        }
      }
      const result: RemoteEvent[] = [];
      for (const event of events) {
        if ([...deletes.values()].some((entry) => matchesAccount(entry, event) && deletedBy(entry, event))) continue;
        const write = writes.get(event.id);
        result.push(write && matchesAccount(write, event) ? { ...event, ...write.changes } : event);
      }
      return result;
    },
  };
}

export type WriteOverlay = ReturnType<typeof createWriteOverlay>;
