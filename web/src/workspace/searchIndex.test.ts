// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '../ipc/testing/fakeShell';
import type { Task } from './records';
import {
  contentDigest,
  createDesktopSearchIndexClient,
  searchItemsOf,
  SEARCH_INDEX_PROGRESS_EVENT,
  syncSearchIndex,
  taskSearchItem,
  watchSearchIndexProgress,
  type SearchIndexClient,
  type SearchItem,
} from './searchIndex';
import { createWorkspaceStore, type WorkspaceStore } from './store';

function task(id: string, title: string, extra: Partial<Task> = {}): Task {
  return { id, projectId: 'p1', title, hours: 1, status: 'todo', ...extra };
}

type Call =
  | { op: 'reconcile'; owner: string; keys: string[] }
  | { op: 'update'; owner: string; upsert: string[]; remove: string[] };

/** An index that behaves like the core's: per owner, key → fingerprint. */
function fakeIndex(options: { refuseUpdate?: () => boolean } = {}) {
  const owners = new Map<string, Map<string, SearchItem>>();
  const calls: Call[] = [];
  const held = (owner: string) => {
    if (!owners.has(owner)) owners.set(owner, new Map());
    return owners.get(owner)!;
  };
  const client: SearchIndexClient = {
    status: async (owner) => ({ version: 1, documents: held(owner).size, known: held(owner).size, pending: false }),
    async reconcile(owner, fingerprints) {
      calls.push({ op: 'reconcile', owner, keys: Object.keys(fingerprints).sort() });
      const index = held(owner);
      for (const key of [...index.keys()]) if (!(key in fingerprints)) index.delete(key);
      return Object.keys(fingerprints)
        .filter((key) => index.get(key)?.fingerprint !== fingerprints[key])
        .sort();
    },
    async update(owner, upsert, remove) {
      calls.push({ op: 'update', owner, upsert: upsert.map((i) => i.key), remove });
      if (options.refuseUpdate?.()) throw '本地数据库正忙';
      const index = held(owner);
      for (const key of remove) index.delete(key);
      for (const item of upsert) index.set(item.key, item);
    },
    query: async () => ({ results: [], total: 0, offset: 0, nextOffset: null }),
  };
  return { client, calls, held };
}

function loadedStore(tasks: Task[], owner = 'local'): WorkspaceStore {
  const store = createWorkspaceStore();
  store.setState({ tasks, ready: true, owner });
  return store;
}

let stop: (() => void) | undefined;
let shell: FakeShell | undefined;
afterEach(() => {
  stop?.();
  stop = undefined;
  shell?.uninstall();
  shell = undefined;
});

describe('search items of the workspace', () => {
  it('turns a task into an item whose fingerprint follows its searchable content', () => {
    const item = taskSearchItem(task('t1', 'Write report', { notes: 'Draft first', updatedAt: '2026-12-16' }));
    expect(item).toEqual({
      key: 'task:t1',
      kind: 'task',
      id: 't1',
      title: 'Write report',
      body: 'Draft first',
      status: 'todo',
      projectId: 'p1',
      updatedAt: '2026-12-16',
      fingerprint: item.fingerprint,
    });
    expect(item.fingerprint).toMatch(/^[0-9a-f]{14}$/);
    const same = taskSearchItem(
      task('t1', 'Write report', { notes: 'Draft first', updatedAt: '2026-12-16', hours: 3 }),
    );
    expect(same.fingerprint).toBe(item.fingerprint); // hours are not searched
    for (const change of [{ title: 'Write reports' }, { notes: 'Draft' }, { status: 'done' }, { projectId: 'p2' }])
      expect(
        taskSearchItem(task('t1', 'Write report', { notes: 'Draft first', updatedAt: '2026-12-16', ...change }))
          .fingerprint,
      ).not.toBe(item.fingerprint);
    // An empty project or status is sent as null.
    const bare = taskSearchItem(task('t2', 'Inbox', { projectId: '', status: '' }));
    expect([bare.projectId, bare.status, bare.body, bare.updatedAt]).toEqual([null, null, '', null]);
  });

  it('digests texts stably', () => {
    expect(contentDigest('')).toBe(contentDigest(''));
    expect(contentDigest('a')).not.toBe(contentDigest('b'));
    expect(contentDigest('会议')).toMatch(/^[0-9a-f]{14}$/);
  });

  it('holds notes and days with text, each by its kind and id', () => {
    const items = searchItemsOf({
      tasks: [],
      notes: [
        { id: 'n1', title: 'Plan', body: 'ship the notes', updatedAt: '2026-12-17T10:00:00Z' },
        { id: 'daily:2026-12-16', kind: 'daily', title: 'x', body: 'y' },
      ],
      dailyDocuments: { '2026-12-17': { id: 'daily:2026-12-17', body: '- [ ] buy milk' } },
      dailyNotes: { '2026-12-15': [{ id: 'l', text: 'called mum' }], '2026-12-14': [{ id: 'l', text: '  ' }] },
    });
    expect([...items.keys()].sort()).toEqual(['daily:2026-12-15', 'daily:2026-12-17', 'note:n1']);
    expect(items.get('note:n1')).toMatchObject({ kind: 'note', title: 'Plan', body: 'ship the notes' });
    expect(items.get('daily:2026-12-17')).toMatchObject({ kind: 'daily', title: '2026-12-17', body: '- [ ] buy milk' });
    expect(items.get('daily:2026-12-15')?.body).toBe('called mum');
  });

  it('skips tasks without an id', () => {
    const items = searchItemsOf({ tasks: [task('', 'no id'), task('t1', 'kept')] });
    expect([...items.keys()]).toEqual(['task:t1']);
  });
});

describe('keeping the index in step', () => {
  it('waits for the loaded document, reconciles, then sends only what the index lacks', async () => {
    const index = fakeIndex();
    const upToDate = task('t1', 'Already indexed');
    index.held('local').set('task:t1', taskSearchItem(upToDate));
    index.held('local').set('task:gone', taskSearchItem(task('gone', 'Deleted meanwhile')));
    const store = createWorkspaceStore();
    stop = syncSearchIndex(store, index.client, { delay: 5 });
    store.setState({ tasks: [upToDate, task('t2', 'New one')] });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(index.calls).toEqual([]); // not loaded yet

    store.setState({ ready: true, owner: 'local' });
    await vi.waitFor(() => expect(index.calls).toHaveLength(2));
    expect(index.calls).toEqual([
      { op: 'reconcile', owner: 'local', keys: ['task:t1', 'task:t2'] },
      { op: 'update', owner: 'local', upsert: ['task:t2'], remove: [] },
    ]);
    expect([...index.held('local').keys()].sort()).toEqual(['task:t1', 'task:t2']);
  });

  it('sends each edit as an update a moment later, and nothing for other changes', async () => {
    const index = fakeIndex();
    const store = loadedStore([task('t1', 'One'), task('t2', 'Two')]);
    stop = syncSearchIndex(store, index.client, { delay: 5 });
    await vi.waitFor(() => expect(index.calls).toHaveLength(2));

    store.setState((s) => ({ tasks: [{ ...s.tasks[0], title: 'One, renamed' }, task('t3', 'Three')] }));
    await vi.waitFor(() => expect(index.calls).toHaveLength(3));
    expect(index.calls[2]).toEqual({
      op: 'update',
      owner: 'local',
      upsert: ['task:t1', 'task:t3'],
      remove: ['task:t2'],
    });
    expect(index.held('local').get('task:t1')?.title).toBe('One, renamed');

    // A new tasks array with the same content, and other members: nothing to send.
    store.setState((s) => ({ tasks: s.tasks.map((t) => ({ ...t, hours: 5 })), view: 'day' }));
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(index.calls).toHaveLength(3);
  });

  it('reconciles again for another owner and after a refused update', async () => {
    let refuse = false;
    const index = fakeIndex({ refuseUpdate: () => refuse });
    const store = loadedStore([task('t1', 'One')]);
    stop = syncSearchIndex(store, index.client, { delay: 5, log: () => undefined });
    await vi.waitFor(() => expect(index.calls).toHaveLength(2));

    refuse = true;
    store.setState((s) => ({ tasks: [...s.tasks, task('t2', 'Two')] }));
    await vi.waitFor(() => expect(index.calls).toHaveLength(3));
    refuse = false;
    store.setState((s) => ({ tasks: [...s.tasks, task('t3', 'Three')] }));
    await vi.waitFor(() => expect(index.calls).toHaveLength(5));
    expect(index.calls.slice(3)).toEqual([
      { op: 'reconcile', owner: 'local', keys: ['task:t1', 'task:t2', 'task:t3'] },
      { op: 'update', owner: 'local', upsert: ['task:t2', 'task:t3'], remove: [] },
    ]);

    store.setState({ owner: 'account-1', tasks: [task('a1', 'Account task')] });
    await vi.waitFor(() => expect(index.calls).toHaveLength(7));
    expect(index.calls.slice(5)).toEqual([
      { op: 'reconcile', owner: 'account-1', keys: ['task:a1'] },
      { op: 'update', owner: 'account-1', upsert: ['task:a1'], remove: [] },
    ]);
    expect(index.held('local').size).toBe(3); // the other owner's index is left alone
  });

  it('stops with the returned function', async () => {
    const index = fakeIndex();
    const store = loadedStore([task('t1', 'One')]);
    const stopNow = syncSearchIndex(store, index.client, { delay: 5 });
    stopNow();
    store.setState({ tasks: [task('t2', 'Two')] });
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(index.calls).toEqual([]);
  });
});

describe('the desktop client', () => {
  it('calls the four index commands with their arguments', async () => {
    shell = installFakeShell();
    shell.handle('search_index_reconcile', () => ({ resolve: ['task:t1'] }));
    shell.handle('search_index_update', () => ({ resolve: null }));
    shell.handle('search_index_status', () => ({ resolve: { version: 1, documents: 0, known: 1, pending: true } }));
    shell.handle('search_index_query', () => ({ resolve: { results: [], total: 0, offset: 0, nextOffset: null } }));
    const client = createDesktopSearchIndexClient();
    const item = taskSearchItem(task('t1', 'One'));
    expect(await client.reconcile('local', { 'task:t1': item.fingerprint })).toEqual(['task:t1']);
    await client.update('local', [item], ['task:old']);
    expect((await client.status('local')).pending).toBe(true);
    await client.query('local', { query: '会议', limit: 5 });
    expect(shell.calls.map((c) => [c.cmd, c.args])).toEqual([
      ['search_index_reconcile', { owner: 'local', fingerprints: { 'task:t1': item.fingerprint } }],
      ['search_index_update', { owner: 'local', upsert: [item], remove: ['task:old'] }],
      ['search_index_status', { owner: 'local' }],
      ['search_index_query', { owner: 'local', request: { query: '会议', limit: 5 } }],
    ]);
  });

  it('hands on progress reports until stopped, even when stopped before the shell answered', async () => {
    shell = installFakeShell();
    const heard: unknown[] = [];
    const stopEarly = watchSearchIndexProgress((p) => heard.push(['early', p]));
    stopEarly();
    const stop = watchSearchIndexProgress((p) => heard.push(p));
    // Both registered, and the first one let go again once the shell had answered it.
    await vi.waitFor(() => {
      expect(shell!.calls.filter((c) => c.cmd === 'plugin:event|listen')).toHaveLength(2);
      expect(shell!.calls.filter((c) => c.cmd === 'plugin:event|unlisten')).toHaveLength(1);
      expect(shell!.registrations.size).toBe(1);
    });
    shell.emit(SEARCH_INDEX_PROGRESS_EVENT, { owner: 'local', indexed: 500, total: 1200 });
    shell.emit(SEARCH_INDEX_PROGRESS_EVENT, { owner: 'local', total: 1200 });
    stop();
    shell.emit(SEARCH_INDEX_PROGRESS_EVENT, { owner: 'local', indexed: 1000, total: 1200 });
    expect(heard).toEqual([{ owner: 'local', indexed: 500, total: 1200 }]);
    await vi.waitFor(() => expect(shell!.registrations.size).toBe(0));
  });
});
