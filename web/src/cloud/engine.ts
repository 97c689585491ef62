// The sync engine: one run reads the queue from the core, registers the
// device, pulls remote changes, pushes pending ones and commits each new
// queue state under the generation it read. The engine holds no queue of its
// own and never a token; failures decide how long it waits before the next
// run. Clocks and timers are given to it, so tests never wait.
import type { CloudBackend, QueueAccess, QueueRead } from './backend';
import { CloudReplyError, PAGE_KINDS, BLOCK_KINDS, compareRevisions, type RemoteEntity } from './entities';
import {
  applyPullPage,
  applyPushReply,
  mergeSnapshot,
  resetFromSnapshot,
  type PullPage,
  type PushReply,
  type Snapshot,
} from './apply';
import { BLOCK_FORMAT } from './blockPages';
import { convertQueueToBlocks } from './blockConvert';
import { preparePush, refuseOperation } from './push';
import type { QueueState } from './queueState';
import { olderThan } from './version';
import { accept, CloudHttpError, INVALID_REPLY } from './reply';

// The reply helpers live apart so that callers outside the sync (the recorder)
// do not load the engine; its importers still find them here.
export { accept, CloudHttpError, INVALID_REPLY } from './reply';

export const STALE_ACCOUNT = 'CLOUD_STALE_ACCOUNT';
export const WORKSPACE_BUSY = 'CLOUD_WORKSPACE_BUSY';
export const LOCAL_CHANGED = 'CLOUD_LOCAL_CHANGED';
export const LOGIN_REQUIRED = 'CLOUD_LOGIN_REQUIRED';
export const VERSION_UNSUPPORTED = 'CLOUD_CLIENT_VERSION_UNSUPPORTED';
export const DEVICE_NAME = 'Zarp Calendar';
/** What a device offers when it can hold pages as blocks. */
export const BLOCK_CAPABILITY = 'block_documents';
export const BLOCK_FORMAT_CHANGED = 'BLOCK_FORMAT_CHANGED';

export const LOCAL_DELAY_MS = 30_000;
export const BLOCKED_DELAY_MS = 30_000;
export const BUSY_DELAY_MS = 2_000;
export const ACTIVE_DELAY_MS = 15_000;
export const IDLE_DELAY_MS = 60_000;
export const TERMINAL_WAIT_MS = 900_000;
const MAX_HARD_DELAY_MS = 3_600_000;
const MAX_SOFT_DELAY_MS = 60_000;
const PULL_ROUNDS = 10;
const PUSH_ROUNDS = 10;
const SNAPSHOT_PAGES = 10_000;
const STALLS_BEFORE_LOOKUP = 3;
const CONVERT_ROUNDS = 5;

export type SyncPhase = 'local' | 'waiting' | 'syncing' | 'blocked' | 'ready' | 'conflict' | 'login' | 'offline';

export interface SyncIssue {
  key: string;
  reason: string;
  message: string;
}

export interface SyncStatus {
  owner: string;
  phase: SyncPhase;
  pending: number;
  conflicts: number;
  conflictEntityTypes: string[];
  error: string | null;
  lastSyncedAt: number | null;
  issues: SyncIssue[];
  notice: unknown;
  blockFormat: { server: number | null; switched: boolean; blockers: unknown[] };
}

export interface SyncPorts {
  clock: () => number;
  owner: () => string;
  sessionEpoch: () => number;
  busy: () => boolean;
  queue: QueueAccess;
  backend: Pick<CloudBackend, 'accounts' | 'request'>;
  /** Runs a step in the workspace's exclusive section; null when that cannot be had now. */
  exclusive?: <T>(step: () => Promise<T>) => Promise<T | null>;
  publish: (status: SyncStatus) => void;
  uuid: () => string;
  device: { platform: string; appVersion: string };
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

function failureCode(error: unknown): string {
  if (error instanceof CloudHttpError) return error.code;
  if (error instanceof Error) return error.message;
  return String(error);
}

class OwnerChanged extends Error {}

function freshStatus(owner: string): SyncStatus {
  return {
    owner,
    phase: owner === 'local' ? 'local' : 'waiting',
    pending: 0,
    conflicts: 0,
    conflictEntityTypes: [],
    error: null,
    lastSyncedAt: null,
    issues: [],
    notice: null,
    blockFormat: { server: null, switched: false, blockers: [] },
  };
}

interface Memory {
  registered: string | null;
  resync: { reset: boolean; cursor?: string; epoch?: string } | null;
  blockFormat: number | null;
  blockFormatRevision: string | null;
  blockers: { id?: unknown }[];
  /** Whether this device told the backend it can hold pages as blocks. */
  announced: boolean;
  acknowledged: string | null;
  stalls: { operationId: string; count: number } | null;
  failures: number;
  hardUntil: number | null;
  softUntil: number | null;
  terminalAt: number | null;
  upgradeRetried: boolean;
  /** The cursor the last pull was asked from: a cursor reset starts over from it. */
  lastCursor: string | null;
  snapshotThisRun: boolean;
}

const blankMemory = (): Memory => ({
  registered: null,
  resync: null,
  blockFormat: null,
  blockFormatRevision: null,
  blockers: [],
  announced: false,
  acknowledged: null,
  stalls: null,
  failures: 0,
  hardUntil: null,
  softUntil: null,
  terminalAt: null,
  upgradeRetried: false,
  lastCursor: null,
  snapshotThisRun: false,
});

export function createSyncEngine(ports: SyncPorts) {
  let memory = blankMemory();
  let status = freshStatus(ports.owner());
  let lastOwner: string | null = null;
  let lastEpoch: number | null = null;
  let running: Promise<number> | null = null;

  function publish(change: Partial<SyncStatus>): void {
    status = { ...status, ...change };
    ports.publish(status);
  }

  function publishBlockFormat(state: QueueState): void {
    publish({
      blockFormat: {
        server: memory.blockFormat,
        switched: state.blockFormat === BLOCK_FORMAT,
        blockers: memory.blockers,
      },
    });
  }

  function countsOf(read: QueueRead): Partial<SyncStatus> {
    const state = read.state!;
    const issues: SyncIssue[] = [
      ...Object.entries(state.quarantine ?? {}).map(([key, entry]) => ({
        key,
        reason: entry.reason,
        message: entry.message,
      })),
      ...Object.keys(state.restored ?? {}).map((key) => ({
        key,
        reason: 'restored',
        message: "Kept the server's copy instead of a local delete",
      })),
    ];
    const conflictTypes = new Set<string>();
    for (const conflict of state.conflicts ?? []) {
      for (const key of conflict.keys) conflictTypes.add(String((JSON.parse(key) as unknown[])[0]));
    }
    const notice = read.notice;
    const noticeAt = isObject(notice) && typeof notice.at === 'number' ? notice.at : null;
    return {
      pending: Object.keys(state.dirty ?? {}).length,
      conflicts: (state.conflicts ?? []).length,
      conflictEntityTypes: [...conflictTypes].sort(),
      issues,
      notice: notice !== undefined && (noticeAt === null || ports.clock() - noticeAt < 86_400_000) ? notice : null,
    };
  }

  async function sync(owner: string, epoch: number): Promise<number> {
    const check = () => {
      if (ports.owner() !== owner || ports.sessionEpoch() !== epoch) throw new OwnerChanged(STALE_ACCOUNT);
      if (ports.busy()) throw new Error(WORKSPACE_BUSY);
    };
    const request = async (method: string, path: string, body?: unknown) => {
      check();
      const reply = await ports.backend.request(owner, method, path, body);
      check();
      return reply;
    };
    let read: QueueRead;
    const reread = async () => {
      check();
      read = await ports.queue.read();
      check();
      if (read.owner !== owner || !read.state) throw new Error(STALE_ACCOUNT);
      return read.state;
    };
    const write = async (next: QueueState) => {
      check();
      read = await ports.queue.commit(read, next);
      check();
    };

    publish({ phase: 'syncing', error: null });
    check();
    read = await ports.queue.read();
    check();
    if (read.owner !== owner) throw new Error(STALE_ACCOUNT);
    if (read.error) {
      publish({ phase: 'blocked', error: read.error });
      return BLOCKED_DELAY_MS;
    }
    if (!read.state) throw new Error(STALE_ACCOUNT);
    publish(countsOf(read));
    let state: QueueState = read.state;
    const deviceId = state.deviceId;
    let worked = false;
    memory.snapshotThisRun = false;

    // Registration.
    const registration = `${owner}\n${deviceId}`;
    let registeredNow = false;
    if (memory.registered !== registration || (memory.blockFormat === 1 && memory.blockers.length > 0)) {
      const accounts = await ports.backend.accounts();
      check();
      const account = accounts.find((item) => item.owner === owner);
      if (!account) throw new Error(LOGIN_REQUIRED);
      const boot = accept(await request('GET', '/api/v1/sync/bootstrap'));
      const protocol = boot.protocolVersion;
      if (typeof protocol === 'number' && protocol > 1) throw new Error(VERSION_UNSUPPORTED);
      if (typeof boot.minClientVersion === 'string' && olderThan(ports.device.appVersion, boot.minClientVersion)) {
        throw new Error(VERSION_UNSUPPORTED);
      }
      if (
        protocol !== 1 ||
        !account.workspaceId ||
        boot.userId !== account.userId ||
        boot.workspaceId !== account.workspaceId
      ) {
        throw new Error(INVALID_REPLY);
      }
      if (boot.blockFormat === 1 || boot.blockFormat === 2 || boot.blockFormat === 3) {
        memory.blockFormat = boot.blockFormat;
        memory.blockFormatRevision = typeof boot.blockFormatRevision === 'string' ? boot.blockFormatRevision : null;
        memory.blockers = Array.isArray(boot.blockFormatBlockers)
          ? (boot.blockFormatBlockers as { id?: unknown }[])
          : [];
      }
      if (memory.registered !== registration) {
        // The capability is offered only to a backend that speaks of block formats at all.
        const announce = memory.blockFormat !== null;
        accept(
          await request('PUT', `/api/v1/devices/${deviceId}`, {
            name: DEVICE_NAME,
            platform: ports.device.platform,
            appVersion: ports.device.appVersion,
            ...(announce ? { capabilities: [BLOCK_CAPABILITY] } : {}),
          }),
        );
        memory.registered = registration;
        memory.announced = announce;
        registeredNow = true;
      }
      const epochText = typeof boot.workspaceEpoch === 'string' ? boot.workspaceEpoch : undefined;
      if (epochText !== undefined && state.workspaceEpoch === undefined) {
        await write({ ...state, workspaceEpoch: epochText });
        state = read.state!;
      } else if (epochText !== undefined && epochText !== state.workspaceEpoch) {
        memory.resync = { reset: true, cursor: state.cursor, epoch: epochText };
      }
    }
    await switchBlockFormat(deviceId, registeredNow);
    publishBlockFormat(state);

    // Resync from a snapshot.
    if (memory.resync || state.cursor === '0') {
      const plan = memory.resync ?? { reset: false };
      if (!plan.reset && state.inFlight) await lookUpInFlight(state);
      state = await reread();
      if (memory.blockFormat === 3 && state.cursor === '0' && !state.inFlight && state.blockFormat !== BLOCK_FORMAT) {
        await write(convertQueueToBlocks(state));
        state = read.state!;
        publishBlockFormat(state);
      }
      const snapshot = await readSnapshot(request, deviceId);
      if (plan.reset) {
        const rebuild = state.cursor === plan.cursor || state.workspaceEpoch !== plan.epoch;
        if (rebuild)
          await write(
            resetFromSnapshot(
              state,
              { ...snapshot, workspaceEpoch: plan.epoch ?? snapshot.workspaceEpoch },
              ports.clock(),
            ),
          );
        memory.acknowledged = null;
      } else if (compareRevisions(state.cursor, snapshot.revision) <= 0) {
        await write(mergeSnapshot(state, snapshot));
      }
      memory.snapshotThisRun = true;
      memory.resync = null;
      state = read.state!;
      await acknowledge(request, owner, deviceId, state.cursor);
      worked = true;
    }

    // Pull.
    let more = false;
    for (let round = 0; round < PULL_ROUNDS; round += 1) {
      memory.lastCursor = state.cursor;
      const query = `deviceId=${encodeURIComponent(deviceId)}&cursor=${encodeURIComponent(state.cursor)}&limit=100`;
      const page = accept(await request('GET', `/api/v1/sync/pull?${query}`)) as unknown as PullPage;
      const batches = Array.isArray(page.batches) ? page.batches : [];
      const unchanged =
        page.protocolVersion === 1 &&
        page.hasMore === false &&
        batches.length === 0 &&
        page.nextCursor === state.cursor &&
        page.head === state.cursor;
      if (!unchanged) {
        state = await reread();
        const behind = typeof page.nextCursor === 'string' && compareRevisions(state.cursor, page.nextCursor) > 0;
        if (!behind) {
          await write(applyPullPage(state, page));
          state = read.state!;
          worked = worked || batches.length > 0;
        }
        await acknowledge(request, owner, deviceId, state.cursor);
      }
      if (typeof page.blockFormat === 'number' && page.blockFormat !== memory.blockFormat) {
        if (memory.blockFormat === null) {
          memory.registered = null;
          return 0;
        }
        memory.blockFormat = page.blockFormat;
      }
      more = page.hasMore === true;
      if (!more) break;
    }
    if (more) return 0;

    state = await convertWhenDue(state);

    // Push.
    const heldKinds =
      (memory.blockFormat ?? 1) >= 2 && state.blockFormat !== BLOCK_FORMAT
        ? new Set([...PAGE_KINDS, ...BLOCK_KINDS])
        : undefined;
    let dueAt: number | undefined;
    for (let round = 0; round < PUSH_ROUNDS; round += 1) {
      state = await reread();
      if (!state.inFlight) {
        const prepared = preparePush(state, { now: ports.clock(), operationId: ports.uuid(), heldKinds });
        dueAt = prepared.dueAt;
        if (!prepared.state.inFlight) {
          await write(prepared.state);
          break;
        }
        await write(prepared.state);
        state = read.state!;
      }
      const inFlight = state.inFlight!;
      const operationId = inFlight.operation.operationId;
      if (memory.stalls?.operationId === operationId && memory.stalls.count >= STALLS_BEFORE_LOOKUP) {
        memory.stalls = null;
        const known = await lookUpInFlight(state);
        state = read.state!;
        if (known) continue;
        if (inFlight.groups > 1) {
          await write({ ...refuseOperation(state, ''), pushLimit: Math.max(1, Math.floor(inFlight.groups / 2)) });
          continue;
        }
      }
      let reply;
      try {
        reply = await request('POST', '/api/v1/sync/push', inFlight.operation);
      } catch (error) {
        noteStall(operationId, error);
        throw error;
      }
      noteStall(operationId, reply.status === 408 || reply.status === 504 ? 'stall' : null);
      worked = true;
      if (reply.status === 400 || reply.status === 413 || reply.status === 422) {
        const known = await lookUpInFlight(state);
        state = read.state!;
        if (!known) {
          let reason = `CLOUD_HTTP_${reply.status}`;
          try {
            accept(reply);
          } catch (error) {
            reason = failureCode(error);
          }
          await write(refuseOperation(state, reason));
          state = read.state!;
        }
        continue;
      }
      const body = isObject(reply.body) ? reply.body : null;
      if (reply.status !== 200 && !(reply.status === 409 && body?.status === 'conflict')) {
        accept(reply);
        throw new CloudHttpError(INVALID_REPLY, reply.status);
      }
      if (!body) throw new Error(INVALID_REPLY);
      state = await reread();
      await write(applyPushReply(state, body as unknown as PushReply, ports.clock()));
      state = read.state!;
      if (body.historyCompacted === true) memory.resync = memory.resync ?? { reset: false };
      if (body.code === BLOCK_FORMAT_CHANGED && state.blockFormat !== BLOCK_FORMAT) {
        // The backend moved on under this push: learn its format again, and convert when due.
        state = await convertWhenDue(state);
        memory.registered = null;
        break;
      }
    }

    publish({
      ...countsOf(read!),
      phase: state.conflicts.length > 0 ? 'conflict' : 'ready',
      lastSyncedAt: ports.clock(),
    });
    memory.failures = 0;
    memory.hardUntil = null;
    memory.softUntil = null;
    memory.upgradeRetried = false;
    if (state.inFlight) return 0;
    let delay = worked || Object.keys(state.dirty).length > 0 ? ACTIVE_DELAY_MS : IDLE_DELAY_MS;
    if (dueAt !== undefined) delay = Math.min(delay, Math.max(0, dueAt - ports.clock()) + 100);
    return delay;

    /**
     * Asks the backend to move to blocks once nobody blocks it, and helps it
     * convert while it is converting. A refusal here is shown but stops
     * nothing: the run goes on in the format the backend has.
     */
    async function switchBlockFormat(deviceId: string, registeredNow: boolean): Promise<void> {
      if (memory.blockers.some((device) => device.id === deviceId)) {
        memory.blockers = memory.blockers.filter((device) => device.id !== deviceId);
        // The backend does not know yet that this device can hold blocks: register again next run.
        if (memory.announced && !registeredNow) memory.registered = null;
      }
      try {
        if (memory.blockFormat === 1 && memory.blockers.length === 0 && memory.announced) {
          const reply = await request('POST', '/api/v1/sync/block-format', { deviceId });
          if (reply.status === 409) {
            const error = isObject(reply.body) && isObject(reply.body.error) ? reply.body.error : {};
            const blockers = Array.isArray(error.blockers) ? (error.blockers as { id?: unknown }[]) : [];
            memory.blockers = blockers.filter((device) => isObject(device) && device.id !== deviceId);
          } else {
            const body = accept(reply);
            takeBlockFormat(body.blockFormat ?? 2, body.blockFormatRevision);
          }
        }
        for (let round = 0; round < CONVERT_ROUNDS && memory.blockFormat === 2; round += 1) {
          const body = accept(await request('POST', '/api/v1/sync/block-format/convert', { deviceId, limit: 100 }));
          takeBlockFormat(body.blockFormat, body.blockFormatRevision);
        }
      } catch (error) {
        const status = error instanceof CloudHttpError ? error.status : 0;
        const code = failureCode(error);
        if (error instanceof OwnerChanged || status === 401 || status === 403 || status === 426) throw error;
        if (code === STALE_ACCOUNT || code === WORKSPACE_BUSY || code === LOCAL_CHANGED) throw error;
        publish({ error: code });
      }
    }

    function takeBlockFormat(format: unknown, revision: unknown): void {
      if (format !== 1 && format !== 2 && format !== 3) return;
      memory.blockFormat = format;
      if (format === 3 && typeof revision === 'string') memory.blockFormatRevision = revision;
      else if (format !== 3) memory.blockFormatRevision = typeof revision === 'string' ? revision : null;
    }

    /** The local queue moves to blocks once the backend is done and this device has pulled up to that point. */
    async function convertWhenDue(current: QueueState): Promise<QueueState> {
      if (
        memory.blockFormat !== 3 ||
        current.blockFormat === BLOCK_FORMAT ||
        current.inFlight ||
        compareRevisions(current.cursor, memory.blockFormatRevision ?? '0') < 0
      ) {
        return current;
      }
      const fresh = await reread();
      if (fresh.blockFormat === BLOCK_FORMAT || fresh.inFlight) return fresh;
      await write(convertQueueToBlocks(fresh));
      publishBlockFormat(read.state!);
      return read.state!;
    }

    async function lookUpInFlight(current: QueueState): Promise<boolean> {
      const operation = current.inFlight?.operation;
      if (!operation) return false;
      const reply = await request('GET', `/api/v1/sync/operations/${operation.operationId}`);
      if (reply.status === 404) {
        const error = isObject(reply.body) && isObject(reply.body.error) ? reply.body.error : null;
        if (error?.code === 'NOT_FOUND') return false;
        throw new Error(INVALID_REPLY);
      }
      const body = accept(reply);
      state = await reread();
      await write(applyPushReply(state, body as unknown as PushReply, ports.clock()));
      return true;
    }
  }

  function noteStall(operationId: string, outcome: unknown): void {
    const stalled =
      outcome === 'stall' ||
      (outcome instanceof Error && failureCode(outcome).includes('CLOUD_NETWORK_ERROR_TIMEOUT')) ||
      (outcome instanceof CloudHttpError && (outcome.status === 408 || outcome.status === 504));
    if (!stalled) {
      memory.stalls = null;
      return;
    }
    const count = memory.stalls?.operationId === operationId ? memory.stalls.count + 1 : 1;
    memory.stalls = { operationId, count };
  }

  async function readSnapshot(
    request: (method: string, path: string) => Promise<{ status: number; body: unknown }>,
    deviceId: string,
  ): Promise<Snapshot> {
    const entities: RemoteEntity[] = [];
    let revision: string | null = null;
    let epoch: string | undefined;
    let after: string | undefined;
    for (let page = 0; ; page += 1) {
      if (page >= SNAPSHOT_PAGES) throw new Error(INVALID_REPLY);
      const query = `deviceId=${encodeURIComponent(deviceId)}&limit=500${after !== undefined ? `&after=${encodeURIComponent(after)}` : ''}`;
      const body = accept(await request('GET', `/api/v1/sync/snapshot?${query}`));
      if (body.protocolVersion !== 1 || !Array.isArray(body.entities))
        throw new CloudReplyError('Invalid cloud snapshot page');
      if (revision === null) {
        revision = String(body.revision);
        if (typeof body.workspaceEpoch === 'string') epoch = body.workspaceEpoch;
      }
      entities.push(...(body.entities as RemoteEntity[]));
      if (typeof body.nextAfter !== 'string') break;
      after = body.nextAfter;
    }
    return { revision: revision ?? '0', entities, ...(epoch !== undefined ? { workspaceEpoch: epoch } : {}) };
  }

  async function acknowledge(
    request: (method: string, path: string, body?: unknown) => Promise<{ status: number; body: unknown }>,
    owner: string,
    deviceId: string,
    cursor: string,
  ): Promise<void> {
    const mark = `${owner}\n${deviceId}\n${cursor}`;
    if (memory.acknowledged === mark) return;
    const reply = await request('POST', '/api/v1/sync/ack', { deviceId, cursor });
    if (reply.status !== 204) accept(reply);
    memory.acknowledged = mark;
  }

  function retryDelay(retryAfter?: number): number {
    const backoff = Math.min(60_000, 2_000 * 2 ** Math.min(memory.failures, 5));
    memory.failures += 1;
    const wish = retryAfter !== undefined ? Math.min(retryAfter * 1000, MAX_HARD_DELAY_MS) : 0;
    return Math.max(backoff, wish);
  }

  function onFailure(error: unknown, owner: string, epoch: number): number {
    const now = ports.clock();
    if (error instanceof OwnerChanged || ports.owner() !== owner || ports.sessionEpoch() !== epoch) return 0;
    const code = failureCode(error);
    const httpStatus = error instanceof CloudHttpError ? error.status : 0;
    if (code === STALE_ACCOUNT || code === WORKSPACE_BUSY || code === LOCAL_CHANGED) {
      ports.queue.forget();
      publish({ phase: 'waiting', error: null });
      return BUSY_DELAY_MS;
    }
    if (httpStatus === 426 && !memory.upgradeRetried) {
      memory.upgradeRetried = true;
      memory.registered = null;
      return 0;
    }
    if (httpStatus === 410 && !memory.snapshotThisRun) {
      memory.resync = code === 'CURSOR_RESET' ? { reset: true, cursor: memory.lastCursor ?? '0' } : { reset: false };
      memory.registered = null;
      return 0;
    }
    if (httpStatus === 401 || code === LOGIN_REQUIRED) {
      memory.terminalAt = now;
      publish({ phase: 'login', error: code });
      return Math.min(TERMINAL_WAIT_MS, IDLE_DELAY_MS);
    }
    const retryAfter = error instanceof CloudHttpError ? error.retryAfter : undefined;
    if (httpStatus === 429 || code === 'CLOUD_RATE_LIMITED') {
      const delay = retryDelay(retryAfter);
      memory.hardUntil = now + delay;
      publish({ phase: 'waiting', error: code });
      return delay;
    }
    if (httpStatus >= 500 || httpStatus === 408 || code.includes('CLOUD_NETWORK_ERROR')) {
      const delay = retryDelay(retryAfter);
      memory.softUntil = now + delay;
      publish({ phase: 'offline', error: code });
      return delay;
    }
    memory.terminalAt = now;
    publish({ phase: 'blocked', error: code });
    return IDLE_DELAY_MS;
  }

  async function tick(): Promise<number> {
    const owner = ports.owner();
    const epoch = ports.sessionEpoch();
    if (owner !== lastOwner || epoch !== lastEpoch) {
      memory = blankMemory();
      status = freshStatus(owner);
      lastOwner = owner;
      lastEpoch = epoch;
      ports.queue.forget();
    }
    if (owner === 'local') {
      publish({ phase: 'local', error: null });
      return LOCAL_DELAY_MS;
    }
    const now = ports.clock();
    if (memory.terminalAt !== null) {
      const left = memory.terminalAt + TERMINAL_WAIT_MS - now;
      if (left > 0) return Math.min(left, IDLE_DELAY_MS);
      memory.terminalAt = null;
    }
    const hard = memory.hardUntil !== null ? memory.hardUntil - now : 0;
    const soft = memory.softUntil !== null ? memory.softUntil - now : 0;
    const wait = Math.max(hard > MAX_HARD_DELAY_MS ? 0 : hard, soft > MAX_SOFT_DELAY_MS ? 0 : soft, 0);
    if (wait > 0) return wait;
    if (ports.busy()) {
      publish({ phase: 'waiting' });
      return BUSY_DELAY_MS;
    }
    try {
      const step = () => sync(owner, epoch);
      const answer = ports.exclusive ? await ports.exclusive(step) : await step();
      if (answer === null) {
        publish({ phase: 'waiting' });
        return BUSY_DELAY_MS;
      }
      return answer;
    } catch (error) {
      return onFailure(error, owner, epoch);
    }
  }

  return {
    /** One run unless one is running; answers the delay until the next. */
    run(): Promise<number> {
      if (running) return running;
      running = tick().finally(() => {
        running = null;
      });
      return running;
    },
    wait(): Promise<number> {
      return running ?? Promise.resolve(ACTIVE_DELAY_MS);
    },
    resume(): void {
      memory.terminalAt = null;
      memory.softUntil = null;
    },
    retry(): void {
      memory.terminalAt = null;
      memory.softUntil = null;
      memory.failures = 0;
    },
    status: () => status,
  };
}

export type SyncEngine = ReturnType<typeof createSyncEngine>;
