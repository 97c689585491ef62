import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DocumentPatch } from './delta';
import { documentOf, type WorkspaceDocument } from './document';
import { createPersistence, RESYNC_DELAY_MS, PATCH_RUN_RESYNC, type PersistenceOptions } from './persistence';
import type { CloudProjection, CloudProjector } from './projection';
import type { Block } from './records';
import type { CloudWorkspaceState } from './repository';
import { createPersistenceStatus } from './status';
import { createWorkspaceStore, type WorkspaceStore } from './store';
import { fakeRepository, type FakeRepository } from './testing/fakeRepository';

function block(id: string, title = `Block ${id}`): Block {
  return { id, title, date: '2026-12-16', startMin: 540, endMin: 600, category: 'focus', status: 'confirmed' };
}

function blocks(count: number): Block[] {
  return Array.from({ length: count }, (_, i) => block(`b${i}`));
}

/** Projects each block into one record; remembers the block format it was asked for. */
function blockProjector(): CloudProjector & { formats: unknown[]; suffix: string } {
  const formats: unknown[] = [];
  return {
    formats,
    /** Changes what the same document projects to, as a drifted staged view would. */
    suffix: '',
    project(document: WorkspaceDocument, blockFormat: unknown): CloudProjection {
      formats.push(blockFormat);
      return {
        records: document.blocks.map((b) => ({
          entityType: 'time_block',
          entityId: b.id,
          data: { title: b.title + this.suffix },
        })),
        held: [],
        holdWorkspace: false,
        blockFormat,
      };
    },
  };
}

interface Setup {
  store: WorkspaceStore;
  repo: FakeRepository;
  engine: ReturnType<typeof createPersistence>;
  log: ReturnType<typeof vi.fn>;
}

interface SetupOptions {
  stored?: Partial<WorkspaceDocument>;
  repo?: FakeRepository;
  projector?: CloudProjector;
  merge?: PersistenceOptions['merge'];
}

/** An engine configured with a repository holding `stored` (or with `repo`); nothing is loaded yet. */
function configured(options: SetupOptions = {}): Setup {
  const store = createWorkspaceStore();
  const repo = options.repo ?? fakeRepository({ snapshot: options.stored ? { document: { ...options.stored } } : {} });
  const log = vi.fn();
  const engine = createPersistence({
    store,
    projector: options.projector,
    merge: options.merge,
    log,
    status: createPersistenceStatus(),
  });
  engine.configure({ repository: repo });
  return { store, repo, engine, log };
}

/** An engine that has loaded `stored` and made its first (full) save; the writes list starts empty. */
async function started(options: SetupOptions = {}): Promise<Setup> {
  const setup = configured(options);
  await setup.engine.adopt();
  setup.repo.writes.length = 0;
  return setup;
}

function setBlocks(store: WorkspaceStore, next: Block[]) {
  store.setState({ blocks: next });
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('scheduling', () => {
  it('writes two changes made 100 ms apart once, 300 ms after the first', async () => {
    const { store, repo } = await started();
    setBlocks(store, [block('a')]);
    await vi.advanceTimersByTimeAsync(100);
    setBlocks(store, [block('a'), block('b')]);
    await vi.advanceTimersByTimeAsync(199);
    expect(repo.writes).toHaveLength(0);

    await vi.advanceTimersByTimeAsync(1);
    expect(repo.writes).toHaveLength(1);
    const written = repo.writes[0];
    const ids = written.op === 'patch' ? written.request.patch.blocks?.upsert.map((b) => (b as Block).id) : [];
    expect(ids).toEqual(['a', 'b']);

    await vi.advanceTimersByTimeAsync(1000);
    expect(repo.writes).toHaveLength(1);
  });

  it('ignores store changes outside the document and writes nothing for an unchanged document', async () => {
    const { store, repo, engine } = await started();
    store.setState({ calendarWrites: 1, blockFormat: 3 });
    await vi.advanceTimersByTimeAsync(1000);
    await engine.flush();
    expect(repo.writes).toHaveLength(0);
  });

  it('writes nothing before the stored document is loaded, then loads it unharmed', async () => {
    const { store, repo, engine } = configured({ stored: { blocks: [block('stored')] } });

    setBlocks(store, [block('typed-before-load')]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(repo.writes).toHaveLength(0);

    await engine.adopt();
    expect(store.getState().blocks.map((b) => b.id)).toEqual(['stored']);
    expect(repo.writes).toHaveLength(1);
    expect(repo.writes[0].op).toBe('save');
  });
});

describe('patch or full save', () => {
  it('appending one block to a list of 100 sends a patch with one upsert and no deletes', async () => {
    const { store, repo } = await started({ stored: { blocks: blocks(100) } });
    const appended = block('new');
    setBlocks(store, [...store.getState().blocks, appended]);
    await vi.advanceTimersByTimeAsync(300);

    expect(repo.writes.map((w) => w.op)).toEqual(['patch']);
    const { patch, expectedOwner } = repo.writes[0].request as { patch: DocumentPatch; expectedOwner: string };
    expect(patch).toEqual({ blocks: { upsert: [appended], delete: [] } });
    expect(expectedOwner).toBe('local');
  });

  it('reordering two existing blocks makes a full save of the new order', async () => {
    const { store, repo } = await started({ stored: { blocks: [block('a'), block('b')] } });
    const [a, b] = store.getState().blocks;
    setBlocks(store, [b, a]);
    await vi.advanceTimersByTimeAsync(300);

    expect(repo.writes.map((w) => w.op)).toEqual(['save']);
    const saved = repo.writes[0].request as { document: WorkspaceDocument };
    expect(saved.document.blocks.map((x) => x.id)).toEqual(['b', 'a']);
  });

  it('a refused patch is followed at once by a full save of the same document', async () => {
    const refusals = ['日历数据格式不对'];
    const repo = fakeRepository({ refusePatch: () => refusals.shift() });
    const { store, engine } = await started({ repo });
    setBlocks(store, [block('a')]);
    await engine.flush();

    expect(repo.writes.map((w) => w.op)).toEqual(['patch', 'save']);
    const saved = repo.writes[1].request as { document: WorkspaceDocument };
    expect(saved.document).toEqual(expect.objectContaining({ blocks: [block('a')] }));

    // The full save is the new base: the next change is a patch again.
    setBlocks(store, [block('a'), block('b')]);
    await engine.flush();
    expect(repo.writes.map((w) => w.op)).toEqual(['patch', 'save', 'patch']);
  });

  it('a failed write keeps the document pending, and the next flush writes it', async () => {
    const refusals = ['本地数据库正忙', '本地数据库正忙'];
    const repo = fakeRepository({ refusePatch: () => refusals.shift(), refuseSave: () => refusals.shift() });
    const { store, engine } = await started({ repo });
    setBlocks(store, [block('a')]);
    await expect(engine.flush()).rejects.toBe('本地数据库正忙');
    expect(engine.status.get().notice).toBe('本地数据库正忙');

    repo.writes.length = 0;
    await engine.flush();
    expect(repo.writes.map((w) => w.op)).toEqual(['save']);
    expect((repo.writes[0].request as { document: WorkspaceDocument }).document.blocks).toEqual([block('a')]);
  });
});

describe('daily notes', () => {
  // A note line as the journal and the AI log write them.
  const notes = { '2026-12-16': [{ id: 'island-1', text: '09:05 Call back', indent: 0 }] };

  it('are saved with the document, read again after a restart and carried by every later patch', async () => {
    const first = await started({ stored: { blocks: [block('a')] } });
    first.store.setState({ dailyNotes: notes });
    await vi.advanceTimersByTimeAsync(300);
    const written = first.repo.writes.at(-1)!;
    const savedNotes =
      written.op === 'save' ? written.request.document.dailyNotes : written.request.patch.state?.dailyNotes;
    expect(savedNotes).toEqual(notes);

    // The next start loads what the core stored.
    const restarted = await started({ stored: { blocks: [block('a')], dailyNotes: notes } });
    expect(restarted.store.getState().dailyNotes).toEqual(notes);

    // An edit of another state member sends the whole state, the notes included.
    restarted.store.setState({ view: 'day' });
    await vi.advanceTimersByTimeAsync(300);
    expect(restarted.repo.writes.map((w) => w.op)).toEqual(['patch']);
    const { patch } = restarted.repo.writes[0].request as { patch: DocumentPatch };
    expect((patch.state as Record<string, unknown>).dailyNotes).toEqual(notes);
  });
});

describe('cloud projection', () => {
  it('retries a save refused with CLOUD_LOCAL_CHANGED once, with the block format the queue now has', async () => {
    const projector = blockProjector();
    const refusals = ['CLOUD_LOCAL_CHANGED: queue moved'];
    const repo = fakeRepository({
      refuseSave: () => refusals.shift(),
      metadata: () => ({ state: { blockFormat: 3 } }),
    });
    const { store } = await started({ repo, projector });
    // The first save at start-up was refused once and then went through.
    expect(repo.metadata).toHaveBeenCalledTimes(1);
    expect(store.getState().blockFormat).toBe(3);
    expect(projector.formats.slice(-1)).toEqual([3]);
    expect(repo.save).toHaveBeenCalledTimes(2);
    const retried = repo.save.mock.calls[1][0];
    expect(retried.cloudProjection?.blockFormat).toBe(3);
  });

  it('reports a second CLOUD_LOCAL_CHANGED instead of retrying again', async () => {
    const repo = fakeRepository({ refuseSave: () => 'CLOUD_LOCAL_CHANGED' });
    const { store, engine } = configured({ repo, projector: blockProjector() });
    await engine.adopt();
    expect(repo.save).toHaveBeenCalledTimes(2);
    expect(engine.status.get().notice).toBe('CLOUD_LOCAL_CHANGED');
    expect(store.getState().ready).toBe(true);
  });

  it('sends the cloud error when no projection can be made, and never retries then', async () => {
    const repo = fakeRepository({ refuseSave: () => 'CLOUD_LOCAL_CHANGED' });
    const { engine } = configured({ repo });
    await engine.adopt();
    expect(repo.save).toHaveBeenCalledTimes(1);
    expect(repo.save.mock.calls[0][0]).toEqual(
      expect.objectContaining({ cloudError: 'Cloud projection unavailable', cloudProjection: undefined }),
    );
  });

  it('patches carry the projection delta; a long run ends in a forced write of the whole projection', async () => {
    const { store, repo, log } = await started({ projector: blockProjector() });
    for (let i = 0; i < PATCH_RUN_RESYNC; i += 1) {
      setBlocks(store, [block('a', `title ${i}`)]);
      await vi.advanceTimersByTimeAsync(300);
    }
    expect(repo.writes).toHaveLength(PATCH_RUN_RESYNC);
    expect(repo.writes.every((w) => w.op === 'patch')).toBe(true);
    const second = repo.writes[1].request as { cloudDelta?: unknown; cloudProjection?: unknown };
    expect(second.cloudProjection).toBeUndefined();
    expect(second.cloudDelta).toEqual({
      upsert: [{ entityType: 'time_block', entityId: 'a', data: { title: 'title 1' } }],
      remove: [],
      held: [],
      holdWorkspace: false,
      blockFormat: null,
    });

    await vi.advanceTimersByTimeAsync(RESYNC_DELAY_MS);
    const forced = repo.writes[PATCH_RUN_RESYNC].request as { cloudDelta?: unknown; cloudProjection?: CloudProjection };
    expect(forced.cloudDelta).toBeUndefined();
    expect(forced.cloudProjection?.records).toEqual([
      { entityType: 'time_block', entityId: 'a', data: { title: `title ${PATCH_RUN_RESYNC - 1}` } },
    ]);
    expect(log).not.toHaveBeenCalled();
    // The forced write ended the run: the next change goes as a delta again.
    setBlocks(store, [block('a', 'after')]);
    await vi.advanceTimersByTimeAsync(300);
    expect((repo.writes[repo.writes.length - 1].request as { cloudDelta?: unknown }).cloudDelta).toBeDefined();
  });
});

describe('projection drift', () => {
  it('a forced write finds the staged view drifted, says so and stages afresh', async () => {
    const projector = blockProjector();
    const { store, repo, log } = await started({ projector });
    for (let i = 0; i < PATCH_RUN_RESYNC; i += 1) {
      setBlocks(store, [block('a', `title ${i}`)]);
      await vi.advanceTimersByTimeAsync(300);
    }
    projector.suffix = '!';
    await vi.advanceTimersByTimeAsync(RESYNC_DELAY_MS);
    expect(log).toHaveBeenCalledWith('[cloud] projection drift at ["time_block","a"]; staging a fresh projection');
    expect(repo.writes).toHaveLength(PATCH_RUN_RESYNC + 1);
  });
});

describe('adopt', () => {
  it('applies the stored document normalised, keeps choices made during the load, then saves and is ready', async () => {
    let answer: (state: CloudWorkspaceState) => void = () => undefined;
    const repo = fakeRepository();
    repo.snapshot.mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    const { store, engine } = configured({ repo });

    const adoption = engine.adopt();
    await vi.advanceTimersByTimeAsync(0);
    store.setState({ board: 'kanban' });
    answer({
      owner: 'local',
      generation: '4',
      state: { blockFormat: 2 },
      error: null,
      document: { blocks: [block('a')], board: 'project', view: 'day', displayName: '  ', selectedProjectId: 'p1' },
    });
    await adoption;

    const state = store.getState();
    expect(state).toEqual(
      expect.objectContaining({
        ready: true,
        owner: 'local',
        blockFormat: 2,
        board: 'kanban',
        selectedProjectId: 'p1',
        view: 'day',
        displayName: '本地',
      }),
    );
    expect(state.blocks).toEqual([block('a')]);
    expect(repo.writes.map((w) => w.op)).toEqual(['save']);
    expect((repo.writes[0].request as { expectedOwner: string }).expectedOwner).toBe('local');
    // Loading is not a change of the user's: no second write follows.
    await vi.advanceTimersByTimeAsync(1000);
    expect(repo.writes).toHaveLength(1);
  });

  it('loads once; a failed load is reported and can be tried again', async () => {
    const repo = fakeRepository();
    repo.snapshot.mockRejectedValueOnce('本地数据库正忙');
    const { store, engine } = configured({ repo });

    await expect(engine.adopt()).rejects.toBe('本地数据库正忙');
    expect(engine.status.get().notice).toBe('本地数据库正忙');
    expect(store.getState().ready).toBe(false);

    await engine.adopt();
    await engine.adopt();
    expect(repo.snapshot).toHaveBeenCalledTimes(2);
    expect(store.getState().ready).toBe(true);
  });

  it('an adopt while the load runs joins it: one snapshot, one first save', async () => {
    const repo = fakeRepository();
    const { store, engine } = configured({ repo });
    await Promise.all([engine.adopt(), engine.adopt()]);
    expect(repo.snapshot).toHaveBeenCalledTimes(1);
    expect(repo.writes.map((w) => w.op)).toEqual(['save']);
    expect(store.getState().ready).toBe(true);
  });
});

describe('serialised operations', () => {
  it('transact refuses a stale owner, stores the document the step returns and answers its result', async () => {
    const { store, repo, engine } = await started({ stored: { blocks: [block('a')] } });
    await expect(engine.transact('someone-else', (d) => ({ document: d, result: 0 }))).rejects.toThrow(
      'CLOUD_STALE_ACCOUNT',
    );

    const saved = vi.fn();
    engine.subscribeSaved(saved);
    const result = await engine.transact('local', (d) => ({
      document: { ...d, blocks: [...d.blocks, block('b')] },
      result: 'added',
    }));
    expect(result).toBe('added');
    expect(store.getState().blocks.map((b) => b.id)).toEqual(['a', 'b']);
    expect(repo.writes.map((w) => w.op)).toEqual(['patch']);
    expect(saved).toHaveBeenCalledTimes(1);

    // The same document back: only the result, no write.
    expect(await engine.transact('local', (d) => ({ document: d, result: 'read' }))).toBe('read');
    expect(repo.writes).toHaveLength(1);
  });

  it('one transact at a time: a step started inside another is refused, and a failed step frees the next', async () => {
    const { engine } = await started();
    let inner: Promise<unknown> | undefined;
    await engine.transact('local', (d) => {
      inner = engine.transact('local', (e) => ({ document: e, result: 1 }));
      return { document: d, result: 0 };
    });
    await expect(inner).rejects.toThrow('CLOUD_WORKSPACE_BUSY');

    await expect(
      engine.transact('local', () => {
        throw new Error('step failed');
      }),
    ).rejects.toThrow('step failed');
    expect(await engine.transact('local', (d) => ({ document: d, result: 'free' }))).toBe('free');
  });

  it('transact refuses while a calendar write runs and when the document changed under it', async () => {
    const { store, engine } = await started();
    store.setState({ calendarWrites: 1 });
    await expect(engine.transact('local', (d) => ({ document: d, result: 0 }))).rejects.toThrow('CLOUD_WORKSPACE_BUSY');
    store.setState({ calendarWrites: 0 });

    await expect(
      engine.transact('local', (d) => {
        store.setState({ view: 'month' });
        return { document: d, result: 0 };
      }),
    ).rejects.toThrow('CLOUD_LOCAL_CHANGED');
  });

  it('a cloud step saves first and commits; it waits only for writes, not for a running agent message', async () => {
    const { store, repo, engine } = await started();
    const commit = vi.fn(async () => ({
      owner: 'local',
      generation: '3',
      state: { blockFormat: 2 },
      document: null,
      error: null,
    }));
    Object.assign(repo, { commit });
    store.setState({ runningAgentMessageIds: ['m1'], blocks: [block('a')] });
    await expect(engine.transact('local', (d) => ({ document: d, result: 0 }))).rejects.toThrow('CLOUD_WORKSPACE_BUSY');

    const answer = await engine.update('local', (d) => ({ diff: d.blocks.length }));
    expect(repo.writes.map((w) => w.op)).toEqual(['patch']);
    expect(commit).toHaveBeenCalledWith({ diff: 1 });
    expect(answer.generation).toBe('3');
    expect(store.getState().blockFormat).toBe(2);

    // The core's commit replies carry no state: the format stays, or follows the header written.
    commit.mockResolvedValue({ owner: 'local', generation: '4', state: null, document: null, error: null } as never);
    await engine.update('local', () => ({ diff: { rows: [] } }));
    expect(store.getState().blockFormat).toBe(2);
    await engine.update('local', () => ({ diff: { header: { cursor: '9' } } }));
    expect(store.getState().blockFormat).toBeNull();

    // An edit that arrives while the step waits for the save is not yet saved:
    // a commit that would replace the document is refused, nothing is sent.
    const commits = commit.mock.calls.length;
    const racing = engine.update('local', (d) => ({ diff: {}, document: d }));
    store.setState({ blocks: [block('a'), block('b')] });
    await expect(racing).rejects.toThrow('CLOUD_LOCAL_CHANGED');
    expect(commit.mock.calls.length).toBe(commits);

    store.setState({ calendarWrites: 1 });
    await expect(engine.update('local', () => ({}))).rejects.toThrow('CLOUD_WORKSPACE_BUSY');
  });

  it('a cloud step keeps the edits made while its commit is under way, and saves them over what it stored', async () => {
    const { store, repo, engine } = await started({ stored: { blocks: [block('a')] } });
    let answer: (document: Record<string, unknown>) => void = () => {};
    const commit = vi.fn(
      (request: Record<string, unknown>) =>
        new Promise<CloudWorkspaceState>((resolve) => {
          answer = (document) => resolve({ owner: 'local', generation: '5', state: null, document, error: null });
          void request;
        }),
    );
    Object.assign(repo, { commit });
    const task = { id: 't1', projectId: '', title: 'Made meanwhile', hours: 1, status: 'unscheduled' };

    // Without a merge of its own, each key changed here keeps its edit.
    const pull = engine.update('local', (d) => ({
      diff: {},
      document: { ...d, blocks: [...d.blocks, block('theirs')] },
    }));
    await vi.waitFor(() => expect(commit).toHaveBeenCalledTimes(1));
    store.setState({ tasks: [task], view: 'month' });
    answer({ ...documentOf(store.getState()), tasks: [], view: 'week', blocks: [block('a'), block('theirs')] });
    await pull;
    expect(store.getState()).toMatchObject({ tasks: [task], view: 'month' });
    expect(store.getState().blocks.map((b) => b.id)).toEqual(['a', 'theirs']);
    const patch = (repo.writes.at(-1)!.request as { patch: DocumentPatch }).patch;
    expect(patch.tasks?.upsert).toEqual([task]);
    expect(patch.state).toMatchObject({ view: 'month' });
    expect(patch.blocks).toBeUndefined();
    // What was saved is known as written: no second write follows.
    const writes = repo.writes.length;
    await vi.advanceTimersByTimeAsync(1000);
    expect(repo.writes).toHaveLength(writes);

    // With the cloud code's merge, a block moved here and a block the commit brought both stay.
    const merge = vi.fn((base: WorkspaceDocument, local: WorkspaceDocument, stored: Record<string, unknown>) => ({
      ...local,
      blocks: (stored.blocks as Block[]).map((b) => {
        const mine = local.blocks.find((o) => o.id === b.id);
        return mine && !base.blocks.includes(mine) ? mine : b;
      }),
    }));
    const second = engine.update('local', (d) => ({ diff: {}, document: d }), { merge });
    await vi.waitFor(() => expect(commit).toHaveBeenCalledTimes(2));
    const moved = { ...block('a'), startMin: 600 };
    store.setState((s) => ({ blocks: [moved, ...s.blocks.slice(1)] }));
    answer({ ...documentOf(store.getState()), blocks: [block('a'), block('theirs'), block('later')] });
    await second;
    expect(merge).toHaveBeenCalledTimes(1);
    expect(store.getState().blocks).toEqual([moved, block('theirs'), block('later')]);
    expect((repo.writes.at(-1)!.request as { patch: DocumentPatch }).patch.blocks?.upsert).toEqual([moved]);
  });

  it('transition adopts the new workspace and refuses a result without a document', async () => {
    const { store, repo, engine } = await started({ stored: { blocks: [block('a')] } });
    await expect(engine.transition((s) => ({ ...s, document: null }))).rejects.toThrow('CLOUD_DOCUMENT_MISSING');

    await engine.transition((s) => ({ ...s, owner: 'account-1', document: { blocks: [block('z')] } }));
    expect(store.getState().owner).toBe('account-1');
    expect(store.getState().blocks.map((b) => b.id)).toEqual(['z']);
    // What was written for the previous owner is forgotten: a full save for the new one.
    await vi.advanceTimersByTimeAsync(300);
    expect(repo.writes.map((w) => w.op)).toEqual(['save']);
    expect((repo.writes[0].request as { expectedOwner: string }).expectedOwner).toBe('account-1');
  });
});

describe('one workspace-wide operation at a time', () => {
  it('a running transition refuses a transact, a second transition and a refresh, and ends as it would alone', async () => {
    const { store, repo, engine } = await started({ stored: { blocks: [block('a')] } });
    let finish: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => (finish = resolve));
    const steps = vi.fn();
    const switching = engine.transition(async (s) => {
      await gate;
      return { ...s, owner: 'account-1', document: { blocks: [block('z')] } };
    });

    await expect(engine.transact('local', (d) => ({ document: d, result: steps() }))).rejects.toThrow(
      'CLOUD_WORKSPACE_BUSY',
    );
    await expect(engine.transition((s) => ({ ...s, document: steps() }))).rejects.toThrow('CLOUD_WORKSPACE_BUSY');
    await engine.refreshExternal(true);
    expect(engine.status.get().notice).toBe('CLOUD_WORKSPACE_BUSY');
    expect(steps).not.toHaveBeenCalled();

    finish();
    await switching;
    expect(store.getState().owner).toBe('account-1');
    expect(store.getState().blocks.map((b) => b.id)).toEqual(['z']);
    // The refusals left nothing behind: a transact runs, and the new owner's workspace is saved in full.
    expect(await engine.transact('account-1', (d) => ({ document: d, result: 'free' }))).toBe('free');
    expect(repo.writes.map((w) => [w.op, w.request.expectedOwner])).toEqual([['save', 'account-1']]);
  });

  it('a running transact refuses a transition and ends as it would alone; the next transition runs', async () => {
    const { store, engine } = await started();
    let refused: Promise<unknown> | undefined;
    const result = await engine.transact('local', (d) => {
      refused = engine.transition((s) => ({ ...s, owner: 'account-1', document: {} }));
      return { document: { ...d, blocks: [block('b')] }, result: 'done' };
    });
    await expect(refused).rejects.toThrow('CLOUD_WORKSPACE_BUSY');
    expect(result).toBe('done');
    expect(store.getState().owner).toBe('local');
    expect(store.getState().blocks.map((b) => b.id)).toEqual(['b']);

    await engine.transition((s) => ({ ...s, owner: 'account-1', document: { blocks: [] } }));
    expect(store.getState().owner).toBe('account-1');
  });

  it('a refused transition (no document) frees the workspace and keeps what was written', async () => {
    const { store, repo, engine } = await started({ stored: { blocks: [block('a')] } });
    await expect(engine.transition((s) => ({ ...s, document: null }))).rejects.toThrow('CLOUD_DOCUMENT_MISSING');
    await vi.advanceTimersByTimeAsync(1000);
    expect(repo.writes).toHaveLength(0);

    setBlocks(store, [block('a'), block('b')]);
    expect(await engine.transact('local', (d) => ({ document: d, result: 'free' }))).toBe('free');
    expect(repo.writes.map((w) => w.op)).toEqual(['patch']);
  });
});

describe('outside changes', () => {
  /** A shared repository whose stored copy another writer has changed to `stored`. */
  async function sharedRepository(stored: Partial<CloudWorkspaceState>, merge?: PersistenceOptions['merge']) {
    const repo = Object.assign(fakeRepository(), {
      unchangedSinceBaseline: vi.fn(async () => false),
    });
    const { store, engine } = await started({ repo, merge });
    repo.snapshot.mockResolvedValue({
      owner: 'local',
      generation: '9',
      state: null,
      error: null,
      document: null,
      ...stored,
    });
    return { repo, store, engine };
  }

  it('takes the stored document when nothing changed locally, and asks nothing when storage is unchanged', async () => {
    const { repo, store, engine } = await sharedRepository({ document: { blocks: [block('theirs')] } });
    repo.unchangedSinceBaseline.mockResolvedValueOnce(true);
    await engine.refreshExternal();
    expect(repo.snapshot).toHaveBeenCalledTimes(1); // the start-up load only

    await engine.refreshExternal();
    expect(store.getState().blocks.map((b) => b.id)).toEqual(['theirs']);
  });

  it('merges local changes with the stored document and writes the merge', async () => {
    const merge = vi.fn((_b: WorkspaceDocument, local: WorkspaceDocument, stored: Record<string, unknown>) => ({
      ...local,
      blocks: [...(stored.blocks as Block[]), ...local.blocks],
    }));
    const { repo, store, engine } = await sharedRepository({ document: { blocks: [block('theirs')] } }, merge);
    store.setState({ blocks: [block('mine')] });
    await engine.refreshExternal();
    expect(merge).toHaveBeenCalledTimes(1);
    expect(store.getState().blocks.map((b) => b.id)).toEqual(['theirs', 'mine']);
    expect(repo.writes).toHaveLength(1);
    // The merge is written, and the pending local change is not written over it later.
    await vi.advanceTimersByTimeAsync(1000);
    expect(repo.writes).toHaveLength(1);
    expect((repo.writes[0].request as { patch: DocumentPatch }).patch.blocks?.upsert).toEqual([
      block('theirs'),
      block('mine'),
    ]);
  });

  it('refuses a stored document of another owner while local changes are unsaved', async () => {
    const { store, engine } = await sharedRepository({ owner: 'account-2', document: { blocks: [] } });
    store.setState({ blocks: [block('mine')] });
    await engine.refreshExternal();
    expect(engine.status.get().prompts.account).toBe(true);
    expect(store.getState().owner).toBe('local');
    expect(store.getState().blocks.map((b) => b.id)).toEqual(['mine']);
  });
});

describe('failure prompts', () => {
  it('a conflict raises its prompt once; a dismissed one stays away until a save succeeds', async () => {
    let refusal: string | undefined = 'CLOUD_LOCAL_CONFLICT';
    const repo = fakeRepository({ refusePatch: () => refusal, refuseSave: () => refusal });
    const { store, engine } = await started({ repo });
    const prompts = () => engine.status.get().prompts;

    setBlocks(store, [block('a')]);
    await expect(engine.flush()).rejects.toBe('CLOUD_LOCAL_CONFLICT');
    expect(prompts()).toEqual({ content: true, account: false });
    expect(engine.status.get().notice).toBeNull();

    engine.status.dismiss('content');
    await expect(engine.flush()).rejects.toBe('CLOUD_LOCAL_CONFLICT');
    expect(prompts().content).toBe(false);

    refusal = undefined;
    await engine.flush();
    refusal = 'CLOUD_LOCAL_CONFLICT';
    setBlocks(store, [block('b')]);
    await expect(engine.flush()).rejects.toBe('CLOUD_LOCAL_CONFLICT');
    expect(prompts().content).toBe(true);

    refusal = 'CLOUD_STALE_ACCOUNT';
    setBlocks(store, [block('c')]);
    await expect(engine.flush()).rejects.toBe('CLOUD_STALE_ACCOUNT');
    expect(prompts()).toEqual({ content: true, account: true });
  });
});
