import { describe, expect, it } from 'vitest';
import { isRetryable, retryDelayMs } from './retryQueue';
import { blockRig, writable } from './testing';
import type { TimeBlock } from './timeBlock';
import { CalendarPolicyError, TaskCalendarWriteError } from './writeErrors';

describe('when a failed block write is tried again', () => {
  it.each([
    [1, 30_000],
    [2, 60_000],
    [3, 120_000],
    [6, 960_000],
    [7, 1_800_000],
    [20, 1_800_000],
  ])('after failure %i it waits %i ms', (failures, delay) => {
    expect(retryDelayMs(failures)).toBe(delay);
  });

  it.each<[string, unknown, boolean]>([
    ['a 503 in full-width brackets', new Error('Google 日历暂时不可用（503）'), true],
    ['a 503 in full-width brackets after "HTTP "', new Error('写入失败（HTTP 503）'), true],
    ['a 429 in ASCII brackets', new Error('rate limited (429)'), true],
    ['a 404 in brackets', new Error('not found (404)'), false],
    ['a 503 without brackets', new Error('status 503'), false],
    ['no connection', new Error('无法连接到日历服务'), true],
    ['a result not yet confirmed', new Error('操作结果可能尚未确认，请刷新'), true],
    ['an interrupted background job', '后台任务已中断', true],
    ['a time-out in Chinese', new Error('请求超时'), true],
    ['"Network" in any case', new Error('Network unreachable'), true],
    ['"Timed out"', new Error('Timed out after 30 s'), true],
    ['"fetch failed"', new TypeError('fetch failed'), true],
    ['"offline"', new Error('The device is OFFLINE'), true],
    ['another failure', new Error('Invalid event'), false],
    ['a read-only calendar, never', new TaskCalendarWriteError('WORK_ERROR_CALENDAR_READONLY'), false],
    ['a suggestion being applied', new TaskCalendarWriteError('WORK_ERROR_PROPOSAL_APPLYING'), true],
    ['another write refusal', new TaskCalendarWriteError('WORK_ERROR_SAVE_TARGET_CHANGED'), false],
    ['a policy failure, never', new CalendarPolicyError('readonly'), false],
  ])('%s: retryable %s', (_name, error, retryable) => {
    expect(isRetryable(error)).toBe(retryable);
  });
});

describe('the retry queue', () => {
  const failed = (fields: Partial<TimeBlock> = {}): TimeBlock => ({
    id: 'b1',
    title: 'Focus',
    date: '2026-05-04',
    startMin: 540,
    endMin: 600,
    category: 'focus',
    status: 'confirmed',
    calendarProvider: 'google',
    calendarId: 'work',
    remoteAccount: 'me@example.com',
    remoteCreateId: 'mark',
    remoteSync: 'error',
    remoteError: 'x',
    ...fields,
  });

  it('retries a passing failure when due, doubling the wait, and stops once written', async () => {
    const rig = blockRig({ blocks: [failed()], connections: { google: writable('me@example.com', 'work') } });
    rig.failWith(new Error('Google 日历暂时不可用（503）'));
    rig.retry.failed('b1', new Error('Google 日历暂时不可用（503）'));
    const start = rig.now();
    expect(rig.retry.entry('b1')).toEqual({ failures: 1, nextAt: start + 30_000, permanent: false });

    await rig.retry.run();
    expect(rig.commands).toHaveLength(0); // not due yet
    rig.advance(30_000);
    await rig.retry.run();
    expect(rig.commands).toHaveLength(1);
    expect(rig.retry.entry('b1')).toEqual({ failures: 2, nextAt: start + 30_000 + 60_000, permanent: false });

    rig.advance(59_999);
    await rig.retry.run();
    expect(rig.commands).toHaveLength(1);
    rig.advance(1);
    rig.failWith(null);
    await rig.retry.run();
    expect(rig.commands).toHaveLength(2);
    expect(rig.retry.entry('b1')).toBeUndefined();
    expect(rig.block('b1')).toMatchObject({ remoteSync: 'synced' });
    // A retry sends every detail and the creation mark, so the provider finds what an earlier try made.
    expect(rig.commands[1].args.input).toMatchObject({ clientId: 'mark', zarpBlockId: 'b1' });
  });

  it('never retries a read-only calendar by itself, but the "!" button does', async () => {
    const rig = blockRig({ blocks: [failed()], connections: { google: writable('me@example.com', 'work') } });
    rig.retry.failed('b1', new TaskCalendarWriteError('WORK_ERROR_CALENDAR_READONLY'));
    rig.advance(10 * 3_600_000);
    await rig.retry.run();
    await rig.retry.run({ force: true });
    expect(rig.commands).toHaveLength(0);
    await rig.retry.retryNow('b1');
    expect(rig.commands).toHaveLength(1);
    expect(rig.block('b1')).toMatchObject({ remoteSync: 'synced' });
  });

  it('a forced pass ignores the due time; a pass for other providers leaves the block alone', async () => {
    const rig = blockRig({ blocks: [failed()], connections: { google: writable('me@example.com', 'work') } });
    rig.retry.failed('b1', new Error('offline'));
    await rig.retry.run({ providers: ['outlook'], force: true });
    expect(rig.commands).toHaveLength(0);
    await rig.retry.run({ providers: ['google'], force: true });
    expect(rig.commands).toHaveLength(1);
  });

  it.each<[string, Partial<TimeBlock>]>([
    ['a suggested block', { status: 'suggested' }],
    ['a block that was written meanwhile', { remoteSync: 'synced' }],
    ['a block no longer bound and owing nothing', { calendarProvider: undefined, calendarId: undefined }],
  ])('forgets %s', async (_name, fields) => {
    const rig = blockRig({ blocks: [failed(fields)], connections: { google: writable('me@example.com', 'work') } });
    rig.retry.failed('b1', new Error('offline'));
    await rig.retry.run({ force: true });
    expect(rig.retry.entry('b1')).toBeUndefined();
    expect(rig.commands).toHaveLength(0);
  });
});
