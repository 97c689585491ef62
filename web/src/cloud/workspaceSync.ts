// The sync engine running beside a workspace: the engine's queue commits go
// through the workspace's persistence, so they wait for saves and never cross
// one, and every commit that changes what the queue wants for a record also
// writes that record into the document (and so into the page). Saved local
// changes, focus, coming back online and account changes wake the scheduler.
import { invoke } from '../ipc';
import type { Workspace } from '../workspace/workspace';
import { isSyncBusy } from '../workspace/busy';
import type { WorkspaceDocument } from '../workspace/document';
import type { DocumentMerge } from '../workspace/persistence';
import { createDesktopBackend, createQueueAccess, type CloudBackend, type CommitRequest } from './backend';
import { createSyncEngine, type SyncEngine, type SyncStatus } from './engine';
import { documentWithDesired } from './materialize';
import { mergeValues } from './merge';
import type { QueueRow, QueueState } from './queueState';
import { createSyncScheduler, type Timers } from './scheduler';

export interface CloudSyncOptions {
  backend?: CloudBackend;
  timers?: Timers;
  clock?: () => number;
  uuid?: () => string;
  device?: { platform: string; appVersion: string };
  /** The page whose focus, visibility and network events wake the sync; none in tests that wake it by hand. */
  page?: Window;
}

export interface CloudSync {
  engine: SyncEngine;
  status(): SyncStatus | null;
  subscribe(listener: (status: SyncStatus) => void): () => void;
  /** An account change ended: the next run starts afresh, at once. */
  settled(): void;
  stop(): void;
}

const browserTimers: Timers = {
  now: () => Date.now(),
  setTimeout: (callback, ms) => setTimeout(callback, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** The commit the engine asks for, with the document the queue's new wishes make. */
export function commitWithDocument(
  request: CommitRequest,
  document: WorkspaceDocument,
  blockFormat: unknown,
  desired?: QueueState['desired'],
): Record<string, unknown> {
  const diff = request.diff as { rows?: QueueRow[]; header?: Record<string, unknown> };
  const rows = diff.rows ?? [];
  // A commit that writes the header writes the queue's format too: a queue
  // moving to blocks has its pages written back in that format.
  const format = diff.header ? (diff.header.blockFormat ?? null) : blockFormat;
  const next = documentWithDesired(document, rows, format, desired);
  if (next === document) return { ...request };
  return { ...request, document: next, readDocument: true };
}

/**
 * Edits made on this device while a commit was under way, merged over the
 * document the commit stored: where both changed the same value, the edit
 * made here wins and goes out as a local change with the next save.
 */
const keepingLocalEdits: DocumentMerge = (baseline, local, stored) =>
  mergeValues(baseline, local, stored, 'workspace', 'local') as WorkspaceDocument;

const running = new WeakMap<Workspace, CloudSync>();

/** The sync running beside this workspace, when one runs. */
export function cloudSyncOf(workspace: Workspace): CloudSync | null {
  return running.get(workspace) ?? null;
}

export function startCloudSync(workspace: Workspace, options: CloudSyncOptions = {}): CloudSync {
  const { store, persistence, scope } = workspace;
  const backend = options.backend ?? createDesktopBackend();
  const timers = options.timers ?? browserTimers;
  const listeners = new Set<(status: SyncStatus) => void>();
  let last: SyncStatus | null = null;
  // The installed version, which the backend may find too old; unknown until
  // the shell answers (an unreadable version passes the check).
  const device = options.device ?? { platform: 'linux', appVersion: '' };

  const queue = createQueueAccess({
    metadata: (known) => backend.metadata(known),
    commit: (request, next) =>
      persistence.update(
        request.owner,
        (document) => commitWithDocument(request, document, store.getState().blockFormat, next?.desired),
        { merge: keepingLocalEdits },
      ),
  });

  const engine = createSyncEngine({
    clock: options.clock ?? (() => Date.now()),
    owner: () => store.getState().owner ?? 'local',
    sessionEpoch: () => scope.epoch(),
    busy: () => isSyncBusy(store.getState()),
    queue,
    backend,
    publish: (status) => {
      last = status;
      for (const listener of [...listeners]) listener(status);
    },
    uuid: options.uuid ?? (() => crypto.randomUUID()),
    device,
  });

  const page = options.page;
  const hidden = () => page?.document.hidden === true;
  const scheduler = createSyncScheduler(engine, timers, hidden);
  const returned = () => scheduler.returned();
  const visibility = () => {
    if (!hidden()) scheduler.returned();
  };
  page?.addEventListener('focus', returned);
  page?.addEventListener('online', returned);
  page?.document.addEventListener('visibilitychange', visibility);
  const stopSaved = persistence.subscribeSaved(() => scheduler.changed());
  // The first run waits for the stored workspace: before it the owner is not
  // known, and a run for "local" would put the first sync off by 30 s.
  let stopped = false;
  let versionKnown = options.device !== undefined;
  let stopReady: (() => void) | null = null;
  const start = () => {
    if (stopped || !versionKnown || !store.getState().ready) return;
    stopReady?.();
    stopReady = null;
    scheduler.start();
  };
  stopReady = store.subscribe((next) => {
    if (next.ready) start();
  });
  if (!versionKnown) {
    const known = () => {
      versionKnown = true;
      start();
    };
    invoke<string>('plugin:app|version').then((version) => {
      if (typeof version === 'string') device.appVersion = version;
      known();
    }, known);
  }
  start();

  const sync: CloudSync = {
    engine,
    status: () => last,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    settled: () => scheduler.settled(),
    stop() {
      stopped = true;
      stopReady?.();
      scheduler.stop();
      stopSaved();
      page?.removeEventListener('focus', returned);
      page?.removeEventListener('online', returned);
      page?.document.removeEventListener('visibilitychange', visibility);
      running.delete(workspace);
    },
  };
  running.set(workspace, sync);
  return sync;
}
