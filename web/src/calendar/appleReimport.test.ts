import { describe, expect, it } from 'vitest';
import { defaultWorkspaceState, type WorkspaceState } from '../workspace/state';
import { createWorkspaceStore } from '../workspace/store';
import type { Block, Task } from '../workspace/records';
import type { BoundBlock } from './boundBlock';
import { createCalendarClient } from './client';
import { createCalendarController } from './controller';
import { calendarText } from './texts';
import { emptyConnection, type RemoteCalendar, type RemoteEvent } from './types';

const calendar = (id: string): RemoteCalendar => ({
  id,
  title: id,
  color: null,
  source: null,
  timeZone: null,
  primary: false,
  writable: true,
});

const bound = (id: string, provider: string, fields: Partial<BoundBlock> = {}): BoundBlock => ({
  id,
  title: id,
  date: '2026-05-05',
  startMin: 540,
  endMin: 600,
  category: 'meeting',
  status: 'confirmed',
  calendarProvider: provider,
  calendarId: 'cal',
  remoteEventId: `${id}-event`,
  remoteSync: 'synced',
  ...fields,
});

const task = (id: string, fields: Partial<Task> & Record<string, unknown>): Task => ({
  id,
  projectId: 'p',
  title: id,
  hours: 1,
  status: 'scheduled',
  ...fields,
});

const shown = (provider: string): RemoteEvent => ({
  id: `${provider}:cal:x`,
  eventId: 'x',
  provider,
  calendarId: 'cal',
  calendarTitle: 'cal',
  title: `${provider} event`,
  start: '2026-05-05T09:00:00Z',
  end: '2026-05-05T10:00:00Z',
  allDay: false,
});

function setup(blocks: Block[], tasks: Task[] = [], extra: Partial<WorkspaceState> = {}) {
  const store = createWorkspaceStore({
    ...defaultWorkspaceState(),
    blocks,
    tasks,
    connections: {
      apple: {
        ...emptyConnection(),
        enabled: true,
        account: 'me@icloud.com',
        canWrite: true,
        calendars: [calendar('cal'), calendar('gone')],
        selectedIds: ['cal', 'gone'],
      },
    },
    ...extra,
  });
  const calls: string[] = [];
  const client = createCalendarClient(async <T>(command: string, args: Record<string, unknown> = {}) => {
    calls.push(`${command} ${JSON.stringify(args)}`);
    if (command === 'apple_reset_local') return null as T;
    if (command === 'apple_calendars') return [calendar('cal'), calendar('new')] as T;
    throw new Error(`unexpected ${command}`);
  });
  const controller = createCalendarController(store, client);
  controller.view.set({ zone: 'UTC' });
  controller.showEvents([shown('apple'), shown('google')]);
  return { store, controller, calls };
}

describe('re-importing iCloud', () => {
  it('has the texts of the confirmation and the refusal', () => {
    expect(calendarText('reimport_confirm', {}, 'zh')).toBe('重新导入 iCloud 日历？');
    expect(calendarText('reimport_button', {}, 'zh')).toBe('删除本地数据并重新导入');
    expect(calendarText('reimport_pending', {}, 'zh')).toBe('还有日程正在同步到 iCloud，请稍后再重新导入。');
  });

  it.each([
    ['a calendar write is running', [bound('a', 'apple')], { calendarWrites: 1 }],
    ['an iCloud block waits for its write', [bound('a', 'apple', { remoteSync: 'pending' })], {}],
  ])('is refused and deletes nothing while %s', async (_name, blocks, extra) => {
    const { store, controller, calls } = setup(blocks, [], extra);
    const before = store.getState();
    await expect(controller.connections.reimportApple()).rejects.toThrow(calendarText('reimport_pending'));
    expect(calls).toEqual([]);
    expect(store.getState().blocks).toBe(before.blocks);
    expect(store.getState().connections).toBe(before.connections);
    expect(
      controller.view
        .get()
        .externalEvents.map((e) => e.provider)
        .sort(),
    ).toEqual(['apple', 'google']);
  });

  it('is not held up by a pending block of another provider', async () => {
    const { calls, controller } = setup([bound('g', 'google', { remoteSync: 'pending' })]);
    await controller.connections.reimportApple();
    expect(calls[0]).toBe('apple_reset_local {"expectedAccount":"me@icloud.com"}');
  });

  it('deletes iCloud blocks and the tasks made only for them, then reads the calendars again', async () => {
    const { store, controller, calls } = setup(
      [bound('a1', 'apple'), bound('a2', 'apple'), bound('g1', 'google')],
      [
        task('made-for-a1', { blockId: 'a1', autoCreatedForBlockId: 'a1' }),
        task('made-for-a2-with-notes', { blockId: 'a2', autoCreatedForBlockId: 'a2', notes: 'keep me' }),
        task('user-task', { blockIds: ['a1', 'g1'] }),
      ],
    );
    let persisted = false;
    await controller.connections.reimportApple(async () => {
      persisted = true;
      calls.push('persist');
    });
    expect(persisted).toBe(true);
    expect(calls.map((c) => c.split(' ')[0])).toEqual(['apple_reset_local', 'persist', 'apple_calendars']);
    const state = store.getState();
    expect(state.blocks.map((b) => b.id)).toEqual(['g1']);
    expect(state.tasks).toEqual([
      task('made-for-a2-with-notes', { autoCreatedForBlockId: 'a2', notes: 'keep me' }),
      task('user-task', { blockIds: ['g1'] }),
    ]);
    expect((state.connections.apple as { selectedIds: string[] }).selectedIds).toEqual(['cal']);
    expect(controller.view.get().externalEvents.map((e) => e.provider)).toEqual(['google']);
  });
});
