import { describe, expect, it } from 'vitest';
import { createWorkspaceStore } from '../../workspace/store';
import { defaultWorkspaceState } from '../../workspace/state';
import { patchTaskSync, taskSyncOf } from '../sync/settings';
import { createFakeTaskService } from '../sync/testing/fakeTaskService';
import { chooseLists, connectService, disconnectService } from './accounts';

function setUp() {
  const store = createWorkspaceStore(defaultWorkspaceState());
  const service = createFakeTaskService([
    { id: 'ro', title: 'Shared', writable: false },
    { id: 'a', title: 'A', writable: true },
    { id: 'b', title: 'B', writable: true },
  ]);
  const deps = { store, client: service, waitForSync: () => Promise.resolve(), persist: () => Promise.resolve() };
  return { store, service, deps, settings: () => taskSyncOf(store.getState(), 'todoist') };
}

describe('task accounts', () => {
  it('a first connection chooses the first writable list and leaves sync off', async () => {
    const { deps, service, settings } = setUp();
    await connectService(deps, 'todoist', { token: '  secret ', locale: 'zh', theme: 'dark' });
    expect(service.calls[0].payload).toEqual({ token: 'secret', locale: 'zh', theme: 'dark' });
    expect(settings()).toMatchObject({ account: 'acct', connected: true, enabled: false, selectedIds: ['a'] });
  });

  it('reconnecting the same account keeps lists and the sync switch; another account starts over', async () => {
    const { store, deps, service, settings } = setUp();
    await connectService(deps, 'todoist', { locale: 'en', theme: 'light' });
    patchTaskSync(store, 'todoist', {
      enabled: true,
      selectedIds: ['a', 'b'],
      defaultListId: 'b',
      links: { t: {} as never },
    });
    await connectService(deps, 'todoist', { locale: 'en', theme: 'light' });
    expect(settings()).toMatchObject({ enabled: true, selectedIds: ['a', 'b'], defaultListId: 'b' });
    expect(Object.keys(settings().links)).toEqual(['t']);

    service.account = 'other';
    await connectService(deps, 'todoist', { locale: 'en', theme: 'light' });
    expect(settings()).toMatchObject({
      account: 'other',
      enabled: false,
      selectedIds: ['a'],
      defaultListId: '',
      links: {},
    });
  });

  it('a failed connect restores the switch; a disconnect keeps links and local tasks', async () => {
    const { store, deps, service, settings } = setUp();
    await connectService(deps, 'todoist', { locale: 'en', theme: 'light' });
    patchTaskSync(store, 'todoist', { enabled: true, links: { t: {} as never } });
    service.request = () => Promise.reject(new Error('Task authorization expired; reconnect the account'));
    await expect(connectService(deps, 'todoist', { locale: 'en', theme: 'light' })).rejects.toThrow(
      'Task authorization expired',
    );
    expect(settings().enabled).toBe(true);

    service.request = () => Promise.resolve(null as never);
    await disconnectService(deps, 'todoist');
    expect(settings()).toMatchObject({ connected: false, enabled: false });
    expect(Object.keys(settings().links)).toEqual(['t']);
  });

  it('keeps the default list only while it is still chosen', () => {
    const { store, settings } = setUp();
    patchTaskSync(store, 'todoist', { selectedIds: ['a', 'b'], defaultListId: 'b' });
    chooseLists(store, 'todoist', ['b']);
    expect(settings().defaultListId).toBe('b');
    chooseLists(store, 'todoist', ['a']);
    expect(settings().defaultListId).toBe('');
  });
});
