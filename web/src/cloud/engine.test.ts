import { describe, expect, it } from 'vitest';
import { createQueueAccess } from './backend';
import { createSyncEngine, type SyncStatus } from './engine';
import { entityKey } from './entities';
import type { QueueState } from './queueState';
import { createMemoryBackend, createMemoryCore } from './testing/memoryCloud';
import { OWNER, emptyQueue, withPending } from './testing/queueFixture';
import { compareVersions, olderThan, parseVersion } from './version';

interface SetupOptions {
  owner?: string;
  state?: QueueState | null;
  error?: string;
  appVersion?: string;
  /** Called after each cloud request with its path. */
  afterRequest?: (path: string) => void;
}

function setup(options: SetupOptions = {}) {
  const owner = options.owner ?? OWNER;
  const { core, backend: coreBackend } = createMemoryCore({ owner, state: options.state, error: options.error });
  const cloud = createMemoryBackend();
  const statuses: SyncStatus[] = [];
  const clock = { now: 1_000_000 };
  let uuid = 0;
  const engine = createSyncEngine({
    clock: () => clock.now,
    owner: () => core.owner,
    sessionEpoch: () => 0,
    busy: () => false,
    queue: createQueueAccess(coreBackend),
    backend: {
      accounts: cloud.accounts,
      request: async (owner, method, path, body) => {
        const reply = await cloud.request(owner, method, path, body);
        options.afterRequest?.(path);
        return reply;
      },
    },
    publish: (status) => statuses.push(status),
    uuid: () => `00000000-0000-4000-8000-${String(++uuid).padStart(12, '0')}`,
    device: { platform: 'linux', appVersion: options.appVersion ?? '2.0.0' },
  });
  const last = () => statuses[statuses.length - 1];
  return { engine, core, cloud, clock, statuses, last };
}

describe('sync engine', () => {
  it('with the local workspace active sends nothing and comes back in 30 s', async () => {
    const { engine, cloud, core, last } = setup({ owner: 'local', state: null });
    expect(await engine.run()).toBe(30_000);
    expect(cloud.server.requests).toEqual([]);
    expect(core.commits).toEqual([]);
    expect(last().phase).toBe('local');
  });

  it('first run registers, reads the snapshot and acknowledges; a second with nothing new commits nothing', async () => {
    const { engine, cloud, core, last } = setup();
    cloud.remoteEdit('task', 'r', { title: 'from elsewhere' });
    expect(await engine.run()).toBe(15_000);
    expect(cloud.server.requests.map((r) => `${r.method} ${r.path.split('?')[0]}`)).toEqual([
      'GET /api/v1/sync/bootstrap',
      'PUT /api/v1/devices/11111111-2222-4333-8444-555555555555',
      'GET /api/v1/sync/snapshot',
      'POST /api/v1/sync/ack',
      'GET /api/v1/sync/pull',
    ]);
    expect(cloud.server.devices.get('11111111-2222-4333-8444-555555555555')).toEqual({
      name: 'Zarp Calendar',
      platform: 'linux',
      appVersion: '2.0.0',
    });
    expect(core.state!.cursor).toBe('1');
    expect(core.state!.desired[entityKey('task', 'r')].data).toEqual({ title: 'from elsewhere' });
    expect(last()).toMatchObject({ phase: 'ready', pending: 0 });

    const commits = core.commits.length;
    const requests = cloud.server.requests.length;
    expect(await engine.run()).toBe(60_000);
    expect(core.commits.length).toBe(commits);
    expect(cloud.server.requests.slice(requests).map((r) => r.path.split('?')[0])).toEqual(['/api/v1/sync/pull']);
  });

  it('pushes a pending change and clears it on the receipt', async () => {
    const { engine, cloud, core, last } = setup({
      state: withPending(emptyQueue({ cursor: '0' }), 'task', 't', { title: 'mine' }),
    });
    expect(await engine.run()).toBe(15_000);
    expect(cloud.server.entities.get(entityKey('task', 't'))).toMatchObject({ data: { title: 'mine' }, revision: '1' });
    expect(core.state!.dirty).toEqual({});
    expect(core.state!.inFlight ?? null).toBeNull();
    expect(last()).toMatchObject({ phase: 'ready', pending: 0 });
  });

  it('after 429 with retryAfter 90 waits 90 s, and waking it does not shorten that', async () => {
    const { engine, cloud, clock, last } = setup();
    cloud.server.overrides.push({
      method: 'GET',
      prefix: '/api/v1/sync/bootstrap',
      reply: { status: 429, body: { error: { code: 'CLOUD_RATE_LIMITED', retryAfter: 90 } } },
    });
    expect(await engine.run()).toBe(90_000);
    expect(last().phase).toBe('waiting');
    const sent = cloud.server.requests.length;
    clock.now += 1_000;
    engine.resume();
    expect(await engine.run()).toBe(89_000);
    expect(cloud.server.requests.length).toBe(sent);
  });

  it.each([
    ['2.0.0-beta.1', 'blocked'],
    ['2.0.0', 'ready'],
  ])('a backend requiring 2.0.0 on version %s: %s', async (appVersion, phase) => {
    const { engine, cloud, last } = setup({ appVersion });
    cloud.server.bootstrap.minClientVersion = '2.0.0';
    await engine.run();
    expect(last().phase).toBe(phase);
    if (phase === 'blocked') expect(last().error).toBe('CLOUD_CLIENT_VERSION_UNSUPPORTED');
  });

  it('a single-group push refused 413 for an unknown operation is quarantined and the next goes', async () => {
    let state = withPending(emptyQueue({ cursor: '0', pushLimit: 1 }), 'task', 'a', { title: 'a' });
    state = withPending(state, 'task', 'b', { title: 'b' });
    const { engine, cloud, core } = setup({ state });
    cloud.server.overrides.push({ method: 'POST', prefix: '/api/v1/sync/push', reply: { status: 413, body: null } });
    await engine.run();
    expect(core.state!.quarantine?.[entityKey('task', 'a')]).toMatchObject({
      reason: 'rejected',
      message: 'CLOUD_HTTP_413',
    });
    expect(cloud.server.entities.has(entityKey('task', 'b'))).toBe(true);
    expect(cloud.server.entities.has(entityKey('task', 'a'))).toBe(false);
  });

  it.each([
    [401, 'login'],
    [503, 'offline'],
    [400, 'blocked'],
  ])('a bootstrap answered %i gives %s', async (status, phase) => {
    const { engine, cloud, last } = setup();
    cloud.server.overrides.push({ method: 'GET', prefix: '/api/v1/sync/bootstrap', reply: { status, body: null } });
    await engine.run();
    expect(last()).toMatchObject({ phase, error: `CLOUD_HTTP_${status}` });
  });

  it('after a terminal failure sends nothing until 15 minutes have passed', async () => {
    const { engine, cloud, clock } = setup();
    cloud.server.overrides.push({
      method: 'GET',
      prefix: '/api/v1/sync/bootstrap',
      reply: { status: 401, body: null },
    });
    await engine.run();
    const sent = cloud.server.requests.length;
    clock.now += 600_000;
    expect(await engine.run()).toBe(60_000);
    expect(cloud.server.requests.length).toBe(sent);
    clock.now += 300_000;
    await engine.run();
    expect(cloud.server.requests.length).toBeGreaterThan(sent);
  });

  it('a queue carrying an error is shown blocked without a request', async () => {
    const { engine, cloud, last } = setup({ error: 'CLOUD_QUEUE_FORMAT_UNSUPPORTED', state: null });
    expect(await engine.run()).toBe(30_000);
    expect(last()).toMatchObject({ phase: 'blocked', error: 'CLOUD_QUEUE_FORMAT_UNSUPPORTED' });
    expect(cloud.server.requests).toEqual([]);
  });

  it('an edit made on another device arrives with the next pull', async () => {
    const { engine, cloud, core } = setup();
    await engine.run();
    cloud.remoteEdit('project', 'p', { name: 'shared' });
    await engine.run();
    expect(core.state!.desired[entityKey('project', 'p')].data).toEqual({ name: 'shared' });
    expect(cloud.server.acks.at(-1)).toEqual({ deviceId: core.state!.deviceId, cursor: '1' });
  });
});

describe('application versions', () => {
  it.each([
    ['2.0.0-beta.1', '2.0.0', -1],
    ['2.0.0', '2.0.0', 0],
    ['v2.0.1+build.5', '2.0.0', 1],
    ['1.0.0-alpha', '1.0.0-alpha.1', -1],
    ['1.0.0-alpha.1', '1.0.0-alpha.beta', -1],
    ['1.0.0-beta.2', '1.0.0-beta.11', -1],
    ['1.10.0', '1.9.9', 1],
  ])('%s against %s: %i', (a, b, order) => {
    expect(compareVersions(parseVersion(a)!, parseVersion(b)!)).toBe(order);
  });

  it('lets a version it cannot read pass', () => {
    expect(olderThan('dev', '2.0.0')).toBe(false);
    expect(olderThan('2.0.0-beta.1', '2.0.0')).toBe(true);
  });
});

describe('sync engine failures', () => {
  it('a document write between reading and committing makes the run wait 2 s; the next run goes through', async () => {
    let raced = false;
    const context = setup({
      afterRequest: (path) => {
        // A save lands while the snapshot is read: the queue's generation moves on.
        if (!raced && path.startsWith('/api/v1/sync/snapshot')) {
          raced = true;
          context.core.generation += 1;
        }
      },
    });
    const { engine, core, cloud, last } = context;
    cloud.remoteEdit('task', 'r', { title: 'theirs' });
    expect(await engine.run()).toBe(2_000);
    expect(last().phase).toBe('waiting');
    expect(core.state!.cursor).toBe('0');
    expect(await engine.run()).toBe(15_000);
    expect(core.state!.cursor).toBe('1');
    expect(core.state!.desired[entityKey('task', 'r')].data).toEqual({ title: 'theirs' });
  });

  it('426 registers again once and runs at once; a second 426 stops the engine', async () => {
    const { engine, cloud, last } = setup();
    const upgrade = { method: 'GET', prefix: '/api/v1/sync/bootstrap', reply: { status: 426, body: null } };
    cloud.server.overrides.push(upgrade);
    expect(await engine.run()).toBe(0);
    cloud.server.overrides.push({ ...upgrade });
    await engine.run();
    expect(last()).toMatchObject({ phase: 'blocked', error: 'CLOUD_HTTP_426' });
  });

  it('410 CURSOR_RESET rebuilds the queue from a snapshot: local wishes become pending on top of it', async () => {
    const { engine, cloud, core, last } = setup();
    cloud.remoteEdit('task', 'first', { title: 'first' });
    await engine.run();
    const local = { entityType: 'task', entityId: 'mine', data: { title: 'kept' } };
    core.state = { ...core.state!, desired: { ...core.state!.desired, [entityKey('task', 'mine')]: local } };
    core.generation += 1;
    cloud.remoteEdit('task', 'r', { title: 'theirs' });
    cloud.server.overrides.push({
      method: 'GET',
      prefix: '/api/v1/sync/pull',
      reply: { status: 410, body: { error: { code: 'CURSOR_RESET' } } },
    });
    const answer = await engine.run();
    expect([answer, last().error]).toEqual([0, null]);
    await engine.run();
    expect(core.state.cursor).toBe('2');
    expect(core.state.desired[entityKey('task', 'r')].data).toEqual({ title: 'theirs' });
    expect(cloud.server.entities.get(entityKey('task', 'mine'))?.data).toEqual({ title: 'kept' });
    expect(core.state.dirty).toEqual({});
  });
});
