import { describe, expect, it } from 'vitest';
import { defaultWorkspaceState } from '../../workspace/state';
import { createWorkspaceStore } from '../../workspace/store';
import { patchRemindersSync, remindersSyncOf } from '../sync/settings';
import { createFakeReminders } from '../sync/testing/fakeReminders';
import type { RemoteList } from '../sync/types';
import { chooseRemindersLists, connectReminders } from './remindersAccount';

const list = (id: string, writable = true): RemoteList => ({ id, title: id, writable });

describe('connecting Apple Reminders', () => {
  const cases: {
    name: string;
    before: { lists: RemoteList[]; selectedIds: string[]; defaultListId: string };
    offered: RemoteList[];
    selectedIds: string[];
    defaultListId: string;
  }[] = [
    {
      name: 'a first connection chooses the first writable list',
      before: { lists: [], selectedIds: [], defaultListId: '' },
      offered: [list('ro', false), list('a'), list('b')],
      selectedIds: ['a'],
      defaultListId: 'a',
    },
    {
      name: 'a reconnection keeps the chosen lists still there and writable, and the default while chosen',
      before: { lists: [list('a'), list('b'), list('c')], selectedIds: ['a', 'b', 'c'], defaultListId: 'b' },
      offered: [list('a'), list('b'), list('c', false)],
      selectedIds: ['a', 'b'],
      defaultListId: 'b',
    },
    {
      name: 'a default that is no longer chosen becomes the first chosen list',
      before: { lists: [list('a'), list('b')], selectedIds: ['a', 'b'], defaultListId: 'a' },
      offered: [list('b')],
      selectedIds: ['b'],
      defaultListId: 'b',
    },
  ];
  it.each(cases)('$name', async ({ before, offered, selectedIds, defaultListId }) => {
    const store = createWorkspaceStore(defaultWorkspaceState());
    patchRemindersSync(store, { ...before, error: 'old failure' });
    await connectReminders(store, createFakeReminders(offered), () => Promise.resolve());
    expect(remindersSyncOf(store.getState())).toMatchObject({ lists: offered, selectedIds, defaultListId });
    expect(remindersSyncOf(store.getState()).error).toBeUndefined();
  });

  it('stores the failure of a connection and keeps the lists', async () => {
    const store = createWorkspaceStore(defaultWorkspaceState());
    patchRemindersSync(store, { lists: [list('a')], selectedIds: ['a'] });
    const reminders = createFakeReminders([]);
    reminders.request = () => Promise.reject(new Error('提醒事项访问被拒绝'));
    await expect(connectReminders(store, reminders, () => Promise.resolve())).rejects.toThrow('提醒事项访问被拒绝');
    expect(remindersSyncOf(store.getState())).toMatchObject({ error: '提醒事项访问被拒绝', selectedIds: ['a'] });
  });

  it('moves the default to the first chosen list when its own is unchosen', () => {
    const store = createWorkspaceStore(defaultWorkspaceState());
    patchRemindersSync(store, { lists: [list('a'), list('b')], selectedIds: ['a', 'b'], defaultListId: 'a' });
    chooseRemindersLists(store, ['b']);
    expect(remindersSyncOf(store.getState()).defaultListId).toBe('b');
    chooseRemindersLists(store, []);
    expect(remindersSyncOf(store.getState()).defaultListId).toBe('');
  });
});
