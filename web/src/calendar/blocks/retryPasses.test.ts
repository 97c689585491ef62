// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultWorkspaceState } from '../../workspace/state';
import { createWorkspaceStore } from '../../workspace/store';
import type { CalendarClient } from '../client';
import { setConnection } from '../connections';
import { createCalendarController } from '../controller';
import { savedEvent, writable } from './testing';
import type { TimeBlock } from './timeBlock';

const failed: TimeBlock = {
  id: 'b1',
  title: 'Focus',
  date: '2026-05-04',
  startMin: 540,
  endMin: 600,
  category: 'focus',
  status: 'confirmed',
  calendarProvider: 'google',
  calendarId: 'work',
  remoteAccount: 'me@example.com',
  remoteCreateId: 'mark',
  remoteSync: 'error',
};

function controllerRig() {
  const store = createWorkspaceStore({ ...defaultWorkspaceState(), blocks: [failed] });
  setConnection(store, 'google', writable('me@example.com', 'work'));
  const saves: unknown[] = [];
  let failWith: Error | null = null;
  const client = {
    save: (input: Parameters<CalendarClient['save']>[0]) => {
      saves.push(input);
      return failWith ? Promise.reject(failWith) : Promise.resolve(savedEvent({ ...input }, 'e1'));
    },
  } as unknown as CalendarClient;
  const controller = createCalendarController(store, client, { now: () => Date.now() });
  const stop = controller.attach(window);
  return { store, saves, stop, failWith: (error: Error | null) => (failWith = error) };
}

describe('retry passes of the calendar', () => {
  beforeEach(() => void vi.useFakeTimers());
  afterEach(() => void vi.useRealTimers());

  it('runs every 30 seconds and retries a failed block', async () => {
    const rig = controllerRig();
    await vi.advanceTimersByTimeAsync(29_000);
    expect(rig.saves).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(rig.saves).toHaveLength(1);
    expect(rig.store.getState().blocks[0]).toMatchObject({ remoteSync: 'synced', remoteEventId: 'e1' });
    rig.stop();
  });

  it('runs when the window gets focus', async () => {
    const rig = controllerRig();
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(0);
    expect(rig.saves).toHaveLength(1);
    rig.stop();
  });

  it('runs a forced pass when the network comes back, before the failure is due', async () => {
    const rig = controllerRig();
    rig.failWith(new Error('fetch failed'));
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(0);
    expect(rig.store.getState().blocks[0]).toMatchObject({ remoteSync: 'error' });
    rig.failWith(null);
    window.dispatchEvent(new Event('focus')); // not due for 30 s
    await vi.advanceTimersByTimeAsync(0);
    expect(rig.saves).toHaveLength(1);
    window.dispatchEvent(new Event('online'));
    await vi.advanceTimersByTimeAsync(0);
    expect(rig.saves).toHaveLength(2);
    expect(rig.store.getState().blocks[0]).toMatchObject({ remoteSync: 'synced' });
    rig.stop();
  });
});
