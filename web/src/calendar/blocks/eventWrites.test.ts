import { describe, expect, it } from 'vitest';
import { AuditRequestError } from '../../agent/calendarAudit';
import { CalendarReadChanged } from '../../workspace/calendarGuard';
import { blockRig, writable } from './testing';
import type { TimeBlock } from './timeBlock';
import { CalendarPolicyError, policyText } from './writeErrors';

const GOOGLE = writable('Me@Example.com ', 'work');
const block: TimeBlock = {
  id: 'b1',
  title: 'Focus',
  date: '2026-05-04',
  startMin: 540,
  endMin: 600,
  category: 'focus',
  status: 'confirmed',
  calendarProvider: 'google',
  calendarId: 'work',
  remoteEventId: 'e1',
};
const input = {
  provider: 'google',
  calendarId: 'work',
  eventId: 'e1',
  zarpBlockId: 'b1',
  title: 'Focus',
  start: '2026-05-04T09:00:00Z',
  end: '2026-05-04T10:00:00Z',
  allDay: false,
};

describe('the save and delete wrappers', () => {
  it.each(['caldav', 'dida'])('refuse %s before any command', async (provider) => {
    const rig = blockRig();
    const save = rig.writes.saveCalendarEvent({ ...input, provider });
    const remove = rig.writes.deleteCalendarEvent({ provider, calendarId: 'c', eventId: 'e' }, undefined, undefined);
    for (const attempt of [save, remove]) {
      const error = await attempt.catch((e: unknown) => e);
      expect(error).toBeInstanceOf(CalendarPolicyError);
      expect(policyText((error as CalendarPolicyError).code, 'zh')).toBe('这个日程目前无法写回外部日历');
    }
    expect(rig.commands).toEqual([]);
  });

  it('send the connection account trimmed, run the caller check first, and hold a calendar mutation meanwhile', async () => {
    const rig = blockRig({ blocks: [block], connections: { google: GOOGLE } });
    rig.hold(true);
    const order: string[] = [];
    const saving = rig.writes.saveCalendarEvent(input, () => order.push('check'), GOOGLE);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(order).toEqual(['check']);
    expect(rig.commands[0].args).toEqual({ input, account: 'Me@Example.com' });
    // A read of the calendar that overlaps the write is discarded.
    await expect(rig.guard.read('google', 'work', () => Promise.resolve(1))).rejects.toBeInstanceOf(
      CalendarReadChanged,
    );
    rig.held.shift()!.answer();
    await saving;
    await expect(rig.guard.read('google', 'work', () => Promise.resolve(1))).resolves.toBe(1);
  });

  it('a failed caller check sends nothing', async () => {
    const rig = blockRig({ connections: { google: GOOGLE } });
    const refused = rig.writes.saveCalendarEvent(input, () => {
      throw new CalendarPolicyError('connection_changed');
    });
    await expect(refused).rejects.toMatchObject({ code: 'connection_changed' });
    expect(rig.commands).toEqual([]);
  });

  it('an audited save sends its audit and the blocks it expects unchanged', async () => {
    const rig = blockRig({ blocks: [block], connections: { google: GOOGLE } });
    await rig.writes.saveCalendarEvent({ ...input, auditId: 'audit-1' }, undefined, GOOGLE);
    expect(rig.commands[0].args).toMatchObject({
      auditId: 'audit-1',
      expectedBlocks: [
        { id: 'b1', calendarProvider: 'google', calendarId: 'work', remoteEventId: 'e1', remoteAccount: null },
      ],
    });
    expect(rig.commands[0].args.input).not.toHaveProperty('auditId');
  });

  it('an audited save gives up after three captures that changed, sending nothing', async () => {
    const rig = blockRig({ blocks: [block], connections: { google: GOOGLE } });
    let n = 0;
    // The binding moves on between each capture and its check.
    const moving = () =>
      rig.store.setState((s) => ({ blocks: s.blocks.map((b) => ({ ...b, remoteEventId: `moved-${++n}` })) }));
    const error = await rig.writes
      .saveCalendarEvent({ ...input, auditId: 'audit-1' }, moving, GOOGLE)
      .catch((e: unknown) => e);
    expect(String((error as Error).message ?? error)).toMatch(
      /^(The event's content changed before the remote write|日程内容已在远端写入前变化)/,
    );
    expect(n).toBe(3);
    expect(rig.commands).toEqual([]);
  });

  it('an audited delete of a block changed by the person is refused as a conflict naming it', async () => {
    const rig = blockRig({ blocks: [block], connections: { google: GOOGLE } });
    rig.hold(true);
    const deleting = rig.writes
      .deleteCalendarEvent(
        { provider: 'google', calendarId: 'work', eventId: 'e1' },
        undefined,
        'audit-1',
        undefined,
        GOOGLE,
        ['b1'],
      )
      .catch((e: unknown) => e);
    await new Promise((resolve) => setTimeout(resolve, 0));
    rig.store.setState((s) => ({ blocks: s.blocks.map((b) => ({ ...b, title: 'Renamed' })) }));
    rig.held.shift()!.answer();
    const error = await deleting;
    expect(error).toBeInstanceOf(AuditRequestError);
    expect(error).toMatchObject({ code: 'PROPOSAL_CONFLICT', title: 'Renamed' });
  });
});
