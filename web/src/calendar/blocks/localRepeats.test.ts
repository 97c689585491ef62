import { describe, expect, it } from 'vitest';
import {
  expandLocalRepeats,
  parseOccurrenceId,
  removeFromSeries,
  ruleDates,
  splitSeries,
  type RepeatRule,
} from './localRepeats';
import type { TimeBlock } from './timeBlock';

// 2026-05-04 is a Monday.
const series = (fields: Partial<TimeBlock> = {}): TimeBlock => ({
  id: 's1',
  title: 'Swim',
  date: '2026-05-04',
  startMin: 420,
  endMin: 480,
  category: 'life',
  status: 'confirmed',
  repeat: 'day',
  ...fields,
});

describe('dates of a repeat rule', () => {
  const rule = (fields: Partial<RepeatRule>): RepeatRule => ({
    frequency: 'day',
    interval: 1,
    end: { type: 'never' },
    ...fields,
  });
  it.each<[string, RepeatRule, string, string, string[]]>([
    ['daily', rule({}), '2026-05-04', '2026-05-07', ['2026-05-04', '2026-05-05', '2026-05-06', '2026-05-07']],
    [
      'every other day, three times',
      rule({ interval: 2, end: { type: 'count', count: 3 } }),
      '2026-05-04',
      '2026-06-01',
      ['2026-05-04', '2026-05-06', '2026-05-08'],
    ],
    [
      'weekly on Monday and Friday until a date',
      rule({ frequency: 'week', weekdays: [5, 1], end: { type: 'date', date: '2026-05-11' } }),
      '2026-05-04',
      '2026-06-01',
      ['2026-05-04', '2026-05-08', '2026-05-11'],
    ],
    [
      'every second week on Wednesday from a Wednesday',
      rule({ frequency: 'week', interval: 2, weekdays: [3] }),
      '2026-05-06',
      '2026-06-05',
      ['2026-05-06', '2026-05-20', '2026-06-03'],
    ],
    [
      'monthly on the 31st skips short months',
      rule({ frequency: 'month' }),
      '2026-01-31',
      '2026-05-31',
      ['2026-01-31', '2026-03-31', '2026-05-31'],
    ],
    ['yearly on 29 February', rule({ frequency: 'year' }), '2024-02-29', '2029-01-01', ['2024-02-29', '2028-02-29']],
  ])('%s', (_name, value, start, until, dates) => {
    expect(ruleDates(value, start, until)).toEqual(dates);
  });
});

describe('local repeating blocks', () => {
  it('show as occurrences in the range, without excluded dates; other blocks stay as they are', () => {
    const single: TimeBlock = { ...series({ id: 'one', repeat: undefined }) };
    const bound = series({ id: 'bound', calendarProvider: 'google', calendarId: 'work' });
    const shown = expandLocalRepeats(
      [series({ excludedDates: ['2026-05-06'] }), single, bound],
      '2026-05-05',
      '2026-05-07',
    );
    expect(shown.map((b) => [b.id, b.date, b.localSeriesId])).toEqual([
      ['s1:repeat:2026-05-05', '2026-05-05', 's1'],
      ['s1:repeat:2026-05-07', '2026-05-07', 's1'],
      ['one', '2026-05-04', undefined],
      ['bound', '2026-05-04', undefined],
    ]);
    expect(parseOccurrenceId('s1:repeat:2026-05-07')).toEqual({ seriesId: 's1', date: '2026-05-07' });
    expect(parseOccurrenceId('s1')).toBeNull();
  });

  let n = 0;
  const newId = () => `new-${++n}`;
  const change = { date: '2026-05-07', startMin: 540, endMin: 600 }; // Wednesday's occurrence to Thursday 09:00

  it('"this" excludes the date and adds a standalone copy with the change', () => {
    const { series: kept, added } = splitSeries(series(), '2026-05-06', 'this', change, newId);
    expect(kept).toMatchObject({ id: 's1', date: '2026-05-04', excludedDates: ['2026-05-06'], repeat: 'day' });
    expect(added).toEqual([
      expect.objectContaining({ date: '2026-05-07', startMin: 540, endMin: 600, repeat: 'none' }),
    ]);
    expect(added[0].id).not.toBe('s1');
  });

  it('"following" ends the series the day before and starts a shifted one, its count reduced', () => {
    const weekly = series({
      repeat: { frequency: 'week', interval: 1, weekdays: [1, 3], end: { type: 'count', count: 6 } },
      excludedDates: ['2026-05-04', '2026-05-13'],
    });
    const { series: ended, added } = splitSeries(weekly, '2026-05-06', 'following', change, newId);
    expect(ended).toMatchObject({
      repeat: { frequency: 'week', weekdays: [1, 3], end: { type: 'date', date: '2026-05-05' } },
      excludedDates: ['2026-05-04'],
    });
    expect(added[0]).toMatchObject({
      date: '2026-05-07',
      startMin: 540,
      repeat: { frequency: 'week', weekdays: [2, 4], end: { type: 'count', count: 5 } },
      excludedDates: ['2026-05-14'],
    });
  });

  it('"all" moves the whole series by the same days, weekdays and end date with it', () => {
    const weekly = series({
      repeat: { frequency: 'week', interval: 1, weekdays: [6, 1], end: { type: 'date', date: '2026-06-01' } },
    });
    const { series: moved, added } = splitSeries(
      weekly,
      '2026-05-09',
      'all',
      { date: '2026-05-10', startMin: 60, endMin: 90 },
      newId,
    );
    expect(added).toEqual([]);
    expect(moved).toMatchObject({
      id: 's1',
      date: '2026-05-05',
      startMin: 60,
      endMin: 90,
      repeat: { weekdays: [0, 2], end: { type: 'date', date: '2026-06-02' } },
    });
  });

  it('deleting keeps the series as the scope says: "this" excludes the date, "following" ends it the day before, "all" removes it', () => {
    const weekly = series({
      repeat: { frequency: 'week', interval: 1, weekdays: [1, 3], end: { type: 'count', count: 6 } },
      excludedDates: ['2026-05-04', '2026-05-13'],
    });
    expect(removeFromSeries(weekly, '2026-05-06', 'this')?.excludedDates).toEqual([
      '2026-05-04',
      '2026-05-13',
      '2026-05-06',
    ]);
    expect(removeFromSeries(weekly, '2026-05-06', 'following')).toMatchObject({
      repeat: { weekdays: [1, 3], end: { type: 'date', date: '2026-05-05' } },
      excludedDates: ['2026-05-04'],
    });
    expect(removeFromSeries(weekly, '2026-05-06', 'all')).toBeNull();
    expect(() => removeFromSeries(weekly, '2026-05-04', 'following')).toThrow();
  });

  it('"following" is refused on the first occurrence', () => {
    expect(() => splitSeries(series(), '2026-05-04', 'following', change, newId)).toThrow();
  });
});
