// The core's cloud commands as the sync engine and the account section see
// them, the cached queue state read through `cloud_metadata`, and the commit
// that writes a new state back under the generation it was read at.
import { invoke } from '../ipc';
import type { CloudWorkspaceState } from '../workspace/repository';
import { requestCloud, type CloudReply } from './requestCloud';
import { QUEUE_MISSING, applyQueueRows, queueDiff, type QueueRow, type QueueState } from './queueState';

export interface CloudConfig {
  backendUrl: string;
  supabaseUrl: string;
  publishableKey: string;
}

/** One signed-in account as the core describes it. */
export interface CloudAccount {
  owner: string;
  userId: string;
  workspaceId?: string;
  email: string;
  config: CloudConfig;
}

export interface CommitRequest {
  owner: string;
  generation: string;
  diff: Record<string, unknown>;
  document?: unknown;
  readDocument: boolean;
}

export interface ActivateRequest {
  owner: string;
  expectedOwner: string;
  generation: string;
  importLocal: boolean;
  projection?: unknown;
}

export interface SwitchRequest {
  expectedOwner: string;
  generation: string;
  owner: string;
}

/** What the front end asks of the core's cloud side. */
export interface CloudBackend {
  metadata(knownGeneration?: string): Promise<CloudWorkspaceState>;
  snapshot(): Promise<CloudWorkspaceState>;
  /**
   * `next`, when given, is the whole queue state the commit writes: the
   * workspace side reads the queue's wishes from it (it does not travel).
   */
  commit(request: CommitRequest, next?: QueueState): Promise<CloudWorkspaceState>;
  accounts(): Promise<CloudAccount[]>;
  request(owner: string, method: string, path: string, body?: unknown): Promise<CloudReply>;
  signIn(config: CloudConfig, email: string, password: string): Promise<CloudAccount>;
  signInWeb(config: CloudConfig, locale?: string, theme?: string): Promise<CloudAccount>;
  activate(request: ActivateRequest): Promise<CloudWorkspaceState>;
  switchAccount(request: SwitchRequest): Promise<CloudWorkspaceState>;
  logout(owner: string): Promise<unknown>;
}

/** The desktop's commands, by their registered names. */
export function createDesktopBackend(): CloudBackend {
  return {
    metadata: (knownGeneration) => invoke<CloudWorkspaceState>('cloud_metadata', { knownGeneration }),
    snapshot: () => invoke<CloudWorkspaceState>('cloud_snapshot'),
    commit: (request) => invoke<CloudWorkspaceState>('cloud_commit', { ...request }),
    accounts: () => invoke<CloudAccount[]>('cloud_accounts'),
    request: requestCloud,
    signIn: (config, email, password) => invoke<CloudAccount>('cloud_sign_in', { config, email, password }),
    signInWeb: (config, locale, theme) => invoke<CloudAccount>('cloud_sign_in_google', { config, locale, theme }),
    activate: (request) => invoke<CloudWorkspaceState>('cloud_activate_account', { ...request }),
    switchAccount: (request) => invoke<CloudWorkspaceState>('cloud_switch_account', { ...request }),
    logout: (owner) => invoke<unknown>('cloud_logout', { owner }),
  };
}

export interface QueueRead {
  owner: string;
  generation: string;
  state: QueueState | null;
  error: string | null;
  notice?: unknown;
}

const asRead = (reply: CloudWorkspaceState): QueueRead => ({
  owner: reply.owner,
  generation: reply.generation,
  state: (reply.state as QueueState | null) ?? null,
  error: reply.error ?? null,
  ...(reply.notice !== undefined ? { notice: reply.notice } : {}),
});

/** Reads and writes the queue with a cache of the last state seen, so an unchanged queue is not read again. */
export function createQueueAccess(backend: Pick<CloudBackend, 'metadata' | 'commit'>) {
  let cached: QueueRead | null = null;

  async function read(): Promise<QueueRead> {
    const reply = await backend.metadata(cached?.generation);
    if (reply.stateUnchanged) {
      if (cached && reply.owner === cached.owner && reply.generation === cached.generation) {
        cached = { ...cached, error: reply.error ?? null };
        return cached;
      }
      cached = asRead(await backend.metadata());
      return cached;
    }
    cached = asRead(reply);
    return cached;
  }

  /** Writes `next` over the state `read` came from; an unchanged state is not written. */
  async function commit(read: QueueRead, next: QueueState, document?: unknown): Promise<QueueRead> {
    if (!read.state) throw new Error(QUEUE_MISSING);
    const diff = queueDiff(read.state, next);
    if (Object.keys(diff).length === 0 && document === undefined) return read;
    const reply = await backend.commit(
      {
        owner: read.owner,
        generation: read.generation,
        diff: diff as Record<string, unknown>,
        ...(document !== undefined ? { document } : {}),
        readDocument: document !== undefined,
      },
      next,
    );
    cached = { owner: reply.owner, generation: reply.generation, state: next, error: null };
    return cached;
  }

  /** A document write moved the queue on: follow it when it started from what is cached, else forget. */
  function noteWrite(write: { owner: string; previous: string; generation: string; rows: QueueRow[] }): void {
    if (!cached || cached.owner !== write.owner) return;
    if (write.previous !== cached.generation || !cached.state) {
      cached = null;
      return;
    }
    cached = { ...cached, generation: write.generation, state: applyQueueRows(cached.state, write.rows) };
  }

  return { read, commit, noteWrite, forget: () => (cached = null) };
}

export type QueueAccess = ReturnType<typeof createQueueAccess>;
