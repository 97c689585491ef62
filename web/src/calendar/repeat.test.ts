import { describe, expect, it } from 'vitest';
import {
  customRuleText,
  initialCustomRule,
  repeatOfRRule,
  repeatOfValue,
  repeatText,
  rruleOf,
  validCustomRule,
  type CustomRepeat,
  type Repeat,
} from './repeat';

// 2026-03-04 is a Wednesday (3).
const START = '2026-03-04';

describe('repeat texts', () => {
  it.each<[string, Repeat, string, string]>([
    ['never', 'none', 'Never', '永不'],
    ['daily', 'day', 'Daily', '每天'],
    ['yearly', 'year', 'Yearly', '每年'],
    [
      'every 2 weeks on two days until a date',
      { frequency: 'week', interval: 2, weekdays: [5, 3], end: { type: 'date', date: '2026-06-30' } },
      'Every 2 week(s) · Wed / Fri · End date 2026-06-30',
      '每 2 周 · 周三 / 周五 · 结束日期 2026-06-30',
    ],
    [
      'every 3 days, 10 times',
      { frequency: 'day', interval: 3, end: { type: 'count', count: 10 } },
      'Every 3 day(s) · After 10 times',
      '每 3 天 · 重复 10 次后',
    ],
    [
      'monthly without end',
      { frequency: 'month', interval: 1, end: { type: 'never' } },
      'Every 1 month(s) · Never',
      '每 1 月 · 永不',
    ],
  ])('%s', (_name, repeat, en, zh) => {
    expect(repeatText(repeat, 'en')).toBe(en);
    expect(repeatText(repeat, 'zh')).toBe(zh);
  });
});

describe('custom rules', () => {
  it.each<[string, Repeat, CustomRepeat]>([
    [
      'from nothing: weekly on the start’s weekday',
      'none',
      { frequency: 'week', interval: 1, weekdays: [3], end: { type: 'never' } },
    ],
    [
      'from a simple choice: its frequency',
      'month',
      { frequency: 'month', interval: 1, weekdays: [3], end: { type: 'never' } },
    ],
    [
      'from a custom rule: that rule',
      { frequency: 'day', interval: 4, end: { type: 'count', count: 3 } },
      { frequency: 'day', interval: 4, end: { type: 'count', count: 3 } },
    ],
  ])('the dialog starts %s', (_name, current, expected) => {
    expect(initialCustomRule(current, START)).toEqual(expected);
  });

  const weekly = (fields: Partial<CustomRepeat>): CustomRepeat => ({
    frequency: 'week',
    interval: 1,
    weekdays: [3],
    end: { type: 'never' },
    ...fields,
  });

  it.each<[string, CustomRepeat, string, boolean]>([
    ['a weekly rule on the start’s weekday', weekly({}), START, true],
    ['a weekly rule without the start’s weekday', weekly({ weekdays: [1, 5] }), START, false],
    ['a weekday out of range', weekly({ weekdays: [3, 7] }), START, false],
    ['interval 0', weekly({ interval: 0 }), START, false],
    ['interval 999', weekly({ interval: 999 }), START, true],
    ['interval 1000', weekly({ interval: 1000 }), START, false],
    ['a fractional interval', weekly({ interval: 1.5 }), START, false],
    ['count 0', weekly({ end: { type: 'count', count: 0 } }), START, false],
    ['count 999', weekly({ end: { type: 'count', count: 999 } }), START, true],
    ['an end on the start date', weekly({ end: { type: 'date', date: START } }), START, true],
    ['an end before the start', weekly({ end: { type: 'date', date: '2026-03-03' } }), START, false],
    ['an end that is no date', weekly({ end: { type: 'date', date: '2026-02-30' } }), START, false],
    ['an invalid start date', { frequency: 'day', interval: 1, end: { type: 'never' } }, '2026-13-01', false],
    ['daily rules need no weekdays', { frequency: 'day', interval: 2, end: { type: 'never' } }, START, true],
  ])('%s → %s', (_name, rule, start, valid) => {
    expect(validCustomRule(rule, start)).toBe(valid);
  });
});

describe('RRULE', () => {
  it.each<[string, Repeat, string | null]>([
    ['none writes nothing', 'none', null],
    ['daily', 'day', 'RRULE:FREQ=DAILY;INTERVAL=1;WKST=MO'],
    ['weekly names the start’s weekday', 'week', 'RRULE:FREQ=WEEKLY;INTERVAL=1;WKST=MO;BYDAY=WE'],
    [
      'weekly custom with days in week order and a count',
      { frequency: 'week', interval: 2, weekdays: [5, 0, 3], end: { type: 'count', count: 8 } },
      'RRULE:FREQ=WEEKLY;INTERVAL=2;WKST=MO;BYDAY=SU,WE,FR;COUNT=8',
    ],
    [
      'yearly until a date',
      { frequency: 'year', interval: 1, end: { type: 'date', date: '2030-03-04' } },
      'RRULE:FREQ=YEARLY;INTERVAL=1;WKST=MO;UNTIL=20300304',
    ],
  ])('%s', (_name, repeat, rrule) => {
    expect(rruleOf(repeat, START)).toBe(rrule);
  });

  it.each<[string, string, Repeat | null]>([
    ['a plain frequency is the simple choice', 'FREQ=MONTHLY', 'month'],
    ['the RRULE: prefix and WKST are accepted', 'RRULE:FREQ=DAILY;WKST=MO', 'day'],
    [
      'days, interval and count',
      'RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH;COUNT=5',
      { frequency: 'week', interval: 2, weekdays: [1, 4], end: { type: 'count', count: 5 } },
    ],
    [
      'an UNTIL date-time gives its date',
      'FREQ=DAILY;UNTIL=20260401T235959Z',
      { frequency: 'day', interval: 1, end: { type: 'date', date: '2026-04-01' } },
    ],
    ['ordinal days cannot be shown', 'FREQ=MONTHLY;BYDAY=2TU', null],
    ['other parts cannot be shown', 'FREQ=MONTHLY;BYMONTHDAY=15', null],
    ['COUNT and UNTIL together are refused', 'FREQ=DAILY;COUNT=3;UNTIL=20260401', null],
    ['an unknown frequency is refused', 'FREQ=HOURLY', null],
    ['interval 0 is refused', 'FREQ=DAILY;INTERVAL=0', null],
    ['a repeated part is refused', 'FREQ=DAILY;FREQ=WEEKLY', null],
  ])('%s', (_name, text, repeat) => {
    expect(repeatOfRRule(text)).toEqual(repeat);
  });

  it.each<Repeat>([
    'day',
    'year',
    { frequency: 'week', interval: 3, weekdays: [1, 3], end: { type: 'date', date: '2026-12-31' } },
    { frequency: 'month', interval: 6, end: { type: 'count', count: 4 } },
  ])('a rule survives the round trip %#', (repeat) => {
    const back = repeatOfRRule(rruleOf(repeat, START)!);
    expect(back).toEqual(repeat);
  });

  it.each<[unknown, Repeat]>([
    [null, 'none'],
    ['week', 'week'],
    ['RRULE:FREQ=YEARLY', 'year'],
    ['something a peer sent', 'none'],
    [
      { frequency: 'day', interval: 2, end: { type: 'count', count: 3 } },
      { frequency: 'day', interval: 2, end: { type: 'count', count: 3 } },
    ],
  ])('a carried repeat value %# reads as a rule', (value, repeat) => {
    expect(repeatOfValue(value)).toEqual(repeat);
  });

  it('custom rule text sorts the weekdays', () => {
    expect(customRuleText({ frequency: 'week', interval: 1, weekdays: [6, 1], end: { type: 'never' } }, 'en')).toBe(
      'Every 1 week(s) · Mon / Sat · Never',
    );
  });
});
