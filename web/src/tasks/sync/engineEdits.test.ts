// A sync run and a task open in the inline editor.
import { beforeEach, describe, expect, it } from 'vitest';
import { beginTaskEdit } from '../../workspace/editRegistry';
import type { Task } from '../../workspace/records';
import { defaultWorkspaceState } from '../../workspace/state';
import { createWorkspaceStore, type WorkspaceStore } from '../../workspace/store';
import { syncCloudTasksOnce } from './engine';
import { patchTaskSync, taskSyncOf } from './settings';
import { createFakeTaskService, type FakeTaskService } from './testing/fakeTaskService';

const LISTS = [{ id: 'work', title: 'Work', writable: true }];

describe('a sync run beside an open editor', () => {
  let store: WorkspaceStore;
  let service: FakeTaskService;
  let ids = 0;
  const run = () =>
    syncCloudTasksOnce(
      { store, client: service, persist: () => Promise.resolve(), newOperationId: () => `op${(ids += 1)}` },
      'dida',
    );
  const task = () => store.getState().tasks.find((each) => each.id === 't1');
  const edit = (fields: Partial<Task>) =>
    store.setState((state) => ({
      tasks: state.tasks.map((each) => (each.id === 't1' ? { ...each, ...fields } : each)),
    }));

  beforeEach(async () => {
    store = createWorkspaceStore(defaultWorkspaceState());
    service = createFakeTaskService(LISTS.map((list) => ({ ...list })));
    store.setState({
      tasks: [
        {
          id: 't1',
          title: 'Plan trip',
          notes: 'draft',
          hours: 1,
          projectId: '',
          status: 'unscheduled',
          inboxStage: '待办',
        },
      ],
    });
    patchTaskSync(store, 'dida', {
      enabled: true,
      account: 'acct',
      connected: true,
      lists: LISTS,
      selectedIds: ['work'],
      defaultListId: 'work',
    });
    await run();
  });

  const remoteId = () => taskSyncOf(store.getState(), 'dida').links.t1.reminderId;

  it('leaves a field being edited alone and takes the other fields', async () => {
    const lease = beginTaskEdit(store, 't1', ['title']);
    service.edit(remoteId(), { title: 'Remote title', notes: 'remote notes' });
    await run();
    expect(task()).toMatchObject({ title: 'Plan trip', notes: 'remote notes' });
    expect(service.items.get(remoteId())).toMatchObject({ title: 'Remote title' });

    // The card closes without a change: the remote title arrives on the next run.
    lease.release();
    await run();
    expect(task()!.title).toBe('Remote title');
    expect(taskSyncOf(store.getState(), 'dida').conflicts).toBe(0);
  });

  it('keeps what the editor saves once it closes, counting the conflict with the remote change', async () => {
    const lease = beginTaskEdit(store, 't1', ['title']);
    service.edit(remoteId(), { title: 'Remote title' });
    await run();
    edit({ title: 'Typed title' });
    lease.release();
    await run();
    expect(task()!.title).toBe('Typed title');
    expect(service.items.get(remoteId())!.title).toBe('Typed title');
    expect(taskSyncOf(store.getState(), 'dida').conflicts).toBe(1);
  });

  it('does not remove a task open in an editor when its remote item is gone', async () => {
    const lease = beginTaskEdit(store, 't1', ['notes']);
    service.items.delete(remoteId());
    await run();
    expect(task()).toBeDefined();
    lease.release();
    await run();
    expect(task()).toBeUndefined();
  });
});
