import { describe, expect, it } from 'vitest';
import { blockItem } from '../calendar/items';
import { messageWithReferences, scheduleReference, taskReference, withReferences } from './references';

describe('references added to the chat', () => {
  const card = scheduleReference(
    blockItem({
      id: 'b1',
      title: '周会 "A"',
      date: '2026-12-18',
      startMin: 600,
      endMin: 660,
      category: 'meeting',
      status: 'confirmed',
    }),
  );
  const task = taskReference(
    {
      tasks: [{ id: 't1', projectId: 'p1', title: '写周报', hours: 1.5, status: 'unscheduled', inboxStage: '待办' }],
      projects: [{ id: 'p1', name: '工作', color: '#000', weeklyGoalHours: 0 }],
    },
    't1',
  );

  it('follow the text as one line each, after the reference heading', () => {
    expect(messageWithReferences('改到下午', [card, task!])).toBe(
      '改到下午\n\n[引用时间卡片]\n' +
        '- 日程：来源 timebox；日程 ID：b1；标题："周会 \\"A\\""；日期：2026-12-18；时间：10:00–11:00\n' +
        '- 任务：ID：t1；标题："写周报"；阶段：待办；项目：工作；预计 1.5 小时',
    );
    expect(messageWithReferences('hi', [])).toBe('hi');
  });

  it('are kept once each, and an unknown task gives none', () => {
    expect(withReferences([card], [card, task!, task!])).toEqual([card, task]);
    expect(taskReference({ tasks: [], projects: [] }, 'nope')).toBeUndefined();
  });
});
