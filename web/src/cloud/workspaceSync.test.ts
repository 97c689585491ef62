import { afterEach, describe, expect, it } from 'vitest';
import type { CloudProjection } from '../workspace/projection';
import type { SaveRequest, WorkspaceRepository } from '../workspace/repository';
import { unscheduledTask } from '../workspace/testing/tasks';
import { createWorkspace } from '../workspace/workspace';
import type { CloudBackend } from './backend';
import { entityKey, sameValue } from './entities';
import type { QueueState } from './queueState';
import { createMemoryBackend, createMemoryCore } from './testing/memoryCloud';
import { OWNER } from './testing/queueFixture';
import { startCloudSync, type CloudSync } from './workspaceSync';

/**
 * The core's side over the in-memory queue: a save stores the document and
 * turns its projection into wishes and pending changes, as the core's
 * projection step does; a commit may carry a document.
 */
function memoryRepository(memory: ReturnType<typeof createMemoryCore>) {
  const { core, backend } = memory;
  let saves = 0;
  function project(projection: CloudProjection) {
    const state = core.state as QueueState;
    const present = new Set<string>();
    for (const record of projection.records) {
      const key = entityKey(record.entityType, record.entityId);
      present.add(key);
      if (sameValue(state.desired[key], record)) continue;
      state.desired[key] = record;
      const remote = state.remote[key];
      if (remote && !remote.deleted && sameValue(remote.data, record.data)) delete state.dirty[key];
      else state.dirty[key] = { baseRevision: remote?.revision ?? '0', record, changedAt: 0, pendingSince: 0 };
    }
    for (const key of Object.keys(state.desired)) {
      if (present.has(key)) continue;
      delete state.desired[key];
      const remote = state.remote[key];
      if (remote && !remote.deleted) {
        state.dirty[key] = { baseRevision: remote.revision, record: null, changedAt: 0, pendingSince: 0 };
      } else delete state.dirty[key];
    }
  }
  const repository: WorkspaceRepository = {
    snapshot: () => backend.snapshot(),
    metadata: (known) => backend.metadata(known),
    async save(request: SaveRequest) {
      saves += 1;
      if (request.expectedOwner !== core.owner) throw new Error('CLOUD_STALE_ACCOUNT');
      if (!request.cloudProjection)
        throw new Error(request.cloudError ?? 'Cloud projection missing for an active account');
      core.document = structuredClone(request.document);
      project(request.cloudProjection);
      core.generation += 1;
      return {
        owner: core.owner,
        previous: String(core.generation - 1),
        generation: String(core.generation),
        rows: [],
      };
    },
    async commit(request) {
      const reply = await backend.commit(request as never);
      if (request.document !== undefined) core.document = structuredClone(request.document);
      return { ...reply, document: request.readDocument ? structuredClone(core.document) : null };
    },
  };
  return { repository, saves: () => saves };
}

let sync: CloudSync | null = null;
afterEach(() => {
  sync?.stop();
  sync = null;
});

async function setup() {
  const memory = createMemoryCore();
  memory.core.document = { tasks: [], view: 'week' };
  const { repository, saves } = memoryRepository(memory);
  const cloud = createMemoryBackend();
  const workspace = createWorkspace({ saveDelay: 60_000 });
  workspace.persistence.configure({ repository });
  await workspace.persistence.adopt();
  const backend = {
    ...memory.backend,
    accounts: cloud.accounts,
    request: cloud.request,
  } as unknown as CloudBackend;
  // Timers that never fire: the test runs the engine itself.
  const timers = { now: () => 1_000_000, setTimeout: () => 0, clearTimeout: () => undefined };
  let uuid = 0;
  sync = startCloudSync(workspace, {
    backend,
    timers,
    clock: () => 1_000_000,
    uuid: () => `00000000-0000-4000-8000-${String(++uuid).padStart(12, '0')}`,
  });
  return { workspace, memory, cloud, sync, saves, repository };
}

describe('the sync engine beside the workspace', () => {
  it('writes a pulled task into the page, saves nothing back for it, and pushes a local edit', async () => {
    const { workspace, memory, cloud, sync, saves } = await setup();
    expect(workspace.store.getState().owner).toBe(OWNER);
    cloud.remoteEdit('task', 'r1', {
      ...unscheduledTask('r1', { title: 'From the other computer' }),
      cloudPosition: 'V',
    });

    await sync.engine.run();
    const tasks = () => workspace.store.getState().tasks;
    expect(tasks().map((task) => [task.id, task.title])).toEqual([['r1', 'From the other computer']]);
    expect(memory.core.document).toMatchObject({ tasks: [{ id: 'r1' }] });
    expect(sync.status()?.phase).toBe('ready');

    // The page holds exactly what was stored and what the queue wants: the next
    // run's commit needs no save first, and a save leaves nothing to push.
    expect(await sync.engine.run()).toBe(60_000);
    const savesBefore = saves();
    workspace.store.setState({ view: 'day' });
    await workspace.persistence.flush();
    expect(saves()).toBe(savesBefore + 1);
    expect(memory.core.state!.dirty).toEqual({});

    // A local edit travels to the backend on the next run.
    workspace.store.setState((state) => ({ tasks: [...state.tasks, unscheduledTask('l1', { title: 'Made here' })] }));
    await workspace.persistence.flush();
    expect(Object.keys(memory.core.state!.dirty)).toContain(entityKey('task', 'l1'));
    const pushesBefore = cloud.server.requests.filter((request) => request.path === '/api/v1/sync/push').length;
    await sync.engine.run();
    expect(cloud.server.entities.get(entityKey('task', 'l1'))?.data).toMatchObject({ title: 'Made here' });
    expect(cloud.server.requests.filter((request) => request.path === '/api/v1/sync/push').length).toBe(
      pushesBefore + 1,
    );
    expect(memory.core.state!.dirty).toEqual({});
  });

  it('keeps a task made while a pull is being committed, saves it and pushes it on the next run', async () => {
    const { workspace, memory, cloud, sync, repository } = await setup();
    const made = unscheduledTask('l1', { title: 'Made during the pull' });
    const commit = repository.commit!.bind(repository);
    repository.commit = async (request) => {
      const answer = commit(request);
      // The first commit that brings the pulled task back into the page.
      if (request.document !== undefined && !workspace.store.getState().tasks.includes(made))
        workspace.store.setState((state) => ({ tasks: [...state.tasks, made] }));
      return answer;
    };
    cloud.remoteEdit('task', 'r1', {
      ...unscheduledTask('r1', { title: 'From the other computer' }),
      cloudPosition: 'V',
    });

    await sync.engine.run();
    const titles = (tasks: unknown) => (tasks as { title: string }[]).map((task) => task.title).sort();
    expect(titles(workspace.store.getState().tasks)).toEqual(['From the other computer', 'Made during the pull']);
    expect(titles((memory.core.document as { tasks: unknown }).tasks)).toEqual([
      'From the other computer',
      'Made during the pull',
    ]);
    // Saved with its projection, the task is a local change: the next run pushes it.
    repository.commit = commit;
    await sync.engine.run();
    expect(cloud.server.entities.get(entityKey('task', 'l1'))?.data).toMatchObject({ title: 'Made during the pull' });
    expect(memory.core.state!.dirty).toEqual({});
  });

  it('takes a remote rename and a remote delete into the page', async () => {
    const { workspace, cloud, sync } = await setup();
    cloud.remoteEdit('task', 'a', { ...unscheduledTask('a'), cloudPosition: 'V' });
    cloud.remoteEdit('task', 'b', { ...unscheduledTask('b'), cloudPosition: 'k' });
    await sync.engine.run();
    expect(workspace.store.getState().tasks.map((task) => task.id)).toEqual(['a', 'b']);

    cloud.remoteEdit('task', 'a', { ...unscheduledTask('a', { title: 'Renamed' }), cloudPosition: 'V' });
    const batch = cloud.remoteEdit('task', 'b', {});
    batch.changes[0].after.deleted = true;
    await sync.engine.run();
    expect(workspace.store.getState().tasks.map((task) => [task.id, task.title])).toEqual([['a', 'Renamed']]);
  });

  it('plans its first run only once the stored workspace is loaded, then at once', async () => {
    const memory = createMemoryCore();
    memory.core.document = { tasks: [] };
    const { repository } = memoryRepository(memory);
    const cloud = createMemoryBackend();
    const workspace = createWorkspace({ saveDelay: 60_000 });
    const planned: number[] = [];
    const backend = { ...memory.backend, accounts: cloud.accounts, request: cloud.request } as unknown as CloudBackend;
    sync = startCloudSync(workspace, {
      backend,
      device: { platform: 'linux', appVersion: '1.0.0' },
      timers: { now: () => 0, setTimeout: (_run, ms) => planned.push(ms), clearTimeout: () => undefined },
    });
    expect(planned).toEqual([]);
    workspace.persistence.configure({ repository });
    await workspace.persistence.adopt();
    expect(workspace.store.getState().owner).toBe(OWNER);
    expect(planned).toEqual([0]);
  });

  it('a run for the local workspace sends and commits nothing', async () => {
    const memory = createMemoryCore({ owner: 'local', state: null });
    memory.core.document = { tasks: [] };
    const { repository } = memoryRepository(memory);
    const cloud = createMemoryBackend();
    const workspace = createWorkspace({ saveDelay: 60_000 });
    workspace.persistence.configure({ repository });
    await workspace.persistence.adopt();
    const backend = { ...memory.backend, accounts: cloud.accounts, request: cloud.request } as unknown as CloudBackend;
    sync = startCloudSync(workspace, {
      backend,
      timers: { now: () => 0, setTimeout: () => 0, clearTimeout: () => undefined },
    });
    expect(await sync.engine.run()).toBe(30_000);
    expect(cloud.server.requests).toEqual([]);
    expect(memory.core.commits).toEqual([]);
  });
});
