// The persistence engine beside the workspace store: it notices changes,
// writes them after a short delay as a patch or a full save with the cloud
// projection alongside, loads the stored document at start-up, and runs the
// cloud code's serialised operations. Every write goes through one chain;
// where the engine stands (loading, the running operation) is persistenceState.ts.
import { isStoreBusy, isSyncBusy } from './busy';
import { documentDelta } from './delta';
import { DOCUMENT_KEYS, documentOf, sameDocument, type WorkspaceDocument } from './document';
import {
  CLOUD_DOCUMENT_MISSING,
  CLOUD_LOCAL_CHANGED,
  CLOUD_STALE_ACCOUNT,
  CLOUD_WORKSPACE_BUSY,
  PersistenceRefusal,
  failureCode,
  failureText,
} from './failures';
import { normalizeLoadedDocument } from './normalize';
import { pluginsForSave, restorePlugins } from '../plugins/restore';
import {
  INITIAL_PERSISTENCE_STATE,
  isLoaded,
  isTransitioning,
  nextPersistenceState,
  runningAdoption,
  type PersistenceEvent,
} from './persistenceState';
import {
  CLOUD_PROJECTION_UNAVAILABLE,
  applyProjectionDelta,
  findDrift,
  projectionDelta,
  sameBlockFormat,
  stageProjection,
  unavailableProjector,
  type CloudDelta,
  type CloudProjection,
  type CloudProjector,
  type StagedView,
} from './projection';
import { isPlainObject } from './records';
import { blockFormatOf, type CloudWorkspaceState, type WorkspaceRepository } from './repository';
import type { WorkspaceState } from './state';
import { createPersistenceStatus, type PersistenceStatus } from './status';
import type { StateChange, WorkspaceStore } from './store';

export const DEFAULT_SAVE_DELAY_MS = 300;
/** After this many patches with projection deltas in a row, a quiet spell re-sends the whole projection. */
export const PATCH_RUN_RESYNC = 100;
/** After this many, the next write sends the whole projection at once. */
export const PATCH_RUN_LIMIT = 200;
export const RESYNC_DELAY_MS = 3000;

/** A three-way merge of baseline, local and stored documents. */
export type DocumentMerge = (
  baseline: WorkspaceDocument,
  local: WorkspaceDocument,
  stored: Record<string, unknown>,
) => WorkspaceDocument;

export interface PersistenceOptions {
  store: WorkspaceStore;
  status?: PersistenceStatus;
  projector?: CloudProjector;
  saveDelay?: number;
  /** The cloud code's three-way merge of baseline, local and stored documents. */
  merge?: DocumentMerge;
  log?: (line: string) => void;
}

export interface PersistenceConfig {
  repository: WorkspaceRepository;
  /** Runs on the store's document before the stored one is loaded. */
  initialize?: (document: WorkspaceDocument) => void | Promise<void>;
}

/** What a `transact` step gives back: the new document (the one it got when nothing changes) and its answer. */
export interface TransactStep<T> {
  document: WorkspaceDocument;
  result: T;
}

interface Projected {
  projection?: CloudProjection;
  cloudError?: string;
}

interface Written {
  document: WorkspaceDocument;
  owner: string | null;
  running: readonly string[];
}

export type Persistence = ReturnType<typeof createPersistence>;

export function createPersistence(options: PersistenceOptions) {
  const { store } = options;
  const status = options.status ?? createPersistenceStatus();
  const projector = options.projector ?? unavailableProjector;
  const saveDelay = options.saveDelay ?? DEFAULT_SAVE_DELAY_MS;
  const log = options.log ?? ((line: string) => console.warn(line));

  let config: PersistenceConfig | null = null;
  /** Loading and the workspace-wide operation; moved only by `advance`. */
  let engineState = INITIAL_PERSISTENCE_STATE;
  /** The engine is putting a document into the store: not a change to save. */
  let applying = false;

  let lastWritten: Written | null = null;
  let base: { document: WorkspaceDocument; owner: string | null } | null = null;
  let staged: StagedView | null = null;
  let patchRun = 0;
  let generation = 0;
  let pending: WorkspaceDocument | null = null;
  let saveTimer: ReturnType<typeof setTimeout> | null = null;
  let resyncTimer: ReturnType<typeof setTimeout> | null = null;
  let chain: Promise<void> = Promise.resolve();
  let queuedFlushes = 0;
  const savedListeners = new Set<() => void>();

  function advance(event: PersistenceEvent) {
    engineState = nextPersistenceState(engineState, event);
  }

  function requireRepository(): WorkspaceRepository {
    if (!config) throw new Error('workspace persistence is not configured');
    return config.repository;
  }

  function enqueue<T>(work: () => Promise<T>): Promise<T> {
    const run = chain.then(work);
    chain = run.then(
      () => undefined,
      () => undefined,
    );
    return run;
  }

  function project(document: WorkspaceDocument): Projected {
    try {
      return { projection: projector.project(document, store.getState().blockFormat) };
    } catch (error) {
      return { cloudError: failureText(error) || CLOUD_PROJECTION_UNAVAILABLE };
    }
  }

  /**
   * Replaces the store's document without scheduling a save: the change is not
   * the user's. A save still pending is older than the new document and dropped.
   */
  function applyQuietly(change: StateChange) {
    pending = null;
    applying = true;
    try {
      store.setState(change);
    } finally {
      applying = false;
    }
  }

  /** Applies a document from storage; the store's own change is not a reason to save. */
  function applyStored(snapshot: CloudWorkspaceState, before: WorkspaceState) {
    applyQuietly((state) => {
      const change: Partial<WorkspaceState> = { blockFormat: blockFormatOf(snapshot) };
      if (isPlainObject(snapshot.document)) {
        Object.assign(change, normalizeLoadedDocument(snapshot.document, state));
        // Choices the user made while the load ran win over the stored ones.
        if (state.board !== before.board) change.board = state.board;
        if (state.selectedProjectId !== before.selectedProjectId) change.selectedProjectId = state.selectedProjectId;
      }
      change.owner = snapshot.owner;
      return change;
    });
  }

  /** Forgets what was written for the previous owner or document; queued flushes are dropped. */
  function resetWritten() {
    generation += 1;
    lastWritten = null;
    base = null;
    staged = null;
    patchRun = 0;
    clearResync();
  }

  function clearSaveTimer() {
    if (saveTimer !== null) clearTimeout(saveTimer);
    saveTimer = null;
  }

  function clearResync() {
    if (resyncTimer !== null) clearTimeout(resyncTimer);
    resyncTimer = null;
  }

  function notifySaved() {
    for (const listener of [...savedListeners]) listener();
  }

  // ---- scheduling -------------------------------------------------------

  function changed(next: WorkspaceState, previous: WorkspaceState) {
    if (applying) return;
    const documentChanged = DOCUMENT_KEYS.some((key) => !Object.is(next[key], previous[key]));
    if (!documentChanged && sameList(next.runningAgentMessageIds, previous.runningAgentMessageIds)) return;
    pending = documentOf(next);
    if (saveDelay === 0) {
      clearSaveTimer();
      saveTimer = setTimeout(flushFromTimer, 0);
    } else if (saveTimer === null) {
      saveTimer = setTimeout(flushFromTimer, saveDelay);
    }
  }

  function flushFromTimer() {
    saveTimer = null;
    flush().catch(() => undefined); // reported by flush
  }

  // ---- writing ----------------------------------------------------------

  function isLastWritten(document: WorkspaceDocument, owner: string | null): boolean {
    return lastWritten !== null && lastWritten.owner === owner && sameDocument(lastWritten.document, document);
  }

  async function flush(): Promise<void> {
    const document = pending ?? documentOf(store.getState());
    pending = null;
    clearSaveTimer();
    // Nothing is written before the stored document is known: it would replace it.
    if (!isLoaded(engineState)) return;
    const { owner, runningAgentMessageIds: running } = store.getState();
    const flushGeneration = generation;
    if (queuedFlushes === 0 && isLastWritten(document, owner) && sameList(lastWritten!.running, running)) {
      return;
    }
    const projected = project(document);
    queuedFlushes += 1;
    try {
      await enqueue(async () => {
        queuedFlushes -= 1;
        if (flushGeneration !== generation || isLastWritten(document, owner)) return;
        await write(document, owner, running, projected, false);
        notifySaved();
      });
    } catch (error) {
      pending ??= documentOf(store.getState());
      status.report(failureText(error));
      throw error;
    }
  }

  function committed(document: WorkspaceDocument, owner: string | null, running: readonly string[]) {
    base = { document, owner };
    lastWritten = { document, owner, running };
    status.saved();
  }

  async function write(
    document: WorkspaceDocument,
    owner: string | null,
    running: readonly string[],
    projected: Projected,
    forcedByTimer: boolean,
  ): Promise<void> {
    const repo = requireRepository();
    let { projection, cloudError } = projected;
    if (projection && !sameBlockFormat(projection.blockFormat, store.getState().blockFormat)) {
      ({ projection, cloudError } = project(document));
    }

    const patch = base && base.owner === owner && repo.patch ? documentDelta(base.document, document) : null;
    if (patch && base && repo.patch) {
      const forced = forcedByTimer || patchRun >= PATCH_RUN_LIMIT;
      if (forced && projection && staged) {
        // The staged view should be the projection of what was last written.
        const written = project(base.document).projection;
        const drift = written ? findDrift(staged, written) : null;
        if (written && drift !== null) {
          log(`[cloud] projection drift at ${drift}; staging a fresh projection`);
          staged = stageProjection(written);
        }
      }
      let cloudDelta: CloudDelta | undefined;
      if (projection && staged && !forced && sameBlockFormat(staged.blockFormat, projection.blockFormat)) {
        cloudDelta = projectionDelta(staged, projection);
      }
      try {
        await repo.patch({
          patch,
          expectedOwner: owner,
          ...(cloudDelta ? { cloudDelta } : projection ? { cloudProjection: projection } : {}),
          cloudError,
        });
        committed(document, owner, running);
        if (cloudDelta && staged) {
          staged = applyProjectionDelta(staged, cloudDelta);
          patchRun += 1;
        } else {
          staged = projection ? stageProjection(projection) : null;
          patchRun = 0;
        }
        armResync(owner);
        return;
      } catch (error) {
        log(`[workspace] patch refused, saving the whole document: ${failureText(error)}`);
        base = null;
        staged = null;
      }
    }

    projection = await save(document, owner, projection, cloudError);
    committed(document, owner, running);
    staged = repo.patch && projection ? stageProjection(projection) : null;
    patchRun = 0;
    armResync(owner);
  }

  /** A full save; a queue that changed under the projection gets one more try. Gives the projection used. */
  async function save(
    document: WorkspaceDocument,
    owner: string | null,
    projection: CloudProjection | undefined,
    cloudError: string | undefined,
  ): Promise<CloudProjection | undefined> {
    const repo = requireRepository();
    try {
      await repo.save({ document, expectedOwner: owner, cloudProjection: projection, cloudError });
      return projection;
    } catch (error) {
      if (!projection || failureCode(error) !== CLOUD_LOCAL_CHANGED) throw error;
    }
    const current = repo.metadata ? await repo.metadata() : await repo.snapshot();
    store.setState({ blockFormat: blockFormatOf(current) });
    const again = project(document);
    await repo.save({
      document,
      expectedOwner: owner,
      cloudProjection: again.projection,
      cloudError: again.cloudError,
    });
    return again.projection;
  }

  /** After a long run of projection deltas, a quiet spell re-sends the whole projection. */
  function armResync(owner: string | null) {
    clearResync();
    if (patchRun < PATCH_RUN_RESYNC) return;
    const stagedAtArm = staged;
    resyncTimer = setTimeout(() => {
      resyncTimer = null;
      if (store.getState().owner !== owner || staged !== stagedAtArm || patchRun < PATCH_RUN_RESYNC) return;
      const flushGeneration = generation;
      enqueue(async () => {
        if (flushGeneration !== generation) return;
        const state = store.getState();
        const document = documentOf(state);
        await write(document, owner, state.runningAgentMessageIds, project(document), true);
        notifySaved();
      }).catch((error) => status.report(failureText(error)));
    }, RESYNC_DELAY_MS);
  }

  // ---- loading ----------------------------------------------------------

  function configure(next: PersistenceConfig) {
    config = next;
  }

  function adopt(): Promise<void> {
    const running = runningAdoption(engineState);
    if (running) return running;
    const adoption = runAdoption().catch((error) => {
      advance({ type: 'load-failed' });
      status.report(failureText(error));
      throw error;
    });
    advance({ type: 'load-started', adoption });
    return adoption;
  }

  async function runAdoption() {
    const repo = requireRepository();
    await config?.initialize?.(documentOf(store.getState()));
    const before = store.getState();
    const snapshot = await repo.snapshot();
    resetWritten();
    applyStored(snapshot, before);
    advance({ type: 'stored-applied' });
    // A failed first write is reported and stays pending; the workspace is usable.
    await flush().catch(() => undefined);
    store.setState({ ready: true });
  }

  async function snapshot(): Promise<CloudWorkspaceState> {
    await flush();
    const repo = requireRepository();
    const owner = store.getState().owner;
    if (repo.metadata && lastWritten && lastWritten.owner === owner) {
      const written = lastWritten.document;
      const metadata = await repo.metadata();
      if (metadata.owner === owner) return { ...metadata, document: written };
    }
    return repo.snapshot();
  }

  // ---- serialised operations of the cloud code and change sets -----------

  /** Workspace-wide operations wait for any work in flight; cloud steps only for writes. */
  function refuseWhenBusy(scope: 'workspace' | 'sync') {
    const busy = scope === 'workspace' ? isStoreBusy : isSyncBusy;
    if (isTransitioning(engineState) || busy(store.getState())) throw new PersistenceRefusal(CLOUD_WORKSPACE_BUSY);
  }

  /** Writes until the store no longer changes under the write. */
  async function writeSettled(owner: string | null) {
    for (;;) {
      const state = store.getState();
      const document = documentOf(state);
      await write(document, owner, state.runningAgentMessageIds, project(document), false);
      if (sameDocument(documentOf(store.getState()), document)) return;
    }
  }

  /** A document made from this store's own (a change set, a merge) keeps the store's plugin state when unchanged. */
  function applyDocument(document: WorkspaceDocument) {
    const current = store.getState().plugins;
    const plugins = Object.is(document.plugins, pluginsForSave(current)) ? current : restorePlugins(document.plugins);
    applyQuietly({ ...documentOf(document), plugins });
  }

  /** Runs `f` on the current document and stores the document it returns, unless the workspace moved meanwhile. */
  async function transact<T>(
    owner: string,
    f: (document: WorkspaceDocument) => TransactStep<T> | Promise<TransactStep<T>>,
  ): Promise<T> {
    if (store.getState().owner !== owner) throw new PersistenceRefusal(CLOUD_STALE_ACCOUNT);
    advance({ type: 'operation-started', operation: 'transacting' });
    try {
      await flush();
      return await enqueue(async () => {
        if (store.getState().owner !== owner) throw new PersistenceRefusal(CLOUD_STALE_ACCOUNT);
        refuseWhenBusy('workspace');
        const before = documentOf(store.getState());
        const { document, result } = await f(before);
        const now = store.getState();
        if (now.owner !== owner || !sameDocument(documentOf(now), before)) {
          throw new PersistenceRefusal(CLOUD_LOCAL_CHANGED);
        }
        if (document === before) return result;
        applyDocument(document);
        await writeSettled(owner);
        notifySaved();
        return result;
      });
    } finally {
      advance({ type: 'operation-ended' });
    }
  }

  /** Switches the workspace: `f` turns the stored snapshot into the new one, which is adopted. */
  async function transition(
    f: (snapshot: CloudWorkspaceState) => CloudWorkspaceState | Promise<CloudWorkspaceState>,
  ): Promise<CloudWorkspaceState> {
    refuseWhenBusy('workspace');
    advance({ type: 'operation-started', operation: 'transitioning' });
    try {
      await flush();
      return await enqueue(async () => {
        const result = await f(await requireRepository().snapshot());
        if (!result || !isPlainObject(result.document)) throw new PersistenceRefusal(CLOUD_DOCUMENT_MISSING);
        resetWritten();
        applyStored(result, store.getState());
        return result;
      });
    } finally {
      advance({ type: 'operation-ended' });
      scheduleWhenForgotten();
    }
  }

  /**
   * A cloud step: saves first, then commits what `f` prepares for the same
   * owner. Edits made while the commit is under way are merged over the
   * document it stored (by `merge`, else by the engine's merge, else key by
   * key) and saved at once: the stored document must not replace them.
   */
  async function update(
    owner: string,
    f: (document: WorkspaceDocument) => Record<string, unknown> | Promise<Record<string, unknown>>,
    updateOptions: { merge?: DocumentMerge } = {},
  ): Promise<CloudWorkspaceState> {
    await flush();
    return enqueue(async () => {
      const repo = requireRepository();
      if (!repo.commit) throw new Error('the repository cannot commit cloud changes');
      if (store.getState().owner !== owner) throw new PersistenceRefusal(CLOUD_STALE_ACCOUNT);
      refuseWhenBusy('sync');
      const before = documentOf(store.getState());
      const saved = isLastWritten(before, owner);
      const request = await f(before);
      // A commit that replaces the document starts from what was saved: an
      // edit not saved yet would be overwritten, or stored without reaching
      // the queue. The step is tried again after the save.
      if (request.document !== undefined && !saved) throw new PersistenceRefusal(CLOUD_LOCAL_CHANGED);
      const answer = await repo.commit(request);
      // A commit's reply carries no queue state: the format is the one the
      // commit wrote in the queue's header, else the one the store had.
      const header = isPlainObject(request.diff) ? request.diff.header : undefined;
      if (answer.state) store.setState({ blockFormat: blockFormatOf(answer) });
      else if (isPlainObject(header)) store.setState({ blockFormat: header.blockFormat ?? null });
      if (isPlainObject(answer.document)) {
        const local = documentOf(store.getState());
        applyStored(answer, store.getState());
        // The store now holds what was stored: nothing to save for it. The
        // staged projection is forgotten, so the next write sends a whole one.
        const state = store.getState();
        const stored = documentOf(state);
        committed(stored, owner, state.runningAgentMessageIds);
        staged = null;
        patchRun = 0;
        if (!sameDocument(local, before)) {
          const merge = updateOptions.merge ?? options.merge ?? keepLocalKeys;
          applyDocument(merge(before, local, stored as unknown as Record<string, unknown>));
          await writeSettled(owner);
          notifySaved();
        }
      }
      return answer;
    });
  }

  /** Once loaded, a workspace whose written state was forgotten is saved in full soon. */
  function scheduleWhenForgotten() {
    if (lastWritten !== null || !isLoaded(engineState)) return;
    pending = documentOf(store.getState());
    if (saveTimer === null) saveTimer = setTimeout(flushFromTimer, saveDelay);
  }

  /**
   * Reads storage again (on request, or when a shared repository says it
   * changed) and brings the store in line without losing local changes:
   * the stored document is taken only when nothing changed here since the
   * last write; otherwise the cloud code's merge decides, and without one the
   * local document stays and is written by the next save.
   */
  async function refreshExternal(force = false): Promise<void> {
    const repo = requireRepository();
    if (!force && !repo.unchangedSinceBaseline) return;
    try {
      refuseWhenBusy('sync');
      await enqueue(async () => {
        if (!force && (await repo.unchangedSinceBaseline!())) return;
        const stored = await repo.snapshot();
        const state = store.getState();
        const local = documentOf(state);
        const baseline = lastWritten?.document ?? null;
        const unchangedLocally = baseline !== null && sameDocument(local, baseline);
        if (stored.owner !== state.owner) {
          if (!unchangedLocally) throw new PersistenceRefusal(CLOUD_STALE_ACCOUNT);
          resetWritten();
          applyStored(stored, state);
          return;
        }
        if (!isPlainObject(stored.document)) return;
        if (unchangedLocally) {
          // Nothing local to keep: the stored document is the workspace.
          repo.acceptSnapshot?.(stored);
          resetWritten();
          applyStored(stored, state);
          return;
        }
        if (!options.merge || baseline === null) return; // local changes stay and are written by the next save
        const merged = options.merge(baseline, local, stored.document);
        applyDocument(merged);
        await writeSettled(state.owner);
        notifySaved();
      });
    } catch (error) {
      status.report(failureText(error));
    } finally {
      scheduleWhenForgotten();
    }
  }

  function subscribeSaved(listener: () => void): () => void {
    savedListeners.add(listener);
    return () => savedListeners.delete(listener);
  }

  function stopSchedule() {
    clearSaveTimer();
    clearResync();
  }

  store.subscribe(changed);

  return {
    configure,
    adopt,
    changed,
    flush,
    snapshot,
    update,
    transact,
    transition,
    subscribeSaved,
    stopSchedule,
    refreshExternal,
    status,
  };
}

/** The merge where none is given: each key changed here keeps the local value, the others take the stored one. */
function keepLocalKeys(baseline: WorkspaceDocument, local: WorkspaceDocument, stored: Record<string, unknown>) {
  const merged = { ...stored } as unknown as Record<string, unknown>;
  for (const key of DOCUMENT_KEYS) if (!Object.is(local[key], baseline[key])) merged[key] = local[key];
  return merged as unknown as WorkspaceDocument;
}

function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a === b || (a.length === b.length && a.every((item, i) => item === b[i]));
}
