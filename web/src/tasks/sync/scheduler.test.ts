// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createWorkspaceStore } from '../../workspace/store';
import { defaultWorkspaceState } from '../../workspace/state';
import { createTaskSyncScheduler, SYNC_AFTER_CHANGE_MS } from './scheduler';
import { patchRemindersSync, patchTaskSync } from './settings';
import { createFakeReminders } from './testing/fakeReminders';
import { createFakeTaskService } from './testing/fakeTaskService';

describe('task sync scheduling', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function setUp() {
    const store = createWorkspaceStore({ ...defaultWorkspaceState(), ready: true });
    const service = createFakeTaskService([{ id: 'l', title: 'L', writable: true }]);
    patchTaskSync(store, 'dida', {
      enabled: true,
      account: 'a',
      connected: true,
      lists: service.lists,
      selectedIds: ['l'],
    });
    const scheduler = createTaskSyncScheduler({ store, client: service, persist: () => Promise.resolve() });
    const reads = () => service.calls.filter((call) => call.action === 'read').length;
    return { store, service, scheduler, reads };
  }

  it('runs one sync per service at a time and one more when asked meanwhile', async () => {
    const { scheduler, reads } = setUp();
    const first = scheduler.syncCloudTasks('dida');
    expect(scheduler.syncCloudTasks('dida')).toBe(first);
    expect(scheduler.syncCloudTasks('dida')).toBe(first);
    await first;
    await scheduler.waitForCloudTaskSync();
    expect(reads()).toBe(2);
  });

  it('syncs at start and once, shortly after a burst of task changes', async () => {
    const { store, scheduler, reads } = setUp();
    const stop = scheduler.start();
    await scheduler.waitForCloudTaskSync();
    expect(reads()).toBe(1);
    for (let i = 0; i < 3; i += 1) {
      store.setState((state) => ({
        tasks: [...state.tasks, { id: `t${i}`, title: 't', hours: 1, projectId: '', status: 'unscheduled' }],
      }));
      await vi.advanceTimersByTimeAsync(SYNC_AFTER_CHANGE_MS / 2);
    }
    expect(reads()).toBe(1);
    await vi.advanceTimersByTimeAsync(SYNC_AFTER_CHANGE_MS);
    await scheduler.waitForCloudTaskSync();
    expect(reads()).toBe(2);
    stop();
  });

  it('runs Apple Reminders beside the services, once at a time, and again after its settings change', async () => {
    const store = createWorkspaceStore({ ...defaultWorkspaceState(), ready: true });
    const lists = [{ id: 'personal', title: 'Personal', writable: true }];
    const reminders = createFakeReminders(lists);
    patchRemindersSync(store, { enabled: true, lists, selectedIds: ['personal'] });
    const scheduler = createTaskSyncScheduler({
      store,
      client: createFakeTaskService([]),
      reminders,
      persist: () => Promise.resolve(),
    });
    const reads = () => reminders.calls.filter((call) => call.action === 'read').length;

    const first = scheduler.syncAppleReminders();
    expect(scheduler.syncAppleReminders()).toBe(first);
    await scheduler.waitForAppleRemindersSync();
    expect(reads()).toBe(2);

    const stop = scheduler.start();
    await scheduler.waitForAppleRemindersSync();
    expect(reads()).toBe(3);
    patchRemindersSync(store, { conflicts: 4 }); // not part of the settings key
    await vi.advanceTimersByTimeAsync(SYNC_AFTER_CHANGE_MS);
    await scheduler.waitForAppleRemindersSync();
    expect(reads()).toBe(3);
    patchRemindersSync(store, { defaultListId: 'personal' });
    await vi.advanceTimersByTimeAsync(SYNC_AFTER_CHANGE_MS);
    await scheduler.waitForAppleRemindersSync();
    expect(reads()).toBe(4);
    stop();
  });
});
