import { describe, expect, it } from 'vitest';
import type { Block } from '../workspace/records';
import { blockFieldsOf, formOf, withEnd, withStart, type EditorForm } from './editorForm';
import { blockItem } from './items';

const plain: Block = {
  id: 'b',
  title: 'Plan',
  date: '2026-03-04',
  startMin: 540,
  endMin: 600,
  category: 'focus',
  status: 'confirmed',
};

describe('block fields of a save', () => {
  it('a plain block gains no empty defaults', () => {
    expect(blockFieldsOf(formOf(blockItem(plain)), plain)).toEqual({
      title: 'Plan',
      date: '2026-03-04',
      startMin: 540,
      endMin: 600,
    });
  });

  it.each([
    ['a reminder is written', { alertMinutes: 15 }, {}, { alertMinutes: 15 }],
    ['a cleared reminder is written as none', { alertMinutes: null }, { alertMinutes: 5 }, { alertMinutes: null }],
    ['a repeat is written', { repeat: 'week' }, {}, { repeat: 'week' }],
    [
      'a linked task makes a task block in its project',
      { taskId: 't1', projectId: 'p9' },
      {},
      { taskId: 't1', kind: 'task', projectId: 'p9' },
    ],
    ['an unlinked task leaves the block', { taskId: null }, { taskId: 't1' }, { taskId: undefined, kind: 'event' }],
    ['guests are written', { attendees: [{ email: 'a@x.io' }] }, {}, { attendees: [{ email: 'a@x.io' }] }],
  ] as [string, Partial<EditorForm>, Partial<Block>, Record<string, unknown>][])(
    '%s',
    (_name, formFields, blockFields, expected) => {
      const block = { ...plain, ...blockFields };
      const fields = blockFieldsOf({ ...formOf(blockItem(block)), ...formFields }, block);
      expect(fields).toMatchObject(expected);
      for (const key of Object.keys(expected)) expect(fields).toHaveProperty(key);
    },
  );
});

describe('time edits', () => {
  it.each([
    ['a new start keeps the length', 540, 600, 'start', 600, [600, 660]],
    ['a start near midnight keeps the length inside the day', 540, 600, 'start', 1420, [1380, 1440]],
    ['a short item keeps 5 minutes', 540, 540, 'start', 600, [600, 605]],
    ['an end of 00:00 is the end of the day', 540, 600, 'end', 0, [540, 1440]],
    ['an end before the start stops 5 minutes after it', 540, 600, 'end', 500, [540, 545]],
  ] as const)('%s', (_name, startMin, endMin, which, value, expected) => {
    const form = { startMin, endMin };
    const next = which === 'start' ? withStart(form, value) : withEnd(form, value);
    expect([next.startMin, next.endMin]).toEqual(expected);
  });
});
