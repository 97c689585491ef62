import { describe, expect, it } from 'vitest';
import { formOf } from './editorForm';
import { timeSummary, toggledAllDay } from './EditorTime';
import { blockItem } from './items';

const timed = { date: '2026-03-04', startMin: 600, endMin: 660, allDay: false };
const allDay = { date: '2026-03-04', startMin: 0, endMin: 1440, allDay: true };

describe('all-day switch', () => {
  it.each([
    ['on: valid times are remembered', timed, null, { ...timed, allDay: true }, { startMin: 600, endMin: 660 }],
    [
      'on: invalid times keep what was remembered',
      { ...timed, endMin: 600 },
      { startMin: 60, endMin: 120 },
      { ...timed, endMin: 600, allDay: true },
      { startMin: 60, endMin: 120 },
    ],
    [
      'off: the remembered times come back',
      allDay,
      { startMin: 615, endMin: 700 },
      { ...allDay, allDay: false, startMin: 615, endMin: 700 },
      { startMin: 615, endMin: 700 },
    ],
    [
      'off: nothing remembered gives 09:00 and the default length',
      allDay,
      null,
      { ...allDay, allDay: false, startMin: 540, endMin: 630 },
      null,
    ],
    [
      'off: valid current times that are not the whole day stay',
      { ...timed, allDay: true },
      null,
      { ...timed, allDay: false },
      null,
    ],
  ])('%s', (_name, form, remembered, fields, remember) => {
    expect(toggledAllDay(form, remembered, 90)).toEqual({ fields, remember });
  });

  it('off near the end of the day keeps the default length inside the day', () => {
    expect(toggledAllDay(allDay, null, 1200).fields).toMatchObject({ startMin: 540, endMin: 1440 });
  });
});

describe('time summary', () => {
  const block = {
    id: 'b',
    title: 'B',
    date: '2026-03-04',
    startMin: 540,
    endMin: 600,
    category: 'focus',
    status: 'confirmed',
  };
  it.each([
    ['nothing set offers to add them', {}, '2026-03-04 09:00–10:00 · Add alert or repeat'],
    ['repeat and reminder joined', { repeat: 'day', alertMinutes: 0 }, '2026-03-04 09:00–10:00 · Daily · At start'],
    ['all-day', { allDay: true, alertMinutes: 1440 }, '2026-03-04 All day · 1440 minutes before'],
  ])('%s', (_name, fields, text) => {
    expect(timeSummary(formOf(blockItem({ ...block, ...fields })))).toBe(text);
  });
});

describe('time summary of an event over several days', () => {
  const form = {
    ...formOf(
      blockItem({
        id: 'e',
        title: 'Trip',
        date: '2026-03-04',
        startMin: 0,
        endMin: 60,
        category: 'focus',
        status: 'confirmed',
      }),
    ),
  };
  it.each([
    [
      'timed: both ends with their days',
      { startMin: 1320, endDate: '2026-03-06', endMin: 120 },
      '2026-03-04 22:00 – 2026-03-06 02:00',
    ],
    [
      'timed: an end at midnight is 24:00 of its day',
      { startMin: 600, endDate: '2026-03-05', endMin: 1440 },
      '2026-03-04 10:00 – 2026-03-05 24:00',
    ],
    ['all day: the first and the last day', { allDay: true, endDate: '2026-03-06' }, '2026-03-04 – 2026-03-06 All day'],
  ])('%s', (_name, fields, when) => {
    expect(timeSummary({ ...form, ...fields })).toBe(`${when} · Add alert or repeat`);
  });
});
