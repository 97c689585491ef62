// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { canonicalJson, digestOf, sha256Text } from '../workspace/canonicalJson';
import type { WorkspaceDocument } from '../workspace/document';
import type { ToolContext } from './context';
import { ExternalAgentError, failureCodeOf } from './errors';
import { addCursor, addHandle } from './ledger';
import { emptyExternalAgentState, type ChangeSet, type ExternalAgentGrant } from './records';
import { grantDeps } from './gateway';
import { revokeLocalAgentConnection } from './grants';
import { LEDGER_TTL_MS } from './records';
import { START_MS, codeOf, dataOf, startHarness, type Harness } from './testing/harness';

describe('canonical JSON and digests', () => {
  it('writes members in ordinal key order, absent list elements as null, and nothing else', () => {
    expect(canonicalJson({ b: 1, a: [null, 2] })).toBe('{"a":[null,2],"b":1}');
    const cases: [unknown, string][] = [
      [{ z: { y: 1, x: [undefined, 'é'] }, a: undefined }, '{"z":{"x":[null,"é"],"y":1}}'],
      // UTF-16 code units: "Z" (0x5a) before "a" (0x61) before "é" (0xe9) before "😀" (0xd83d ...).
      [{ '😀': 1, é: 2, a: 3, Z: 4 }, '{"Z":4,"a":3,"é":2,"😀":1}'],
      [[NaN, () => 1, 'x'], '[null,null,"x"]'],
      [new Date(0), '"1970-01-01T00:00:00.000Z"'],
    ];
    for (const [value, text] of cases) expect(canonicalJson(value)).toBe(text);
  });

  it('digests the canonical text as lower-case SHA-256', async () => {
    expect(await sha256Text('abc')).toBe('ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad');
    expect(await digestOf({ b: 1, a: [null, 2] })).toBe(await digestOf({ a: [null, 2], b: 1 }));
  });
});

function context(now: number): ToolContext {
  const grant = { id: 'c1', revision: 1 } as ExternalAgentGrant;
  let next = 0;
  return {
    grant,
    state: emptyExternalAgentState(),
    epoch: 'e',
    workspace: { blocks: [], tasks: [], projects: [], notes: [], dailyNotes: {} },
    source: 'device',
    now,
    services: {
      localPlan: () => Promise.resolve(null),
      pluginSnapshot: () => undefined,
      timeZone: () => 'UTC',
      now: () => now,
      newId: () => `new-${(next += 1)}`,
    },
  };
}

describe('failure codes', () => {
  it('pass on upper-case codes and hide everything else as OPERATION_FAILED', () => {
    const cases: [unknown, string][] = [
      [new ExternalAgentError('READ_STALE', 'some words'), 'READ_STALE'],
      [Object.assign(new Error('x'), { code: 'TITLE_EMPTY' }), 'TITLE_EMPTY'],
      [Object.assign(new Error('x'), { code: 'not_upper' }), 'OPERATION_FAILED'],
      [Object.assign(new Error('x'), { code: `A${'B'.repeat(96)}` }), 'OPERATION_FAILED'],
      [new TypeError('boom'), 'OPERATION_FAILED'],
      ['TEXT_THROWN', 'OPERATION_FAILED'],
    ];
    for (const [error, code] of cases) expect(failureCodeOf(error)).toBe(code);
  });
});

describe('ledger caps', () => {
  it('keep the newest 500 handles and 200 cursors, dropping expired ones first', () => {
    const ctx = context(1000);
    const handle = (i: number, expiresAt: number) => ({
      id: `h${i}`,
      kind: 'tasks',
      targetId: 't',
      connectionId: 'c1',
      grantRevision: 1,
      epoch: 'e',
      expiresAt,
      digest: 'd',
      complete: true,
    });
    ctx.state.ledger.handles = Array.from({ length: 503 }, (_, i) => handle(i, i < 3 ? 1000 : 5000));
    const made = addHandle(ctx, { kind: 'tasks', targetId: 't', digest: 'd', complete: true });
    const ids = ctx.state.ledger.handles.map((h) => h.id);
    expect(ids).toHaveLength(500);
    expect(ids[0]).toBe('h4'); // three expired went, then the oldest live one
    expect(ids[499]).toBe(made.id);
    expect(made).toMatchObject({ expiresAt: 601_000, connectionId: 'c1', grantRevision: 1, epoch: 'e' });

    ctx.state.ledger.cursors = Array.from({ length: 250 }, (_, i) => ({
      id: `k${i}`,
      connectionId: 'c1',
      tool: 't',
      offset: 0,
      digest: 'd',
      expiresAt: 5000,
    }));
    const cursor = addCursor(ctx, 'zarp_search_tasks', 20, 'd');
    const cursors = ctx.state.ledger.cursors.map((c) => c.id);
    expect(cursors).toHaveLength(200);
    expect(cursors[0]).toBe('k51');
    expect(cursors[199]).toBe(cursor);
  });
});

let h: Harness | undefined;
afterEach(() => {
  h?.stop();
  h?.shell.uninstall();
  h = undefined;
});

const SCOPES = ['tasks.read', 'tasks.propose', 'operations.read'];
const taskCreate = (key: string) => ({
  summary: 's',
  idempotencyKey: key,
  actions: [{ type: 'task.create', fields: { title: 'T' } }],
});

async function withLedger(change: (ledger: Record<string, unknown[]>) => void) {
  const { store, persistence } = h!.workspace;
  const stored = structuredClone(store.getState().externalAgent) as unknown as { ledger: Record<string, unknown[]> };
  change(stored.ledger);
  store.setState({ externalAgent: stored as unknown as WorkspaceDocument['externalAgent'] });
  await persistence.flush();
}

describe('connection and history limits', () => {
  it('refuses the 101st connection, also when some of the first hundred are revoked', async () => {
    h = await startHarness();
    const first = await h.connect({ scopes: SCOPES, resources: { tasks: '*' } });
    const { store, persistence } = h.workspace;
    const state = structuredClone(store.getState().externalAgent) as unknown as { grants: Record<string, unknown>[] };
    for (let i = 1; i < 100; i += 1) state.grants.push({ ...state.grants[0], id: `g${i}`, revoked: i % 2 === 0 });
    store.setState({ externalAgent: state as unknown as WorkspaceDocument['externalAgent'] });
    await persistence.flush();
    await expect(h.connect({ scopes: SCOPES })).rejects.toMatchObject({ code: 'CONNECTION_LIMIT' });
    expect(store.getState().externalAgent.grants).toHaveLength(100);
    expect(codeOf(await first.call('zarp_search_tasks'))).toBe('OK');
  });

  it('gives HISTORY_LIMIT at 1000 change sets, at 10000 idempotency entries and beyond 8 MiB', async () => {
    h = await startHarness();
    const c = await h.connect({ scopes: SCOPES, resources: { tasks: '*' } });
    const liveSet = { id: 'live', connectionId: c.id, status: 'applied', expiresAt: START_MS + 1, changes: [] };
    await withLedger((ledger) => {
      ledger.changeSets = Array.from({ length: 1000 }, (_, i) => ({ ...liveSet, id: `s${i}` }));
    });
    expect(codeOf(await c.call('zarp_create_change_set', taskCreate('a')))).toBe('HISTORY_LIMIT');
    await withLedger((ledger) => {
      ledger.changeSets = ledger.changeSets.slice(1);
    });
    expect(dataOf(await c.call('zarp_create_change_set', taskCreate('a')))).toMatchObject({ status: 'draft' });

    await withLedger((ledger) => {
      ledger.idempotency = Array.from({ length: 10_000 }, (_, i) => ({
        connectionId: 'other',
        tool: 'x',
        key: `${i}`,
      }));
    });
    expect(codeOf(await c.call('zarp_create_change_set', taskCreate('b')))).toBe('HISTORY_LIMIT');

    await withLedger((ledger) => {
      ledger.idempotency = [];
      ledger.operations = [{ id: 'big', connectionId: 'other', summary: 'x'.repeat(8_388_608) }];
    });
    const before = h.workspace.store.getState().externalAgent;
    expect(
      await c.send(
        {
          jsonrpc: '2.0',
          id: 4,
          method: 'tools/call',
          params: { name: 'zarp_search_tasks', arguments: { source: 'device', deviceId: 'device-1' } },
        },
        { legacy: true },
      ),
    ).toEqual({
      jsonrpc: '2.0',
      id: 4,
      error: { code: -32000, message: 'Workspace busy or connection unavailable' },
    });
    expect(h.workspace.store.getState().externalAgent).toBe(before);
  });
});

/** The change sets in the last document the persistence engine wrote. */
function storedChangeSets(): ChangeSet[] {
  for (const write of [...h!.repository.writes].reverse()) {
    const value = write.op === 'save' ? write.request.document.externalAgent : write.request.patch.externalAgent;
    if (value !== undefined) return (value as unknown as { ledger: { changeSets: ChangeSet[] } }).ledger.changeSets;
  }
  return [];
}

describe('change sets in the ledger', () => {
  it('count against a limit per connection: one that holds 999 leaves the others room', async () => {
    h = await startHarness();
    const busy = await h.connect({ scopes: SCOPES, resources: { tasks: '*' } });
    const first = dataOf(await busy.call('zarp_create_change_set', taskCreate('first')));
    const [made] = storedChangeSets();
    await withLedger((ledger) => {
      ledger.changeSets = Array.from({ length: 999 }, (_, i) => ({ ...made, id: `copy-${i}` }));
    });
    expect(dataOf(await busy.call('zarp_create_change_set', taskCreate('1000th')))).toMatchObject({ status: 'draft' });
    expect(codeOf(await busy.call('zarp_create_change_set', taskCreate('1001st')))).toBe('HISTORY_LIMIT');

    const other = await h.connect({ scopes: SCOPES, resources: { tasks: '*' } });
    expect(dataOf(await other.call('zarp_create_change_set', taskCreate('a')))).toMatchObject({ status: 'draft' });
    const late = await h.connect({ scopes: SCOPES, resources: { tasks: '*' } });
    expect(dataOf(await late.call('zarp_create_change_set', taskCreate('b')))).toMatchObject({ status: 'draft' });
    expect(first).toMatchObject({ status: 'draft' });
  });

  it('leave the stored document once their time is over, and with their connection when it is revoked', async () => {
    h = await startHarness();
    const a = await h.connect({ scopes: SCOPES, resources: { tasks: '*' } });
    const b = await h.connect({ scopes: SCOPES, resources: { tasks: '*' } });
    for (const key of ['1', '2', '3']) dataOf(await a.call('zarp_create_change_set', taskCreate(key)));
    const cancelled = dataOf(await a.call('zarp_create_change_set', taskCreate('4')));
    await a.call('zarp_cancel_change_set', { changeSetId: cancelled.id });
    expect(storedChangeSets()).toHaveLength(4);

    h.clock.now += LEDGER_TTL_MS;
    const fresh = dataOf(await b.call('zarp_create_change_set', taskCreate('5')));
    expect(storedChangeSets().map((set) => set.id)).toEqual([fresh.id]);

    h.clock.now += 1000;
    dataOf(await a.call('zarp_create_change_set', taskCreate('6')));
    await revokeLocalAgentConnection(grantDeps(h.workspace), b.id);
    await h.workspace.persistence.flush();
    expect(storedChangeSets().map((set) => set.connectionId)).toEqual([a.id]);
  });
});
