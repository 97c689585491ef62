import { describe, expect, it } from 'vitest';
import { proposalOperation } from '../agent/proposalOperation';
import { googleEvent } from '../calendar/blocks/testing';
import { createCalendarClient } from '../calendar/client';
import { createCalendarController } from '../calendar/controller';
import { projectEvents } from '../calendar/projection';
import { emptyConnection, type ExternalEvent, type RemoteEvent } from '../calendar/types';
import type { Block } from '../workspace/records';
import { defaultWorkspaceState } from '../workspace/state';
import { createWorkspaceStore, type WorkspaceStore } from '../workspace/store';
import { eventWritable, readTurnCalendars } from './calendarEvents';
import { calendarWriterOf } from './calendarWriter';
import { undoProposal } from './proposalUndo';
import { confirmProposal, ProposalCheckError, stageProposal, type AgentProposal, type TurnTargets } from './proposals';
import { confirmWithCalendar } from './proposalWrites';

const TODAY = '2026-05-05';
const plan = (over: Partial<AgentProposal>): AgentProposal => ({
  summary: 'plan',
  blocks: [],
  updates: [],
  deletes: [],
  recurringDeletes: [],
  workspace: {},
  ...over,
});
const calendar = (id: string, writable = true) => ({
  id,
  title: id,
  color: null,
  source: null,
  timeZone: null,
  primary: true,
  writable,
});
const google = (over: Partial<ReturnType<typeof emptyConnection>> = {}) => ({
  ...emptyConnection(),
  enabled: true,
  account: 'me@example.com',
  canWrite: true,
  selectedIds: ['work'],
  calendars: [calendar('work'), calendar('shared', false)],
  ...over,
});

interface Sent {
  command: string;
  args: Record<string, unknown>;
  /** The proposal's and its operation's state when the command went out. */
  proposal?: string;
  operation?: unknown;
}

/**
 * A workspace with a Google connection, the real calendar controller over a
 * command client that records each command with the proposal's state at that
 * moment, and the turn's read of two events.
 */
function rig(answers: Partial<Record<string, (args: Record<string, unknown>) => unknown>> = {}) {
  const store = createWorkspaceStore({ ...defaultWorkspaceState(), owner: 'ws-1', connections: { google: google() } });
  const sent: Sent[] = [];
  let watched = '';
  const remote = new Map<string, RemoteEvent>([
    ['e1', googleEvent()],
    [
      'e2',
      googleEvent({
        id: 'google:work:e2',
        eventId: 'e2',
        title: 'Retro',
        start: '2026-05-05T15:00:00Z',
        end: '2026-05-05T16:00:00Z',
      }),
    ],
  ]);
  const client = createCalendarClient(async <T>(command: string, args: Record<string, unknown> = {}) => {
    const proposal = store.getState().proposals[watched];
    sent.push({
      command,
      args,
      proposal: proposal?.status,
      operation: proposalOperation(store, watched) && { ...proposalOperation(store, watched) },
    });
    const answer = answers[command];
    if (answer) return answer(args) as T;
    if (command === 'calendar_get_event') return (remote.get(String(args.eventId)) ?? null) as T;
    if (command === 'calendar_save_event')
      return { ...remote.get((args.input as { eventId: string }).eventId), etag: '"9"' } as T;
    return null as T;
  });
  const controller = createCalendarController(store, client);
  controller.view.set({ zone: 'UTC' });
  const events = projectEvents([...remote.values()], 'UTC', { google: 'me@example.com' });
  const connections = { ...defaultConnections(), google: google() };
  const turn: TurnTargets = {
    events,
    items: events.map((event) => ({
      id: event.id,
      canUpdate: eventWritable(event, connections),
      canDelete: eventWritable(event, connections),
    })),
  };
  const writer = calendarWriterOf(store, controller, client);
  const watch = (id: string) => (watched = id);
  return { store, sent, turn, writer, events, watch };
}

const defaultConnections = () =>
  Object.fromEntries(
    ['apple', 'google', 'outlook', 'caldav', 'dida'].map((provider) => [provider, emptyConnection()]),
  ) as unknown as Parameters<typeof eventWritable>[1];

const idOf = (events: ExternalEvent[], eventId: string) => events.find((e) => e.eventId === eventId)?.id as string;
const commands = (sent: Sent[]) => sent.map((each) => each.command);

describe('a proposal that changes outside events', () => {
  it('writes the edit and the delete through the audited calendar writes while it is applying, then can be undone', async () => {
    const { store, sent, turn, writer, events, watch } = rig();
    const proposal = stageProposal(
      store,
      'm1',
      plan({ updates: [{ id: idOf(events, 'e1'), startMin: 600, endMin: 630 }], deletes: [idOf(events, 'e2')] }),
      turn,
    );
    watch(proposal.id);
    // Clicking Confirm alone cannot write an outside event.
    expect(confirmProposal(store, proposal.id, TODAY)).toBe('CALENDAR_WRITE_UNAVAILABLE');
    expect(await confirmWithCalendar(store, proposal.id, TODAY, writer)).toBeUndefined();

    expect(commands(sent)).toEqual([
      'calendar_get_event',
      'calendar_save_event',
      'calendar_get_event',
      'calendar_delete_event',
    ]);
    const save = sent[1];
    expect(save.args).toMatchObject({
      auditId: proposal.id,
      expectedAccount: 'me@example.com',
      input: { provider: 'google', calendarId: 'work', eventId: 'e1', start: '2026-05-05T10:00:00.000Z' },
    });
    expect(sent[3].args).toMatchObject({ auditId: proposal.id, eventId: 'e2' });
    // The core takes an audited write only while the proposal and its operation are applying and list the id.
    for (const write of [sent[1], sent[3]]) {
      expect(write.proposal).toBe('applying');
      expect(write.operation).toMatchObject({ status: 'applying', remoteAuditIds: [proposal.id] });
    }
    expect(store.getState().proposals[proposal.id]).toMatchObject({
      status: 'accepted',
      calendarAccounts: { google: 'me@example.com' },
    });
    expect(proposalOperation(store, proposal.id)).toMatchObject({ status: 'applied', remoteAuditIds: [proposal.id] });

    sent.length = 0;
    expect(
      await undoProposal(store, proposal.id, {
        undoCalendarChanges: (ids) =>
          createCalendarClient(async <T>(command: string, args: Record<string, unknown> = {}) => {
            sent.push({ command, args });
            return null as T;
          }).undoAiChanges(ids),
      }),
    ).toBeUndefined();
    expect(sent).toEqual([{ command: 'ai_calendar_undo', args: { auditIds: [proposal.id] } }]);
  });

  it('writes nothing when the event changed since the turn read it, and stays pending with the reason', async () => {
    const { store, sent, turn, writer, events } = rig({
      calendar_get_event: () => googleEvent({ title: 'Standup (moved)', etag: '"5"' }),
    });
    const proposal = stageProposal(store, 'm1', plan({ updates: [{ id: idOf(events, 'e1'), title: 'Daily' }] }), turn);
    expect(await confirmWithCalendar(store, proposal.id, TODAY, writer)).toBe('PROPOSAL_CONFLICT');
    expect(commands(sent)).toEqual(['calendar_get_event']);
    expect(store.getState().proposals[proposal.id]).toMatchObject({ status: 'pending', error: 'PROPOSAL_CONFLICT' });
    expect(proposalOperation(store, proposal.id)?.status).toBe('applied');
  });

  it('does not write an event twice when the proposal is confirmed again after a failed write', async () => {
    let failDelete = true;
    const { store, sent, turn, writer, events } = rig({
      calendar_delete_event: () => {
        if (failDelete) throw 'Google 日历暂时不可用';
        return null;
      },
    });
    const proposal = stageProposal(
      store,
      'm1',
      plan({ updates: [{ id: idOf(events, 'e1'), title: 'Daily' }], deletes: [idOf(events, 'e2')] }),
      turn,
    );
    expect(await confirmWithCalendar(store, proposal.id, TODAY, writer)).toBe('Google 日历暂时不可用');
    expect(store.getState().proposals[proposal.id]).toMatchObject({
      status: 'pending',
      remoteWritten: [idOf(events, 'e1')],
    });
    failDelete = false;
    sent.length = 0;
    expect(await confirmWithCalendar(store, proposal.id, TODAY, writer)).toBeUndefined();
    expect(commands(sent)).toEqual(['calendar_get_event', 'calendar_delete_event']);
  });

  it('offers an occurrence of a series for deletion only, and a single event for both', async () => {
    const events = [
      googleEvent(),
      googleEvent({
        id: 'google:work:e3',
        eventId: 'e3',
        recurringEventId: 's1',
        originalStartTime: '2026-05-05T12:00:00Z',
      }),
    ];
    const read = await readTurnCalendars({
      call: async <T>() => ({ events, successfulCalendarIds: ['work'], failures: [] }) as T,
      text: 'today',
      weeks: ['2026-05-04'],
      zone: 'UTC',
      locale: 'en',
      connections: () => ({ ...defaultConnections(), google: google() }),
    });
    expect(read.items.map((item) => [item.eventId, item.canUpdate, item.canDelete])).toEqual([
      ['e1', true, true],
      ['e3', false, true],
    ]);
  });

  it.each([
    ['a calendar that is not writable', { calendarId: 'shared' }, {}],
    ['a read-only provider', { provider: 'caldav' }, {}],
    ['a connection that may not write', {}, { canWrite: false }],
    ['an event of another account', { remoteAccount: 'other@example.com' }, {}],
  ] as const)('refuses to stage an edit of an event in %s', (_name, eventFields, connectionFields) => {
    const event = { ...projectEvents([googleEvent()], 'UTC')[0], ...eventFields } as ExternalEvent;
    const connections = { ...defaultConnections(), google: google(connectionFields), caldav: google(connectionFields) };
    const writable = eventWritable(event, connections);
    expect(writable).toBe(false);
    const store = createWorkspaceStore(defaultWorkspaceState());
    expect(() =>
      stageProposal(store, 'm1', plan({ updates: [{ id: event.id, title: 'x' }] }), {
        events: [event],
        items: [{ id: event.id, canUpdate: writable, canDelete: writable }],
      }),
    ).toThrow(new ProposalCheckError('PROPOSAL_READONLY_TARGET'));
  });
});

const series = (over: Partial<Block> = {}): Block => ({
  id: 'gym',
  title: 'Gym',
  date: '2026-05-04',
  startMin: 420,
  endMin: 480,
  category: 'life',
  status: 'confirmed',
  repeat: 'day',
  ...over,
});

function seriesRig(blocks: Block[] = [series()]) {
  const store: WorkspaceStore = createWorkspaceStore({ ...defaultWorkspaceState(), owner: 'ws-1', blocks });
  const turn: TurnTargets = {
    items: ['gym:repeat:2026-05-04', 'gym:repeat:2026-05-06'].map((id) => ({ id, canDeleteRecurring: true })),
  };
  return { store, turn };
}

describe('a proposal that deletes repeats of a local series', () => {
  it.each([
    ['this', 'gym:repeat:2026-05-06', { repeat: 'day', excludedDates: ['2026-05-06'] }],
    ['following', 'gym:repeat:2026-05-06', { repeat: { end: { type: 'date', date: '2026-05-05' } } }],
    ['all', 'gym:repeat:2026-05-06', undefined],
  ] as const)('scope %s', async (scope, id, expected) => {
    const { store, turn } = seriesRig();
    const proposal = stageProposal(store, 'm1', plan({ recurringDeletes: [{ id, scope }] }), turn);
    expect(await confirmWithCalendar(store, proposal.id, TODAY, undefined)).toBeUndefined();
    const gym = store.getState().blocks.find((b) => b.id === 'gym');
    if (expected) expect(gym).toMatchObject(expected);
    else expect(gym).toBeUndefined();
    // Undoing brings the whole series back as it was.
    await undoProposal(store, proposal.id, { undoCalendarChanges: async () => null });
    expect(store.getState().blocks).toEqual([series()]);
  });

  it.each([
    ['"following" from the first date', [{ id: 'gym:repeat:2026-05-04', scope: 'following' }], {}, 'REPEAT_INVALID'],
    ['an unknown scope', [{ id: 'gym:repeat:2026-05-06', scope: 'later' }], {}, 'REPEAT_INVALID'],
    [
      'an occurrence the turn did not read',
      [{ id: 'gym:repeat:2026-05-09', scope: 'this' }],
      {},
      'PROPOSAL_TARGET_UNREAD',
    ],
    [
      'a series also deleted outright',
      [{ id: 'gym:repeat:2026-05-06', scope: 'this' }],
      { deletes: ['gym'] },
      'PROPOSAL_CONFLICT',
    ],
    [
      'the same series twice',
      [
        { id: 'gym:repeat:2026-05-04', scope: 'this' },
        { id: 'gym:repeat:2026-05-06', scope: 'this' },
      ],
      {},
      'PROPOSAL_CONFLICT',
    ],
  ] as const)('refuses %s', (_name, recurringDeletes, over, code) => {
    const { store, turn } = seriesRig();
    expect(() =>
      stageProposal(
        store,
        'm1',
        plan({ recurringDeletes: [...recurringDeletes], deletes: 'deletes' in over ? [...over.deletes] : [] }),
        turn,
      ),
    ).toThrow(new ProposalCheckError(code));
  });
});
