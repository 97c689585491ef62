import { describe, expect, it } from 'vitest';
import type { Block } from '../workspace/records';
import {
  blockFieldsOf,
  categoryChoice,
  formOf,
  validForm,
  withDate,
  withEnd,
  withStart,
  type EditorForm,
} from './editorForm';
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
    [
      'a chosen category is written with its colour',
      categoryChoice('life'),
      {},
      { category: 'life', color: '#3c9a5f' },
    ],
    ['a colour of its own is written alone', { color: '#123456' }, { color: '#abcdef' }, { color: '#123456' }],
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

describe('time edits of an event over several days', () => {
  // Tuesday 22:00 to Thursday 02:00.
  const span = { date: '2026-03-03', startMin: 1320, endDate: '2026-03-05', endMin: 120 };

  it.each([
    [
      'a new start date takes the end date along',
      withDate(span, '2026-03-10'),
      ['2026-03-10', 1320, '2026-03-12', 120],
    ],
    ['a later start moves the end alike', withStart(span, 1380), ['2026-03-03', 1380, '2026-03-05', 180]],
    ['an earlier start keeps the length', withStart(span, 0), ['2026-03-03', 0, '2026-03-04', 240]],
    [
      'an end that lands on a midnight is the end of the day before',
      withStart({ ...span, endDate: '2026-03-04' }, 1200),
      ['2026-03-03', 1200, '2026-03-03', 1440],
    ],
    ['an end on another day is taken as given', withEnd(span, 30), ['2026-03-03', 1320, '2026-03-05', 30]],
    ['an end of 00:00 is the end of that day', withEnd(span, 0), ['2026-03-03', 1320, '2026-03-05', 1440]],
  ] as const)('%s', (_name, next, expected) => {
    expect([next.date, next.startMin, next.endDate, next.endMin]).toEqual(expected);
  });

  it.each([
    ['ending on a later day', span, false, true],
    ['ending before the start day', { ...span, endDate: '2026-03-02' }, false, false],
    ['ending on the first day before the start time', { ...span, endDate: '2026-03-03' }, false, false],
    ['all day, ending on its first day', { ...span, endDate: '2026-03-03' }, true, true],
    ['all day, ending the day before', { ...span, endDate: '2026-03-02' }, true, false],
  ] as const)('an end %s is valid: %s', (_name, form, allDay, valid) => {
    expect(validForm({ ...form, title: 'Trip' }, allDay)).toBe(valid);
  });
});
