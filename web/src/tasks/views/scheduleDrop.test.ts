import { describe, expect, it } from 'vitest';
import { blockRig, settle, writable } from '../../calendar/blocks/testing';
import type { Task } from '../../workspace/records';
import { scheduleTasks } from './scheduleDrop';

const task = (id: string, title: string, hours: number): Task => ({
  id,
  projectId: 'p1',
  title,
  hours,
  status: 'unscheduled',
  inboxStage: '待办',
});

describe('tasks dropped on the calendar', () => {
  it('become task blocks one after the other, and a block bound later is written with its task', async () => {
    const rig = blockRig({ connections: { google: writable('me@example.com', 'work') } });
    rig.store.setState({ tasks: [task('t1', 'Write report #work', 1.5), task('t2', 'Call', 0)] });
    scheduleTasks(rig.store, ['t1', 't2'], { date: '2026-05-04', startMin: 540 }, rig.save.saveTaskCalendarBlock);
    const blocks = rig.store.getState().blocks;
    expect(blocks.map((b) => [b.title, b.startMin, b.endMin, b.taskId, b.kind, b.projectId])).toEqual([
      ['Write report', 540, 630, 't1', 'task', 'p1'],
      ['Call', 630, 690, 't2', 'task', 'p1'],
    ]);
    expect(rig.store.getState().tasks.map((t) => [t.blockId, t.status])).toEqual([
      [blocks[0].id, 'scheduled'],
      [blocks[1].id, 'scheduled'],
    ]);
    await settle();
    expect(rig.commands).toEqual([]); // not bound: nothing leaves the machine
    expect(rig.store.getState().blocks.map((b) => b.remoteSync)).toEqual([undefined, undefined]);

    const first = rig.block(blocks[0].id)!;
    await rig.save.saveTaskCalendarBlock(
      {
        title: first.title,
        date: first.date,
        startMin: first.startMin,
        endMin: first.endMin,
        taskId: 't1',
        calendarProvider: 'google',
        calendarId: 'work',
      },
      first.id,
    );
    expect(rig.commands[0].args.input).toMatchObject({
      zarpTaskId: 't1',
      zarpBlockId: first.id,
      title: 'Write report',
    });
  });
});
