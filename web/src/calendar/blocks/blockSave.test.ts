import { describe, expect, it } from 'vitest';
import type { Proposal } from '../../workspace/records';
import type { BlockForm } from './blockForm';
import { blockRig, settle, writable } from './testing';
import type { TimeBlock } from './timeBlock';
import { CalendarPolicyError, TaskCalendarWriteError, writeErrorText } from './writeErrors';

const GOOGLE = writable('me@example.com', 'work', 'home');
const OUTLOOK = writable('me@outlook.com', 'cal-o');
const CALDAV: typeof GOOGLE = { ...writable('me @ dav.example', 'dav'), canWrite: false };

const base = (fields: Partial<TimeBlock> = {}): TimeBlock => ({
  id: 'b1',
  title: 'Focus',
  date: '2026-05-04',
  startMin: 540,
  endMin: 600,
  category: 'focus',
  status: 'confirmed',
  ...fields,
});

const formOf = (block: TimeBlock, change: Partial<BlockForm> = {}): BlockForm => ({
  title: block.title,
  date: block.date,
  startMin: block.startMin,
  endMin: block.endMin,
  category: block.category,
  ...(block.calendarProvider ? { calendarProvider: block.calendarProvider, calendarId: block.calendarId } : {}),
  ...change,
});

async function refusal(promise: Promise<unknown>): Promise<string> {
  try {
    await promise;
  } catch (error) {
    if (error instanceof TaskCalendarWriteError || error instanceof CalendarPolicyError) return error.code;
    throw error;
  }
  throw new Error('the save was not refused');
}

describe('the checks of a block save, in their order', () => {
  const applying = { id: 'p1', blockIds: ['b1'], status: 'applying' } as unknown as Proposal;
  const cases: {
    name: string;
    form: Partial<BlockForm>;
    id?: string;
    applying?: boolean;
    stored?: Partial<TimeBlock>;
    code: string;
  }[] = [
    {
      name: 'a suggestion being applied comes first',
      applying: true,
      form: { calendarProvider: 'google', title: '' },
      code: 'WORK_ERROR_PROPOSAL_APPLYING',
    },
    {
      name: 'a provider without calendar before a bad title',
      form: { calendarProvider: 'google', title: '' },
      code: 'WORK_ERROR_INCOMPLETE_SOURCE',
    },
    { name: 'a calendar without provider', form: { calendarId: 'work' }, code: 'WORK_ERROR_INCOMPLETE_SOURCE' },
    {
      name: 'an empty title before a read-only calendar',
      form: { title: '  ', calendarProvider: 'caldav', calendarId: 'dav' },
      code: 'WORK_ERROR_INVALID_TITLE_TIME',
    },
    { name: 'a date not of the form YYYY-MM-DD', form: { date: '2026-5-4' }, code: 'WORK_ERROR_INVALID_TITLE_TIME' },
    { name: 'an end not after the start', form: { startMin: 600, endMin: 600 }, code: 'WORK_ERROR_INVALID_TITLE_TIME' },
    { name: 'an end after midnight', form: { endMin: 1441 }, code: 'WORK_ERROR_INVALID_TITLE_TIME' },
    { name: 'a start before midnight', form: { startMin: -15 }, code: 'WORK_ERROR_INVALID_TITLE_TIME' },
    {
      name: 'a weekly repeat without the start weekday',
      form: { repeat: { frequency: 'week', interval: 1, weekdays: [2], end: { type: 'never' } } },
      code: 'WORK_ERROR_INVALID_TITLE_TIME',
    },
    {
      name: 'a read-only calendar before a missing block',
      id: 'gone',
      form: { calendarProvider: 'caldav', calendarId: 'dav' },
      code: 'WORK_ERROR_CALENDAR_READONLY',
    },
    {
      name: 'a calendar the connection does not list',
      form: { calendarProvider: 'google', calendarId: 'other' },
      code: 'WORK_ERROR_CALENDAR_READONLY',
    },
    { name: 'a block that is gone', id: 'gone', form: {}, code: 'WORK_ERROR_BLOCK_MISSING' },
    {
      name: 'a block written with another account',
      stored: {
        calendarProvider: 'google',
        calendarId: 'work',
        remoteAccount: 'someone@else.com',
        remoteEventId: 'e1',
      },
      form: { calendarProvider: 'google', calendarId: 'work' },
      code: 'account_changed',
    },
  ];
  it.each(cases)('$name', async ({ form, id, applying: isApplying, stored, code }) => {
    const rig = blockRig({ blocks: [base(stored)], connections: { google: GOOGLE, caldav: CALDAV } });
    if (isApplying) rig.store.setState({ proposals: { p1: applying } });
    const before = rig.store.getState().blocks;
    expect(await refusal(rig.save.saveTaskCalendarBlock(formOf(base(), form), id ?? 'b1'))).toBe(code);
    expect(rig.commands).toEqual([]);
    expect(rig.store.getState().blocks).toBe(before);
  });

  it('refuses a block bound to a CalDAV calendar before any command, with its text', async () => {
    const rig = blockRig({ blocks: [base()], connections: { caldav: { ...CALDAV, canWrite: true } } });
    const error = await rig.save
      .saveTaskCalendarBlock(formOf(base(), { calendarProvider: 'caldav', calendarId: 'dav' }), 'b1')
      .catch((e: unknown) => e);
    expect(error).toBeInstanceOf(TaskCalendarWriteError);
    expect(writeErrorText((error as TaskCalendarWriteError).code, {}, 'zh')).toBe(
      '这个日历当前不可写入，请检查连接权限。',
    );
    expect(rig.commands).toEqual([]);
  });
});

describe('writing a bound block', () => {
  it('stages at once, then writes with its creation mark and block id and keeps the event id', async () => {
    const rig = blockRig({ blocks: [base()], connections: { google: GOOGLE } });
    const staged: string[] = [];
    const done = rig.save.saveTaskCalendarBlock(
      formOf(base(), { calendarProvider: 'google', calendarId: 'work', color: '#3a6fd8' }),
      'b1',
      { colorId: '9', onStaged: (id) => staged.push(id) },
    );
    expect(staged).toEqual(['b1']);
    expect(rig.block('b1')).toMatchObject({
      remoteSync: 'pending',
      remoteAccount: 'me@example.com',
      remoteCreateId: 'mark1',
    });
    await done;
    expect(rig.commands).toHaveLength(1);
    expect(rig.commands[0].args).toMatchObject({
      account: 'me@example.com',
      input: {
        provider: 'google',
        calendarId: 'work',
        clientId: 'mark1',
        zarpBlockId: 'b1',
        title: 'Focus',
        start: '2026-05-04T09:00:00.000Z',
        end: '2026-05-04T10:00:00.000Z',
        allDay: false,
        colorId: '9',
      },
    });
    expect(rig.commands[0].args.input).not.toHaveProperty('eventId');
    expect(rig.block('b1')).toMatchObject({ remoteSync: 'synced', remoteEventId: 'event-1' });
  });

  it('sends two quick moves in order, the second with the event id the first got', async () => {
    const rig = blockRig({ blocks: [base()], connections: { google: GOOGLE } });
    rig.hold(true);
    const bound = formOf(base(), { calendarProvider: 'google', calendarId: 'work' });
    const first = rig.save.saveTaskCalendarBlock({ ...bound, startMin: 600, endMin: 660 }, 'b1');
    const second = rig.save.saveTaskCalendarBlock({ ...bound, startMin: 660, endMin: 720 }, 'b1');
    expect(rig.block('b1')).toMatchObject({ startMin: 660, remoteSync: 'pending' });
    await settle();
    expect(rig.commands).toHaveLength(1); // the second waits behind the first
    rig.held.shift()!.answer();
    await first;
    await settle();
    expect(rig.commands).toHaveLength(2);
    rig.held.shift()!.answer();
    await second;
    const [one, two] = rig.commands.map((c) => c.args.input as Record<string, unknown>);
    expect(one.start).toBe('2026-05-04T10:00:00.000Z');
    expect(one).not.toHaveProperty('eventId');
    expect(two.start).toBe('2026-05-04T11:00:00.000Z');
    expect(two.eventId).toBe('event-1');
    expect(rig.block('b1')).toMatchObject({ remoteSync: 'synced', remoteEventId: 'event-1' });
  });

  it('switches a written block from Google to Outlook: creates there first, then deletes at Google', async () => {
    const written = base({
      calendarProvider: 'google',
      calendarId: 'work',
      remoteAccount: 'me@example.com',
      remoteEventId: 'g1',
      remoteCreateId: 'oldmark',
      remoteSync: 'synced',
    });
    const rig = blockRig({ blocks: [written], connections: { google: GOOGLE, outlook: OUTLOOK } });
    await rig.save.saveTaskCalendarBlock(formOf(written, { calendarProvider: 'outlook', calendarId: 'cal-o' }), 'b1');
    expect(
      rig.commands.map((c) => [c.name, c.args.provider ?? (c.args.input as { provider: string }).provider]),
    ).toEqual([
      ['save', 'outlook'],
      ['remove', 'google'],
    ]);
    expect(rig.commands[0].args.input).not.toHaveProperty('eventId');
    expect(rig.commands[1].args).toMatchObject({ calendarId: 'work', eventId: 'g1', account: 'me@example.com' });
    expect(rig.block('b1')).toMatchObject({
      calendarProvider: 'outlook',
      remoteAccount: 'me@outlook.com',
      remoteEventId: 'event-1',
      remoteSync: 'synced',
      remoteCalendarHistory: [
        { provider: 'google', calendarId: 'work', eventId: 'g1', clientId: 'oldmark', deleted: true },
      ],
    });
    expect(rig.block('b1')!.remoteCreateId).not.toBe('oldmark');
  });

  it('unbinding a written block deletes its event and leaves a local block', async () => {
    const written = base({
      calendarProvider: 'google',
      calendarId: 'work',
      remoteAccount: 'me@example.com',
      remoteEventId: 'g1',
    });
    const rig = blockRig({ blocks: [written], connections: { google: GOOGLE } });
    await rig.save.saveTaskCalendarBlock(formOf(base()), 'b1');
    expect(rig.commands.map((c) => [c.name, c.args.eventId])).toEqual([['remove', 'g1']]);
    const block = rig.block('b1')!;
    expect(block.calendarProvider).toBeUndefined();
    expect(block.remoteEventId).toBeUndefined();
    expect(block.remoteAccount).toBeUndefined();
    expect(block.remoteCalendarHistory).toEqual([
      expect.objectContaining({ provider: 'google', eventId: 'g1', deleted: true }),
    ]);
  });

  it('refuses a second switch while the first is still pending', async () => {
    const written = base({
      calendarProvider: 'google',
      calendarId: 'work',
      remoteAccount: 'me@example.com',
      remoteEventId: 'g1',
    });
    const rig = blockRig({ blocks: [written], connections: { google: GOOGLE, outlook: OUTLOOK } });
    rig.hold(true);
    const first = rig.save.saveTaskCalendarBlock(
      formOf(written, { calendarProvider: 'outlook', calendarId: 'cal-o' }),
      'b1',
    );
    expect(
      await refusal(
        rig.save.saveTaskCalendarBlock(formOf(written, { calendarProvider: 'google', calendarId: 'home' }), 'b1'),
      ),
    ).toBe('WORK_ERROR_SWITCH_PENDING');
    await settle();
    rig.held.shift()!.answer();
    await settle();
    rig.held.shift()!.answer();
    await first;
    expect(rig.commands.map((c) => c.name)).toEqual(['save', 'remove']);
  });

  it('keeps the history entry undeleted when the old event cannot be deleted, which blocks a further switch', async () => {
    const written = base({
      calendarProvider: 'google',
      calendarId: 'work',
      remoteAccount: 'me@example.com',
      remoteEventId: 'g1',
    });
    const rig = blockRig({ blocks: [written], connections: { google: GOOGLE, outlook: OUTLOOK } });
    rig.hold(true);
    const switching = rig.save.saveTaskCalendarBlock(
      formOf(written, { calendarProvider: 'outlook', calendarId: 'cal-o' }),
      'b1',
    );
    await settle();
    rig.held.shift()!.answer();
    await settle();
    rig.held.shift()!.fail(new Error('Google 日历暂时不可用（HTTP 503）'));
    await expect(switching).rejects.toThrow('503');
    expect(rig.block('b1')).toMatchObject({
      calendarProvider: 'outlook',
      remoteEventId: 'event-1',
      remoteSync: 'error',
      remoteError: 'Google 日历暂时不可用（HTTP 503）',
      remoteCalendarHistory: [{ provider: 'google', eventId: 'g1', deleted: false }],
    });
    expect(rig.syncErrors).toEqual(['Google 日历暂时不可用（HTTP 503）']);
    expect(rig.retry.entry('b1')).toMatchObject({ failures: 1, permanent: false });
    expect(
      await refusal(
        rig.save.saveTaskCalendarBlock(
          formOf(rig.block('b1')!, { calendarProvider: 'google', calendarId: 'home' }),
          'b1',
        ),
      ),
    ).toBe('WORK_ERROR_SWITCH_PENDING');
  });

  it('fails with the target changed when the block was re-bound while its write waited', async () => {
    const rig = blockRig({ blocks: [base()], connections: { google: GOOGLE } });
    rig.hold(true);
    const bound = formOf(base(), { calendarProvider: 'google', calendarId: 'work' });
    const first = refusal(rig.save.saveTaskCalendarBlock(bound, 'b1'));
    const second = refusal(rig.save.saveTaskCalendarBlock({ ...bound, startMin: 600, endMin: 660 }, 'b1'));
    rig.store.setState((s) => ({ blocks: s.blocks.map((b) => ({ ...b, remoteCreateId: 'someone-else' })) }));
    expect(await first).toBe('WORK_ERROR_SAVE_TARGET_CHANGED');
    expect(await second).toBe('WORK_ERROR_SAVE_TARGET_CHANGED');
    expect(rig.commands).toEqual([]);
  });

  it('writes an all-day block over its whole day and drops a meeting request outside Google', async () => {
    const rig = blockRig({ blocks: [base()], connections: { outlook: OUTLOOK } });
    await rig.save.saveTaskCalendarBlock(
      formOf(base(), { allDay: true, calendarProvider: 'outlook', calendarId: 'cal-o', conferenceRequestId: 'req' }),
      'b1',
    );
    expect(rig.commands[0].args.input).toMatchObject({ start: '2026-05-04', end: '2026-05-05', allDay: true });
    expect(rig.commands[0].args.input).not.toHaveProperty('conferenceRequestId');
    expect(rig.commands[0].args.input).not.toHaveProperty('colorId');
  });
});
