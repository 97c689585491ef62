// An in-memory core (the queue commands) and an in-memory cloud backend for
// the sync engine's tests: both count what they are asked, so a test can
// show that a run sent nothing or committed nothing.
import type { CloudWorkspaceState } from '../../workspace/repository';
import type { CloudAccount, CloudBackend, CommitRequest } from '../backend';
import { entityKey, type RemoteEntity } from '../entities';
import { ENTITY_MAPS, headerOf, type QueueState } from '../queueState';
import type { CloudReply } from '../requestCloud';
import type { PushOperation } from '../queueState';
import { DEVICE, OWNER, emptyQueue } from './queueFixture';

export const USER_ID = '0d3c6a4e-1b2f-4c5d-8e9f-0a1b2c3d4e5f';
export const WORKSPACE_ID = '7e8f9a0b-1c2d-4e3f-8a5b-6c7d8e9f0a1b';

export const ACCOUNT: CloudAccount = {
  owner: OWNER,
  userId: USER_ID,
  workspaceId: WORKSPACE_ID,
  email: 'me@example.test',
  config: {
    backendUrl: 'https://api.example.test',
    supabaseUrl: 'https://auth.example.test',
    publishableKey: 'sb_publishable_x',
  },
};

/** The core's side: the active owner's queue under a generation. */
export function createMemoryCore(initial: { owner?: string; state?: QueueState | null; error?: string | null } = {}) {
  const core = {
    owner: initial.owner ?? OWNER,
    generation: 1,
    state: initial.state === undefined ? emptyQueue() : initial.state,
    error: initial.error ?? null,
    document: {} as unknown,
    commits: [] as CommitRequest[],
  };
  const reply = (withDocument: boolean): CloudWorkspaceState => ({
    owner: core.owner,
    generation: String(core.generation),
    state: core.state ? (structuredClone(core.state) as unknown as CloudWorkspaceState['state']) : null,
    document: withDocument ? core.document : null,
    error: core.error,
  });
  const backend: Pick<CloudBackend, 'metadata' | 'snapshot' | 'commit'> = {
    async metadata(known) {
      if (known !== undefined && known === String(core.generation)) {
        return { ...reply(false), state: null, stateUnchanged: true };
      }
      return reply(false);
    },
    async snapshot() {
      return reply(true);
    },
    async commit(request) {
      core.commits.push(structuredClone(request));
      if (request.owner !== core.owner) throw new Error('CLOUD_STALE_ACCOUNT');
      if (request.generation !== String(core.generation)) throw new Error('CLOUD_LOCAL_CHANGED');
      if (!core.state) throw new Error('Cloud queue missing for account');
      const next = structuredClone(core.state) as unknown as Record<string, unknown>;
      const diff = request.diff as {
        header?: Record<string, unknown>;
        rows?: { key: string; entry: Record<string, unknown> | null }[];
        conflicts?: unknown[];
      };
      if (diff.header) {
        for (const key of Object.keys(headerOf(core.state))) delete next[key];
        Object.assign(next, diff.header);
      }
      for (const row of diff.rows ?? []) {
        for (const name of ENTITY_MAPS) {
          const map = (next[name] as Record<string, unknown> | undefined) ?? {};
          const value = row.entry?.[name];
          if (value === undefined || value === null) delete map[row.key];
          else map[row.key] = value;
          next[name] = map;
        }
      }
      if (diff.conflicts) next.conflicts = diff.conflicts;
      core.state = next as unknown as QueueState;
      core.generation += 1;
      return { ...reply(false), state: null, error: null };
    },
  };
  return { core, backend };
}

interface StoredBatch {
  revision: string;
  operationId: string;
  deviceId: string;
  source: string;
  changes: { after: RemoteEntity }[];
}

/** The backend's side: one workspace with its revisions, batches and devices. */
export function createMemoryBackend() {
  const server = {
    revision: 0,
    entities: new Map<string, RemoteEntity>(),
    batches: [] as StoredBatch[],
    requests: [] as { method: string; path: string; body?: unknown }[],
    devices: new Map<string, unknown>(),
    acks: [] as unknown[],
    bootstrap: { protocolVersion: 1, userId: USER_ID, workspaceId: WORKSPACE_ID } as Record<string, unknown>,
    /** A reply to give instead of the route's own, once per entry, matched by path prefix. */
    overrides: [] as { method: string; prefix: string; reply: CloudReply }[],
  };

  function commitBatch(operationId: string, deviceId: string, changes: { after: Omit<RemoteEntity, 'revision'> }[]) {
    server.revision += 1;
    const revision = String(server.revision);
    const batch: StoredBatch = {
      revision,
      operationId,
      deviceId,
      source: 'user',
      changes: changes.map(({ after }) => ({ after: { ...after, revision } })),
    };
    for (const change of batch.changes)
      server.entities.set(entityKey(change.after.entityType, change.after.entityId), change.after);
    server.batches.push(batch);
    return batch;
  }

  function route(method: string, path: string, body: unknown): CloudReply {
    const [route, query = ''] = path.split('?');
    const params = new URLSearchParams(query);
    if (method === 'GET' && route === '/api/v1/sync/bootstrap') return { status: 200, body: server.bootstrap };
    if (method === 'PUT' && route.startsWith('/api/v1/devices/')) {
      server.devices.set(route.slice('/api/v1/devices/'.length), body);
      return { status: 200, body: { ok: true } };
    }
    if (method === 'POST' && route === '/api/v1/sync/ack') {
      server.acks.push(body);
      return { status: 204, body: null };
    }
    if (method === 'GET' && route === '/api/v1/sync/snapshot') {
      return {
        status: 200,
        body: { protocolVersion: 1, revision: String(server.revision), entities: [...server.entities.values()] },
      };
    }
    if (method === 'GET' && route === '/api/v1/sync/pull') {
      const cursor = Number(params.get('cursor'));
      const batches = server.batches.filter((batch) => Number(batch.revision) > cursor);
      const head = String(server.revision);
      return { status: 200, body: { protocolVersion: 1, nextCursor: head, head, hasMore: false, batches } };
    }
    if (method === 'GET' && route.startsWith('/api/v1/sync/operations/')) {
      const id = route.slice('/api/v1/sync/operations/'.length);
      const batch = server.batches.find((item) => item.operationId === id);
      if (!batch) return { status: 404, body: { error: { code: 'NOT_FOUND' } } };
      return { status: 200, body: { status: 'applied', operationId: id, batch } };
    }
    if (method === 'POST' && route === '/api/v1/sync/push') {
      const operation = body as PushOperation;
      const conflicts = operation.mutations.flatMap((mutation) => {
        const current = server.entities.get(entityKey(mutation.entityType, mutation.entityId));
        const have = current?.revision ?? '0';
        return have === mutation.baseRevision
          ? []
          : [
              {
                entityType: mutation.entityType,
                entityId: mutation.entityId,
                expectedRevision: mutation.baseRevision,
                current: current ?? null,
              },
            ];
      });
      if (conflicts.length > 0) {
        return {
          status: 409,
          body: { status: 'conflict', operationId: operation.operationId, code: 'REVISION_CONFLICT', conflicts },
        };
      }
      const batch = commitBatch(
        operation.operationId,
        operation.deviceId,
        operation.mutations.map((mutation) => ({
          after: {
            entityType: mutation.entityType,
            entityId: mutation.entityId,
            deleted: mutation.action === 'delete',
            data: mutation.data ?? {},
          },
        })),
      );
      return { status: 200, body: { status: 'applied', operationId: operation.operationId, batch } };
    }
    return { status: 404, body: { error: { code: 'NOT_FOUND' } } };
  }

  const request: CloudBackend['request'] = async (_owner, method, path, body) => {
    server.requests.push({ method, path, ...(body !== undefined ? { body: structuredClone(body) } : {}) });
    const at = server.overrides.findIndex((item) => item.method === method && path.startsWith(item.prefix));
    if (at >= 0) return server.overrides.splice(at, 1)[0].reply;
    return route(method, path, body);
  };

  /** Another device's edit, as the backend would have stored it. */
  const remoteEdit = (entityType: string, entityId: string, data: Record<string, unknown>) =>
    commitBatch('00000000-0000-4000-8000-00000000000f', '22222222-2222-4222-8222-222222222222', [
      { after: { entityType, entityId, deleted: false, data } },
    ]);

  return { server, request, remoteEdit, accounts: async () => [ACCOUNT] };
}

export { DEVICE, OWNER };
