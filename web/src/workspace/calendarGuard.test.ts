import { describe, expect, it } from 'vitest';
import { CALENDAR_READ_CHANGED, createCalendarGuard } from './calendarGuard';
import { createWorkspaceStore } from './store';

function deferred() {
  let resolve: () => void = () => undefined;
  const promise = new Promise<void>((r) => (resolve = r));
  return { promise, resolve };
}

describe('calendar read guard', () => {
  it('fails a read during a write of the same calendar, or one that a write starts under', async () => {
    const store = createWorkspaceStore();
    const guard = createCalendarGuard(store);
    const writing = deferred();
    const write = guard.write('google', 'cal-1', () => writing.promise);
    expect(store.getState().calendarWrites).toBe(1);

    await expect(guard.read('google', 'cal-1', async () => 'events')).rejects.toThrow(CALENDAR_READ_CHANGED);
    // Another calendar, or another provider with the same id, reads fine.
    await expect(guard.read('google', 'cal-2', async () => 'events')).resolves.toBe('events');
    await expect(guard.read('outlook', 'cal-1', async () => 'events')).resolves.toBe('events');
    writing.resolve();
    await write;
    expect(store.getState().calendarWrites).toBe(0);

    const reading = deferred();
    const read = guard.read('google', 'cal-1', () => reading.promise.then(() => 'stale'));
    await guard.write('google', 'cal-1', async () => undefined);
    reading.resolve();
    await expect(read).rejects.toThrow(CALENDAR_READ_CHANGED);

    await expect(guard.read('google', 'cal-1', async () => 'fresh')).resolves.toBe('fresh');
  });

  it('ends the write count when the write fails', async () => {
    const store = createWorkspaceStore();
    const guard = createCalendarGuard(store);
    await expect(guard.write('caldav', 'x', async () => Promise.reject(new Error('offline')))).rejects.toThrow(
      'offline',
    );
    expect(store.getState().calendarWrites).toBe(0);
  });
});
