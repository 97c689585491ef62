// An in-memory core (the queue commands) and an in-memory cloud backend for
// the sync engine's tests: both count what they are asked, so a test can
// show that a run sent nothing or committed nothing.
import type { CloudWorkspaceState } from '../../workspace/repository';
import type { CloudAccount, CloudBackend, CommitRequest } from '../backend';
import { pageBlocksOfRecord } from '../blockConvert';
import { BLOCK_FORMAT } from '../blockPages';
import { PAGE_KINDS, entityKey, pairId, type RemoteEntity } from '../entities';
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
  changes: { before?: RemoteEntity; after: RemoteEntity }[];
}

const MIGRATION_OPERATION = '00000000-0000-4000-8000-0000000000aa';

/** A page the backend still holds in the old form (text in the page record). */
const isLegacyPage = (entity: RemoteEntity) =>
  PAGE_KINDS.has(entity.entityType) && !entity.deleted && entity.data.blockFormat !== BLOCK_FORMAT;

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
    /** The backend's block format (none: a backend that never speaks of one), with the revision it took effect. */
    blockFormat: null as null | 1 | 2 | 3,
    blockFormatRevision: '0',
    /** A reply to give instead of the route's own, once per entry, matched by path prefix. */
    overrides: [] as { method: string; prefix: string; reply: CloudReply }[],
  };

  function commitBatch(
    operationId: string,
    deviceId: string,
    changes: { before?: RemoteEntity; after: Omit<RemoteEntity, 'revision'> }[],
    source = 'user',
  ) {
    server.revision += 1;
    const revision = String(server.revision);
    const batch: StoredBatch = {
      revision,
      operationId,
      deviceId,
      source,
      changes: changes.map(({ before, after }) => ({ ...(before ? { before } : {}), after: { ...after, revision } })),
    };
    for (const change of batch.changes)
      server.entities.set(entityKey(change.after.entityType, change.after.entityId), change.after);
    server.batches.push(batch);
    return batch;
  }

  /** Devices that have not said they can hold pages as blocks. */
  const blockers = () =>
    [...server.devices.entries()]
      .filter(([, device]) => !(device as { capabilities?: unknown[] }).capabilities?.includes('block_documents'))
      .map(([id, device]) => ({ id, ...(device as Record<string, unknown>) }));

  /** Converts up to `limit` pages still in the old form, one migration batch each. */
  function convertPages(limit: number) {
    const legacy = [...server.entities.values()].filter(isLegacyPage).slice(0, limit);
    for (const page of legacy) {
      const stored = pageBlocksOfRecord(page.entityType, page.entityId, page.data);
      if (!stored) throw new Error(`the test backend cannot convert ${page.entityId}`);
      const blockKind = page.entityType === 'note' ? 'note_block' : 'daily_block';
      const owner = page.entityType === 'note' ? { noteId: page.entityId } : { date: page.entityId };
      commitBatch(
        MIGRATION_OPERATION,
        '',
        [
          {
            before: page,
            after: { entityType: page.entityType, entityId: page.entityId, deleted: false, data: stored.page },
          },
          ...stored.blocks.map((block) => ({
            after: {
              entityType: blockKind,
              entityId: pairId(page.entityId, String(block.id)),
              deleted: false,
              data: { ...owner, block },
            },
          })),
        ],
        'migration',
      );
    }
    if (![...server.entities.values()].some(isLegacyPage)) {
      server.blockFormat = 3;
      server.blockFormatRevision = String(server.revision);
    }
  }

  const formatReply = () =>
    server.blockFormat === null
      ? {}
      : { blockFormat: server.blockFormat, blockFormatRevision: server.blockFormatRevision };

  function route(method: string, path: string, body: unknown): CloudReply {
    const [route, query = ''] = path.split('?');
    const params = new URLSearchParams(query);
    if (method === 'GET' && route === '/api/v1/sync/bootstrap') {
      const format = server.blockFormat === null ? {} : { ...formatReply(), blockFormatBlockers: blockers() };
      return { status: 200, body: { ...server.bootstrap, ...format } };
    }
    if (method === 'POST' && route === '/api/v1/sync/block-format') {
      if (server.blockFormat === null) return { status: 404, body: { error: { code: 'NOT_FOUND' } } };
      if (server.blockFormat !== 1) return { status: 200, body: formatReply() };
      const blocking = blockers();
      if (blocking.length > 0) {
        return { status: 409, body: { error: { code: 'BLOCK_FORMAT_BLOCKED', blockers: blocking } } };
      }
      server.blockFormat = 2;
      server.blockFormatRevision = String(server.revision);
      return { status: 200, body: formatReply() };
    }
    if (method === 'POST' && route === '/api/v1/sync/block-format/convert') {
      if (server.blockFormat === 2) convertPages(Number((body as { limit?: number }).limit ?? 100));
      return { status: 200, body: formatReply() };
    }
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
      return {
        status: 200,
        body: { protocolVersion: 1, nextCursor: head, head, hasMore: false, batches, ...formatReply() },
      };
    }
    if (method === 'GET' && route.startsWith('/api/v1/sync/operations/')) {
      const id = route.slice('/api/v1/sync/operations/'.length);
      const batch = server.batches.find((item) => item.operationId === id);
      if (!batch) return { status: 404, body: { error: { code: 'NOT_FOUND' } } };
      return { status: 200, body: { status: 'applied', operationId: id, batch } };
    }
    if (method === 'POST' && route === '/api/v1/sync/push') {
      const operation = body as PushOperation;
      // Once pages are blocks, a page in the old form would put text back where no device reads it.
      const oldForm = operation.mutations.some(
        (mutation) =>
          (server.blockFormat ?? 1) >= 2 &&
          PAGE_KINDS.has(mutation.entityType) &&
          mutation.action === 'put' &&
          mutation.data?.blockFormat !== BLOCK_FORMAT,
      );
      if (oldForm) {
        return {
          status: 409,
          body: { status: 'conflict', operationId: operation.operationId, code: 'BLOCK_FORMAT_CHANGED', conflicts: [] },
        };
      }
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
