// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Block, Task } from '../workspace/records';
import { APPROVAL_EVENT } from './requests';
import { grantDeps } from './gateway';
import { decideLocalAgentApproval, revokeLocalAgentConnection, type Decision } from './grants';
import { LEDGER_TTL_MS, type ChangeSet } from './records';
import { ZONE, codeOf, dataOf, startHarness, type Connection, type Harness } from './testing/harness';

const SCOPES = [
  'calendar.read',
  'calendar.propose',
  'calendar.apply',
  'tasks.read',
  'tasks.propose',
  'tasks.apply',
  'projects.read',
  'projects.propose',
  'projects.apply',
  'notes.read',
  'notes.propose',
  'notes.apply',
  'operations.read',
  'operations.undo',
];

const DOCUMENT = {
  blocks: [
    {
      id: 'weekly',
      title: 'Review',
      date: '2026-12-14',
      startMin: 600,
      endMin: 660,
      category: 'focus',
      status: 'confirmed',
      repeat: 'week',
    } as Block,
  ],
  tasks: [
    { id: 't1', projectId: '', title: 'Write report', hours: 1, status: 'unscheduled' } as Task,
    // Scheduled by a timebox this device does not hold: no set may "repair" it on the side.
    { id: 't3', projectId: '', title: 'Synced', hours: 1, status: 'scheduled', blockId: 'elsewhere' } as Task,
  ],
  notes: [{ id: 'n1', title: 'Log', body: 'a'.repeat(12_000) }],
  dailyNotes: { '2026-12-16': [{ id: 'todo', text: 'call', indent: 0, todo: false, taskId: 't9' }] },
};

let h: Harness;
let c: Connection;
beforeEach(async () => {
  h = await startHarness(DOCUMENT);
  c = await h.connect({ scopes: SCOPES, resources: { calendar: '*', tasks: '*', projects: '*', notes: '*' } });
});
afterEach(() => {
  h.stop();
  h.shell.uninstall();
});

const ledger = () =>
  h.workspace.store.getState().externalAgent.ledger as unknown as { changeSets: ChangeSet[]; operations: unknown[] };
const setNamed = (id: unknown) => ledger().changeSets.find((set) => set.id === id)!;

const createEvent = (key: string, title = 'Deep work') =>
  c.call('zarp_create_change_set', {
    summary: 'Add a block',
    idempotencyKey: key,
    actions: [
      { type: 'event.create', clientRef: 'e', fields: { title, date: '2026-12-17', startMin: 540, endMin: 600 } },
    ],
  });

function decide(set: Record<string, unknown>, approve: boolean, digest = set.digest as string) {
  const decision: Decision = { connectionId: c.id, changeSetId: set.id as string, digest, approve };
  return decideLocalAgentApproval(
    { ...grantDeps(h.workspace), now: () => h.clock.now, timeZone: () => ZONE },
    decision,
  );
}

async function approvedSet(key = 'k1') {
  const created = dataOf(await createEvent(key));
  dataOf(await c.call('zarp_request_approval', { changeSetId: created.id }));
  await decide(created, true);
  return created;
}

describe('change sets', () => {
  it('go from draft through approval to applied, and the block reaches the calendar', async () => {
    const approvals: unknown[] = [];
    const onApproval = () => approvals.push('asked');
    window.addEventListener(APPROVAL_EVENT, onApproval);
    const created = dataOf(await createEvent('k1'));
    expect(created).toMatchObject({ status: 'draft', timeZone: ZONE, summary: 'Add a block' });
    expect(created).not.toHaveProperty('candidate');
    expect(created).not.toHaveProperty('baseline');
    const blockId = (created.references as Record<string, string>).e;
    expect(created.changes).toEqual([
      {
        kind: 'blocks',
        id: blockId,
        after: {
          id: blockId,
          category: 'focus',
          title: 'Deep work',
          date: '2026-12-17',
          startMin: 540,
          endMin: 600,
          status: 'confirmed',
        },
      },
    ]);
    // Nothing is written before the user approved and the client applied.
    expect(h.workspace.store.getState().blocks.map((b) => b.id)).toEqual(['weekly']);
    expect(codeOf(await c.call('zarp_apply_change_set', { changeSetId: created.id, idempotencyKey: 'a0' }))).toBe(
      'APPROVAL_REQUIRED',
    );

    const asked = dataOf(await c.call('zarp_request_approval', { changeSetId: created.id }));
    expect(asked).toMatchObject({ status: 'pendingApproval', approvalUrl: `/mcp?approval=${String(created.id)}` });
    expect(approvals).toEqual(['asked']);
    window.removeEventListener(APPROVAL_EVENT, onApproval);

    expect(await decide(created, true)).toMatchObject({ status: 'approved' });
    const operation = dataOf(await c.call('zarp_apply_change_set', { changeSetId: created.id, idempotencyKey: 'a1' }));
    expect(operation).toMatchObject({ origin: 'external-agent', status: 'applied', changeSetId: created.id });
    expect(h.workspace.store.getState().blocks.map((b) => b.id)).toEqual(['weekly', blockId]);
    expect(setNamed(created.id)).toMatchObject({ status: 'applied', operationId: operation.id });
    expect(setNamed(created.id)).not.toHaveProperty('candidate');
    expect(dataOf(await c.call('zarp_get_operation', { operationId: operation.id }))).toEqual(operation);
    expect(dataOf(await c.call('zarp_get_change_set', { changeSetId: created.id }))).toMatchObject({
      id: created.id,
      status: 'applied',
      changes: created.changes,
    });
    expect(codeOf(await c.call('zarp_get_change_set', { changeSetId: 'nope' }))).toBe('NOT_FOUND');
    expect(dataOf(await c.call('zarp_list_operations')).items).toEqual([operation]);
    // The envelope's revision is the workspace's after the change.
    const context = await c.call('zarp_get_context');
    const again = await c.call('zarp_apply_change_set', { changeSetId: created.id, idempotencyKey: 'a1' });
    expect(again.structuredContent.workspaceRevision).toBe(context.structuredContent.workspaceRevision);
  });

  it('follow the state table on cancel, reject, expiry and a changed workspace', async () => {
    const cancelled = dataOf(await createEvent('c1'));
    expect(dataOf(await c.call('zarp_cancel_change_set', { changeSetId: cancelled.id }))).toMatchObject({
      status: 'cancelled',
    });
    expect(dataOf(await c.call('zarp_cancel_change_set', { changeSetId: cancelled.id }))).toMatchObject({
      status: 'cancelled',
    });
    expect(codeOf(await c.call('zarp_request_approval', { changeSetId: cancelled.id }))).toBe('CHANGE_SET_UNAVAILABLE');

    const rejected = dataOf(await createEvent('r1'));
    await c.call('zarp_request_approval', { changeSetId: rejected.id });
    expect(await decide(rejected, false)).toMatchObject({ status: 'rejected' });
    expect(setNamed(rejected.id)).not.toHaveProperty('candidate');
    expect(codeOf(await c.call('zarp_apply_change_set', { changeSetId: rejected.id, idempotencyKey: 'r' }))).toBe(
      'APPROVAL_REQUIRED',
    );
    expect(codeOf(await c.call('zarp_cancel_change_set', { changeSetId: rejected.id }))).toBe('CHANGE_SET_UNAVAILABLE');

    const approved = await approvedSet('x1');
    h.clock.now += LEDGER_TTL_MS;
    await c.call('zarp_get_context'); // any tool call sweeps
    expect(setNamed(approved.id)).toBeUndefined();
    expect(codeOf(await c.call('zarp_apply_change_set', { changeSetId: approved.id, idempotencyKey: 'x' }))).toBe(
      'NOT_FOUND',
    );

    const conflicted = await approvedSet('w1');
    h.workspace.store.setState({ tasks: [...h.workspace.store.getState().tasks, { ...DOCUMENT.tasks[0], id: 't2' }] });
    await h.workspace.persistence.flush();
    expect(codeOf(await c.call('zarp_apply_change_set', { changeSetId: conflicted.id, idempotencyKey: 'w' }))).toBe(
      'WORKSPACE_CHANGED',
    );
    expect(setNamed(conflicted.id)).toMatchObject({ status: 'conflicted' });
    expect(setNamed(conflicted.id)).not.toHaveProperty('candidate');
    // The failed call stored nothing under its key: a retry finds the set conflicted.
    expect(codeOf(await c.call('zarp_apply_change_set', { changeSetId: conflicted.id, idempotencyKey: 'w' }))).toBe(
      'APPROVAL_REQUIRED',
    );
  });

  it('replay the first result for a repeated key and refuse the key with other arguments', async () => {
    const first = dataOf(await createEvent('same'));
    expect(dataOf(await createEvent('same'))).toEqual(first);
    expect(ledger().changeSets).toHaveLength(1);
    expect(codeOf(await createEvent('same', 'Other title'))).toBe('IDEMPOTENCY_CONFLICT');

    await c.call('zarp_request_approval', { changeSetId: first.id });
    await decide(first, true);
    const applied = dataOf(await c.call('zarp_apply_change_set', { changeSetId: first.id, idempotencyKey: 'ap' }));
    expect(dataOf(await c.call('zarp_apply_change_set', { changeSetId: first.id, idempotencyKey: 'ap' }))).toEqual(
      applied,
    );
    expect(ledger().operations).toHaveLength(1);

    // A second connection sees none of the first one's sets.
    const other = await h.connect({ scopes: SCOPES, resources: { tasks: '*' } });
    expect(codeOf(await other.call('zarp_get_change_set', { changeSetId: first.id }))).toBe('NOT_FOUND');
    // After a revocation the connection's requests are refused outright.
    await revokeLocalAgentConnection(grantDeps(h.workspace), c.id);
    expect(await c.send({ jsonrpc: '2.0', id: 1, method: 'ping' }, { legacy: true })).toMatchObject({
      error: { code: -32000 },
    });
  });

  it('leave a decision stale when the digest or the workspace moved, and keep the set pending', async () => {
    const created = dataOf(await createEvent('s1'));
    await c.call('zarp_request_approval', { changeSetId: created.id });
    await expect(decide(created, true, '0'.repeat(64))).rejects.toMatchObject({ code: 'APPROVAL_STALE' });
    h.workspace.store.setState({ notes: [...h.workspace.store.getState().notes, { id: 'n2', title: 'x', body: '' }] });
    await h.workspace.persistence.flush();
    await expect(decide(created, true)).rejects.toMatchObject({ code: 'APPROVAL_STALE' });
    expect(setNamed(created.id)).toMatchObject({ status: 'pendingApproval' });
    await expect(decide({ ...created, id: 'nope' }, true)).rejects.toMatchObject({ code: 'APPROVAL_NOT_PENDING' });
  });

  it('check actions against reads, references and the calendar they may touch', async () => {
    const handle = (dataOf(await c.call('zarp_get_task', { id: 't1' })).readHandle as string) ?? '';
    const create = (actions: unknown[], key: string, extra: Record<string, unknown> = {}) =>
      c.call('zarp_create_change_set', { summary: 's', idempotencyKey: key, actions, ...extra });
    const cases: [unknown[], string][] = [
      [[], 'ACTION_LIMIT'],
      [Array.from({ length: 21 }, () => ({ type: 'task.create', fields: { title: 'x' } })), 'ACTION_LIMIT'],
      [
        [
          { type: 'project.create', clientRef: 'p', fields: { name: 'P' } },
          { type: 'task.create', clientRef: 'p', fields: { title: 'T' } },
        ],
        'DUPLICATE_REFERENCE',
      ],
      [[{ type: 'task.create', fields: { title: 'T', projectId: '$nope' } }], 'UNRESOLVED_REFERENCE'],
      [
        [
          { type: 'task.update', id: 't1', readHandle: handle, fields: { title: 'A' } },
          { type: 'task.update', id: 't1', readHandle: handle, fields: { title: 'B' } },
        ],
        'DUPLICATE_TARGET',
      ],
      [[{ type: 'task.update', id: 't1', fields: { title: 'A' } }], 'READ_REQUIRED'],
      [[{ type: 'task.create' }], 'INVALID_ACTION'],
      [[{ type: 'task.create', fields: { title: 'x', color: 'red' } }], 'INVALID_ARGUMENT'],
      [[{ type: 'task.explode' }], 'INVALID_ACTION'],
      [[{ type: 'event.create', fields: { title: '', date: '2026-12-17', startMin: 1, endMin: 2 } }], 'TITLE_EMPTY'],
      [[{ type: 'event.update', id: 'weekly', readHandle: 'x', fields: {} }], 'READ_REQUIRED'],
    ];
    for (const [actions, code] of cases) expect(codeOf(await create(actions, `case-${code}`)), code).toBe(code);

    const made = dataOf(
      await create(
        [
          { type: 'project.create', clientRef: 'p', fields: { name: 'Launch' } },
          { type: 'task.create', clientRef: 't', fields: { title: 'Ship', projectId: '$p' } },
        ],
        'refs',
      ),
    );
    const refs = made.references as Record<string, string>;
    const madeTask = (made.changes as { kind: string; after: Task }[]).find((ch) => ch.kind === 'tasks')!.after;
    expect(madeTask).toMatchObject({ id: refs.t, projectId: refs.p, title: 'Ship' });

    expect(
      codeOf(
        await create([{ type: 'event.create', fields: {} }], 'zone', {
          timeZone: ZONE === 'Asia/Tokyo' ? 'Europe/Berlin' : 'Asia/Tokyo',
        }),
      ),
    ).toBe('TIME_ZONE_CHANGED');

    // The user edits the task after the agent read it.
    h.workspace.store.setState((state) => ({
      tasks: state.tasks.map((t) => (t.id === 't1' ? { ...t, title: 'Edited' } : t)),
    }));
    await h.workspace.persistence.flush();
    expect(
      codeOf(await create([{ type: 'task.update', id: 't1', readHandle: handle, fields: { hours: 2 } }], 'stale')),
    ).toBe('READ_STALE');

    // A repeating timebox needs the calendar adapter.
    const events = dataOf(await c.call('zarp_list_events', { startDate: '2026-12-14', endDate: '2026-12-14' }));
    const weekly = (events.items as { readHandle: string }[])[0].readHandle;
    expect(
      codeOf(await create([{ type: 'event.update', id: 'weekly', readHandle: weekly, fields: { title: 'x' } }], 'rep')),
    ).toBe('DEVICE_CALENDAR_ADAPTER_REQUIRED');

    // A partial read of a long note may append, not replace.
    const page = dataOf(await c.call('zarp_read_note', { id: 'n1' }));
    const replace = { type: 'note.replace', id: 'n1', readHandle: page.readHandle, fields: { body: 'new' } };
    expect(codeOf(await create([replace], 'replace'))).toBe('READ_REQUIRED');
    const append = { type: 'note.append', id: 'n1', readHandle: page.readHandle, fields: { append: 'more' } };
    expect(dataOf(await create([append], 'append')).changes).toHaveLength(1);

    // A to-do line of a daily page is changed through its task.
    const line = dataOf(await c.call('zarp_read_note', { id: 'daily:2026-12-16', blockId: 'todo' }));
    const update = { type: 'daily.update_block', id: line.targetId, readHandle: line.readHandle, text: 'x' };
    expect(codeOf(await create([update], 'todo'))).toBe('TASK_SOURCE_REQUIRES_TASK_UPDATE');
  });

  it('propose the undo of an applied operation and apply it after approval', async () => {
    const created = await approvedSet('u1');
    const operation = dataOf(await c.call('zarp_apply_change_set', { changeSetId: created.id, idempotencyKey: 'ua' }));
    const undo = dataOf(await c.call('zarp_undo_operation', { operationId: operation.id, idempotencyKey: 'un' }));
    expect(undo).toMatchObject({
      status: 'pendingApproval',
      summary: 'Undo: Add a block',
      undoOperationId: operation.id,
    });
    expect(undo).not.toHaveProperty('timeZone');
    expect(codeOf(await c.call('zarp_undo_operation', { operationId: operation.id, idempotencyKey: 'un2' }))).toBe(
      'UNDO_UNAVAILABLE',
    );
    await decide(undo, true);
    dataOf(await c.call('zarp_apply_change_set', { changeSetId: undo.id, idempotencyKey: 'ub' }));
    expect(h.workspace.store.getState().blocks.map((b) => b.id)).toEqual(['weekly']);
    expect(dataOf(await c.call('zarp_get_operation', { operationId: operation.id }))).toMatchObject({
      status: 'undone',
    });
  });
});
