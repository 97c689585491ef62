// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Block, Project, Task } from '../workspace/records';
import { EXTERNAL_TOOLS } from './catalog';
import { revokeLocalAgentConnection, grantDeps } from './index';
import { OPEN_ITEM_EVENT } from './requests';
import { META, ZONE, codeOf, dataOf, startHarness, type Connection, type Harness } from './testing/harness';

const ALL_SCOPES = [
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
  'focus.read',
  'operations.read',
  'operations.undo',
  'ui.open',
];
const EVERYTHING = { calendar: '*', tasks: '*', projects: '*', notes: '*' } as const;

const block = (id: string, fields: Partial<Block> = {}): Block => ({
  id,
  title: `Block ${id}`,
  date: '2026-12-16',
  startMin: 540,
  endMin: 600,
  category: 'focus',
  status: 'confirmed',
  ...fields,
});
const task = (id: string, fields: Partial<Task> = {}): Task => ({
  id,
  projectId: '',
  title: `Task ${id}`,
  hours: 1,
  status: 'unscheduled',
  ...fields,
});
const project = (id: string, fields: Partial<Project> = {}): Project => ({
  id,
  name: `Project ${id}`,
  color: '#3A6FD8',
  weeklyGoalHours: 0,
  ...fields,
});

const DOCUMENT = {
  blocks: [
    block('b1'),
    block('daily-run', { date: '2026-12-14', startMin: 420, endMin: 450, repeat: 'day' }),
    block('google', { calendarProvider: 'google', calendarId: 'primary', remoteEventId: 'e1' }),
  ],
  tasks: [task('t1', { title: 'Write report', projectId: 'p1' }), task('t2', { title: 'Buy milk', projectId: 'p2' })],
  projects: [project('p1'), project('p2')],
  notes: [
    { id: 'n1', title: 'Ideas', body: 'first idea' },
    { id: 'n2', title: 'Long', body: 'x'.repeat(25_000) },
  ],
  dailyNotes: {
    '2026-12-16': Array.from({ length: 60 }, (_, i) => ({ id: `l${i}`, text: `line ${i}`, indent: 0 })),
  },
};

let h: Harness;
beforeEach(async () => {
  h = await startHarness(DOCUMENT);
});
afterEach(() => {
  h.stop();
  h.shell.uninstall();
});

async function fullAccess(): Promise<Connection> {
  return h.connect({ scopes: ALL_SCOPES, resources: { ...EVERYTHING } });
}

describe('the protocol', () => {
  it('answers the handshake, refuses what the rules refuse and stays silent on notifications', async () => {
    const c = await fullAccess();
    const init = (version: string) => ({
      jsonrpc: '2.0',
      id: 1,
      method: 'initialize',
      params: { protocolVersion: version, clientInfo: { name: 'c', version: '1' }, capabilities: {} },
    });
    expect(await c.send(init('2025-11-25'))).toEqual({
      jsonrpc: '2.0',
      id: 1,
      result: {
        protocolVersion: '2025-11-25',
        serverInfo: { name: 'zarp-calendar-external', version: '1.0.0' },
        capabilities: { tools: {} },
        instructions: 'Choose source explicitly. Changes require independent human approval in Zarp Calendar.',
      },
    });
    const cases: [unknown, boolean, unknown][] = [
      [
        init('2026-07-28'),
        false,
        {
          code: -32022,
          message: 'Unsupported protocol version',
          data: { supported: ['2026-07-28', '2025-11-25', '2025-06-18'], requested: '2026-07-28' },
        },
      ],
      [init('2025-06-18'), true, { code: -32600, message: 'Already initialized' }],
      [
        { jsonrpc: '2.0', id: 2, method: 'tools/list' },
        false,
        { code: -32000, message: 'Initialize first, or use 2026-07-28 request metadata' },
      ],
      [
        { jsonrpc: '2.0', id: 3, method: 'tools/list', params: { cursor: 'x' } },
        true,
        { code: -32602, message: 'Invalid cursor' },
      ],
      [{ jsonrpc: '1.0', id: 4, method: 'ping' }, true, { code: -32600, message: 'Invalid request' }],
      [{ jsonrpc: '2.0', id: 5, method: 'server/discover' }, true, { code: -32601, message: 'Method not found' }],
      [
        { jsonrpc: '2.0', id: 6, method: 'tools/call', params: { name: 'rm_rf' } },
        true,
        { code: -32602, message: 'Unknown tool' },
      ],
      [
        {
          jsonrpc: '2.0',
          id: 7,
          method: 'ping',
          params: { _meta: { 'io.modelcontextprotocol/protocolVersion': '2026-07-28' } },
        },
        false,
        { code: -32602, message: 'Missing clientCapabilities metadata' },
      ],
    ];
    for (const [rpc, legacy, error] of cases) {
      expect(await c.send(rpc, { legacy }), JSON.stringify(rpc)).toMatchObject({ error });
    }
    expect(await c.send({ jsonrpc: '2.0', method: 'notifications/initialized' })).toBeNull();
    expect(await c.send({ jsonrpc: '2.0', method: 'tools/call', params: { name: 'zarp_get_context' } })).toBeNull();
  });

  it('answers messages that arrive together one after the other', async () => {
    const c = await fullAccess();
    const ping = (id: number) => c.send({ jsonrpc: '2.0', id, method: 'ping', params: { _meta: META } });
    const answers = await Promise.all([
      c.send({ jsonrpc: '2.0', method: 'notifications/initialized' }),
      ping(1),
      c.call('zarp_get_context'),
      ping(2),
    ]);
    expect(answers[0]).toBeNull();
    expect(answers[1]).toMatchObject({ id: 1, result: { resultType: 'complete' } });
    expect(codeOf(answers[2])).toBe('OK');
    expect(answers[3]).toMatchObject({ id: 2, result: { resultType: 'complete' } });
  });

  it('lists the twenty tools in metadata mode without a handshake', async () => {
    const c = await fullAccess();
    const answer = (await c.send({ jsonrpc: '2.0', id: 'a', method: 'tools/list', params: { _meta: META } })) as {
      result: { resultType: string; tools: { name: string }[]; _meta: unknown };
    };
    expect(answer.result.resultType).toBe('complete');
    expect(answer.result.tools.map((tool) => tool.name)).toEqual(EXTERNAL_TOOLS.map((tool) => tool.name));
    expect(answer.result.tools).toHaveLength(20);
    expect(answer.result._meta).toEqual({
      'io.modelcontextprotocol/serverInfo': { name: 'zarp-calendar-external', version: '1.0.0' },
    });
  });
});

describe('grant refusals', () => {
  it('answers -32000 for a revoked grant, a wrong token hash or another device, and stores nothing', async () => {
    const c = await fullAccess();
    const ping = { jsonrpc: '2.0', id: 9, method: 'ping', params: { _meta: META } };
    expect(await c.send(ping)).toMatchObject({ result: { resultType: 'complete' } });
    const unavailable = {
      jsonrpc: '2.0',
      id: 9,
      error: { code: -32000, message: 'Workspace busy or connection unavailable' },
    };
    expect(await c.send(ping, { hash: '0'.repeat(64) })).toEqual(unavailable);
    expect(await c.send(ping, { deviceId: 'device-2' })).toEqual(unavailable);
    await revokeLocalAgentConnection(grantDeps(h.workspace), c.id);
    expect(await c.send(ping)).toEqual(unavailable);
  });

  it('refuses calls by scope, resource, source and arguments with their codes', async () => {
    const narrow = await h.connect({ scopes: ['tasks.read'], resources: { tasks: ['t1'], calendar: ['other'] } });
    const cases: [string, Record<string, unknown>, string][] = [
      ['zarp_get_task', { id: 't1' }, 'OK'],
      ['zarp_get_task', { id: 't2' }, 'RESOURCE_FORBIDDEN'],
      ['zarp_get_task', { id: 't1', extra: 1 }, 'INVALID_ARGUMENT'],
      ['zarp_get_task', { id: '   ' }, 'INVALID_ARGUMENT'],
      ['zarp_get_task', { id: 't1', source: 'synced' }, 'SOURCE_FORBIDDEN'],
      ['zarp_get_task', { id: 't1', source: 'cloud' }, 'SOURCE_REQUIRED'],
      ['zarp_get_task', { id: 't1', deviceId: 'device-2' }, 'SOURCE_FORBIDDEN'],
      ['zarp_list_projects', {}, 'FORBIDDEN'],
      ['zarp_list_calendars', {}, 'FORBIDDEN'],
      ['zarp_get_focus', {}, 'FORBIDDEN'],
      ['zarp_search_tasks', { limit: 0 }, 'INVALID_ARGUMENT'],
      ['zarp_search_tasks', { limit: 51 }, 'INVALID_ARGUMENT'],
    ];
    for (const [name, args, code] of cases)
      expect(codeOf(await narrow.call(name, args)), `${name} ${JSON.stringify(args)}`).toBe(code);
    // Only zarp_get_context may leave the device out.
    const context = await narrow.send({
      jsonrpc: '2.0',
      id: 1,
      method: 'tools/call',
      params: { name: 'zarp_get_context', arguments: { source: 'device' }, _meta: META },
    });
    expect(context).toMatchObject({ result: { structuredContent: { data: { scopes: ['tasks.read'] } } } });
  });
});

describe('the read tools', () => {
  it('give context, calendars, events with handles, free time and plans', async () => {
    const c = await fullAccess();
    const context = await c.call('zarp_get_context');
    expect(context.structuredContent).toMatchObject({
      source: 'device',
      workspaceId: 'local',
      deviceId: 'device-1',
      data: { timeZone: ZONE, coverage: { externalCalendars: 'device-adapter-required' } },
    });
    expect(context.structuredContent.workspaceRevision).toMatch(/^[0-9a-f]{64}$/u);
    expect(JSON.parse(context.content[0].text)).toEqual(context.structuredContent);

    expect(dataOf(await c.call('zarp_list_calendars')).items).toEqual([
      { id: 'local', title: 'Zarp Calendar', source: 'device', writable: true },
    ]);

    const events = dataOf(await c.call('zarp_list_events', { startDate: '2026-12-15', endDate: '2026-12-16' }));
    const items = events.items as Record<string, unknown>[];
    // The repeating timebox on both days, the plain one once; the provider event never.
    expect(items.map((item) => item.id)).toEqual(['daily-run:repeat:2026-12-15', 'daily-run:repeat:2026-12-16', 'b1']);
    expect(items[0]).toMatchObject({ seriesId: 'daily-run', startMin: 420, allDay: false });
    expect(items.every((item) => typeof item.readHandle === 'string')).toBe(true);

    const ranges: [string, string, string][] = [
      ['2024-01-01', '2024-01-31', 'OK'],
      ['2024-01-01', '2024-02-01', 'DATE_RANGE_LIMIT'],
      ['2024-01-02', '2024-01-01', 'DATE_RANGE_LIMIT'],
      ['2024-04-31', '2024-05-01', 'INVALID_ARGUMENT'],
    ];
    for (const [startDate, endDate, code] of ranges)
      expect(codeOf(await c.call('zarp_list_events', { startDate, endDate }))).toBe(code);

    const range = { startDate: '2026-12-16', endDate: '2026-12-16' };
    expect(codeOf(await c.call('zarp_find_free_time', range))).toBe('COVERAGE_INCOMPLETE');
    const free = dataOf(await c.call('zarp_find_free_time', { ...range, localTimeboxesOnly: true }));
    expect(free.items).toEqual([
      { date: '2026-12-16', startMin: 0, endMin: 420 },
      { date: '2026-12-16', startMin: 450, endMin: 540 },
      { date: '2026-12-16', startMin: 600, endMin: 1440 },
    ]);

    const plan = dataOf(
      await c.call('zarp_plan_schedule', { message: 'Plan my day', today: '2026-12-16', localTimeboxesOnly: true }),
    );
    expect(plan).toEqual({
      plan: { suggestions: [{ title: 'Plan' }] },
      coverage: { localTimeboxesOnly: true, externalCalendars: 'unknown' },
      writes: false,
    });
    expect(h.plans[0]).toMatchObject({ schemaVersion: 1, message: 'Plan my day', today: '2026-12-16' });
    expect((h.plans[0].blocks as Block[]).map((b) => b.id)).toEqual(['b1', 'daily-run']);
  });

  it('stores nothing when a read left the ledger as it was, and the ledger when it did not', async () => {
    const c = await fullAccess();
    const writes = h.repository.writes.length;
    await c.call('zarp_get_context');
    await c.call('zarp_list_calendars');
    expect(h.repository.writes).toHaveLength(writes);

    // A read handle is a ledger record: it is stored.
    const read = dataOf(await c.call('zarp_get_task', { id: 't1' }));
    expect(h.repository.writes.length).toBeGreaterThan(writes);
    const handles = (h.workspace.store.getState().externalAgent as { ledger: { handles: { id: string }[] } }).ledger
      .handles;
    expect(handles.map((handle) => handle.id)).toContain(read.readHandle);
  });

  it('hides every timebox when the calendar resources leave out "local"', async () => {
    const c = await h.connect({ scopes: ['calendar.read'], resources: { calendar: ['work'] } });
    expect(dataOf(await c.call('zarp_list_calendars')).items).toEqual([]);
    expect(dataOf(await c.call('zarp_list_events', { startDate: '2026-12-16', endDate: '2026-12-16' })).items).toEqual(
      [],
    );
  });

  it('search, read and list tasks, projects and notes', async () => {
    const c = await h.connect({ scopes: ALL_SCOPES, resources: { ...EVERYTHING, projects: ['p1'] } });
    expect(dataOf(await c.call('zarp_search_tasks', { query: 'REPORT' })).items).toEqual([
      { id: 't1', title: 'Write report', status: 'unscheduled' },
    ]);
    const t1 = dataOf(await c.call('zarp_get_task', { id: 't1' }));
    expect(t1).toMatchObject({ id: 't1', projectId: 'p1', hours: 1 });
    // The project of t2 is not allowed, so it is not named.
    expect(dataOf(await c.call('zarp_get_task', { id: 't2' }))).not.toHaveProperty('projectId');
    expect(codeOf(await c.call('zarp_get_task', { id: 'nope' }))).toBe('NOT_FOUND');
    const projects = dataOf(await c.call('zarp_list_projects')).items as Record<string, unknown>[];
    expect(projects.map((p) => p.id)).toEqual(['p1']);
    expect(projects[0].readHandle).toEqual(expect.any(String));
    expect(dataOf(await c.call('zarp_search_notes', { query: 'idea' })).items).toEqual([
      { id: 'n1', title: 'Ideas', excerpt: 'first idea' },
    ]);
  });

  it('pages a long note in three reads and marks only the last handle complete', async () => {
    const c = await fullAccess();
    const first = dataOf(await c.call('zarp_read_note', { id: 'n2' }));
    expect(first).toMatchObject({ totalCharacters: 25_000, nextCursor: first.readHandle });
    expect((first.body as string).length).toBe(10_000);
    const second = dataOf(await c.call('zarp_read_note', { id: 'n2', cursor: first.nextCursor }));
    const third = dataOf(await c.call('zarp_read_note', { id: 'n2', cursor: second.nextCursor }));
    expect((third.body as string).length).toBe(5_000);
    expect(third).not.toHaveProperty('nextCursor');
    const handle = h.workspace.store
      .getState()
      .externalAgent.ledger.handles.find((entry) => (entry as { id: string }).id === third.readHandle);
    expect(handle).toMatchObject({ complete: true });
    expect(codeOf(await c.call('zarp_read_note', { id: 'n2', cursor: third.readHandle }))).toBe('CURSOR_STALE');

    // The note changes between two pages: the next page is refused.
    const again = dataOf(await c.call('zarp_read_note', { id: 'n2' }));
    h.workspace.store.setState((state) => ({
      notes: state.notes.map((note) =>
        note === state.notes[1] ? { id: 'n2', title: 'Long', body: 'y'.repeat(25_000) } : note,
      ),
    }));
    await h.workspace.persistence.flush();
    expect(codeOf(await c.call('zarp_read_note', { id: 'n2', cursor: again.nextCursor }))).toBe('CURSOR_STALE');
  });

  it('reads a daily page and one of its lines', async () => {
    const c = await fullAccess();
    const page = dataOf(await c.call('zarp_read_note', { id: 'daily:2026-12-16' }));
    expect(page).toMatchObject({ title: '2026-12-16', blockListTruncated: true });
    expect(page.blocks).toHaveLength(50);
    expect(page).not.toHaveProperty('readHandle');
    const line = dataOf(await c.call('zarp_read_note', { id: 'daily:2026-12-16', blockId: 'l3' }));
    expect(line).toMatchObject({ body: 'line 3', blockId: 'l3', targetId: '["2026-12-16","l3"]' });
    expect(line.readHandle).toEqual(expect.any(String));
    expect(codeOf(await c.call('zarp_read_note', { id: 'daily:2026-12-16', blockId: 'zz' }))).toBe('NOT_FOUND');
    const otherDay = await h.connect({ scopes: ['notes.read'], resources: { notes: ['daily:2026-12-15'] } });
    expect(codeOf(await otherDay.call('zarp_read_note', { id: 'daily:2026-12-16', blockId: 'l3' }))).toBe(
      'RESOURCE_FORBIDDEN',
    );
  });

  it('gives focus only on the device and with the plugin context', async () => {
    const c = await fullAccess();
    expect(codeOf(await c.call('zarp_get_focus'))).toBe('FOCUS_NOT_AUTHORIZED');
    const records = Array.from({ length: 60 }, (_, i) => ({ id: `r${i}` }));
    h.focus.snapshot = { 'zarp.pomodoro': { timer: null, records } };
    const focus = dataOf(await c.call('zarp_get_focus'));
    expect(focus.timer).toBeNull();
    expect((focus.records as { id: string }[]).map((r) => r.id)).toEqual(records.slice(10).map((r) => r.id));
  });

  it('opens an allowed local item and raises the open event', async () => {
    const c = await fullAccess();
    const opened: unknown[] = [];
    const onOpen = (event: Event) => opened.push((event as CustomEvent).detail);
    window.addEventListener(OPEN_ITEM_EVENT, onOpen);
    try {
      expect(dataOf(await c.call('zarp_open_item', { kind: 'tasks', id: 't1' }))).toEqual({ opened: true });
      expect(codeOf(await c.call('zarp_open_item', { kind: 'blocks', id: 'google' }))).toBe(
        'DEVICE_CALENDAR_ADAPTER_REQUIRED',
      );
      expect(codeOf(await c.call('zarp_open_item', { kind: 'tasks', id: 'ghost' }))).toBe('RESOURCE_FORBIDDEN');
    } finally {
      window.removeEventListener(OPEN_ITEM_EVENT, onOpen);
    }
    expect(opened).toEqual([{ kind: 'tasks', id: 't1' }]);
  });

  it('pages listings with cursors that go stale when the list changes', async () => {
    const many = Array.from({ length: 45 }, (_, i) => task(`x${i}`, { title: `Item ${i}` }));
    h.workspace.store.setState({ tasks: many });
    const c = await fullAccess();
    const first = dataOf(await c.call('zarp_search_tasks', { query: 'item' }));
    expect(first.items).toHaveLength(20);
    const second = dataOf(await c.call('zarp_search_tasks', { query: 'item', cursor: first.nextCursor }));
    expect((second.items as { id: string }[])[0].id).toBe('x20');
    h.workspace.store.setState({ tasks: many.slice(1) });
    await h.workspace.persistence.flush();
    expect(codeOf(await c.call('zarp_search_tasks', { query: 'item', cursor: second.nextCursor }))).toBe(
      'CURSOR_STALE',
    );
    expect(codeOf(await c.call('zarp_list_operations', { cursor: second.nextCursor }))).toBe('CURSOR_STALE');
  });
});
