import { describe, expect, it } from 'vitest';
import {
  chooseRepeat,
  endOfLocalDay,
  repeatChoiceOf,
  repeatEndOf,
  standardRule,
  startingEnd,
  withEnd,
  withInterval,
  type RepeatRule,
} from './repeatRule';

const DUE = '2026-03-10T09:30:00';

describe('repeat choice of stored rules', () => {
  it.each([
    [undefined, 'none'],
    [null, 'none'],
    [[], 'none'],
    [[{ frequency: 'daily', interval: 1 }], 'daily'],
    [[{ frequency: 'weekly', interval: 2, end: { count: 5 } }], 'weekly'],
    [[{ frequency: 'monthly', interval: 1, daysOfWeek: [] }], 'monthly'],
    [[{ frequency: 'yearly', interval: 1, firstDayOfWeek: 2 }], 'yearly'],
    [[{ frequency: 'weekly', interval: 1, daysOfWeek: [{ day: 2, week: 0 }] }], 'custom'],
    [[{ frequency: 'monthly', interval: 1, daysOfMonth: [1, 15] }], 'custom'],
    [[{ frequency: 'yearly', interval: 1, monthsOfYear: [3] }], 'custom'],
    [[{ frequency: 'yearly', interval: 1, weeksOfYear: [10] }], 'custom'],
    [[{ frequency: 'yearly', interval: 1, daysOfYear: [100] }], 'custom'],
    [[{ frequency: 'monthly', interval: 1, setPositions: [-1], daysOfWeek: [{ day: 6, week: 0 }] }], 'custom'],
    [
      [
        { frequency: 'daily', interval: 1 },
        { frequency: 'weekly', interval: 1 },
      ],
      'custom',
    ],
    [[{ frequency: 'hourly', interval: 1 }], 'custom'],
    ['FREQ=DAILY', 'custom'],
  ])('%j is %s', (rules, choice) => {
    expect(repeatChoiceOf(rules)).toBe(choice);
  });
});

describe('choosing a frequency', () => {
  const custom = [{ frequency: 'monthly', interval: 1, daysOfMonth: [1, 15], end: { count: 4 } }];

  it('keeps an imported custom rule unchanged, object for object, until a standard frequency replaces it', () => {
    const kept = chooseRepeat(custom, 'custom', DUE);
    expect(kept).toEqual({ ok: true, rules: custom });
    expect(kept.ok && kept.rules).toBe(custom);
    expect(chooseRepeat(custom, 'weekly', DUE)).toEqual({ ok: true, rules: [{ frequency: 'weekly', interval: 1 }] });
    expect(chooseRepeat(custom, 'none', DUE)).toEqual({ ok: true, rules: [] });
  });

  it('needs a due date to turn repeat on, never to turn it off', () => {
    expect(chooseRepeat([], 'daily', undefined)).toEqual({ ok: false, reason: 'needs-due' });
    expect(chooseRepeat([], 'daily', '')).toEqual({ ok: false, reason: 'needs-due' });
    expect(chooseRepeat([{ frequency: 'daily', interval: 3 }], 'none', null)).toEqual({ ok: true, rules: [] });
  });

  it('starts a new rule at interval 1 and leaves the current frequency as it is', () => {
    const every3 = [{ frequency: 'daily', interval: 3, end: { count: 2 } }];
    expect(chooseRepeat(every3, 'daily', DUE)).toEqual({ ok: true, rules: every3 });
    expect(chooseRepeat(every3, 'yearly', DUE)).toEqual({ ok: true, rules: [{ frequency: 'yearly', interval: 1 }] });
  });
});

describe('interval and end', () => {
  const weekly: RepeatRule = { frequency: 'weekly', interval: 1 };

  it.each([
    [1, [{ frequency: 'weekly', interval: 1 }]],
    [10000, [{ frequency: 'weekly', interval: 10000 }]],
    [0, undefined],
    [10001, undefined],
    [2.5, undefined],
    [Number.NaN, undefined],
  ])('interval %s', (interval, rules) => {
    expect(withInterval(weekly, interval)).toEqual(rules);
  });

  it.each([
    [{ kind: 'count', count: 10 } as const, { count: 10 }],
    [{ kind: 'count', count: 10000 } as const, { count: 10000 }],
    [{ kind: 'count', count: 0 } as const, 'refused'],
    [{ kind: 'count', count: 10001 } as const, 'refused'],
    [{ kind: 'until', date: '2026-03-10' } as const, { until: endOfLocalDay('2026-03-10') }],
    [{ kind: 'until', date: '2026-03-09' } as const, 'refused'],
    [{ kind: 'until', date: 'soon' } as const, 'refused'],
    [{ kind: 'never' } as const, undefined],
  ])('end %j', (end, stored) => {
    const rules = withEnd({ ...weekly, end: { count: 3 } }, end, DUE);
    if (stored === 'refused') expect(rules).toBeUndefined();
    else expect(rules?.[0].end).toEqual(stored);
  });

  it('stores an end date as 23:59:59 local time of that day', () => {
    const at = new Date(endOfLocalDay('2026-12-31'));
    expect([at.getFullYear(), at.getMonth(), at.getDate(), at.getHours(), at.getMinutes(), at.getSeconds()]).toEqual([
      2026, 11, 31, 23, 59, 59,
    ]);
  });

  it('starts a count at 10 and an end date on the due day', () => {
    expect(startingEnd('count', DUE)).toEqual({ kind: 'count', count: 10 });
    expect(startingEnd('until', DUE)).toEqual({ kind: 'until', date: '2026-03-10' });
    expect(startingEnd('until', undefined)).toBeUndefined();
  });
});

describe('round trip through the editor', () => {
  // What the editor shows of a rule, written back as the editor would write it.
  function throughEditor(rules: unknown): unknown {
    const choice = repeatChoiceOf(rules);
    const chosen = chooseRepeat(rules, choice, DUE);
    if (!chosen.ok) throw new Error('refused');
    const rule = standardRule(chosen.rules);
    if (!rule) return chosen.rules;
    const withSameInterval = withInterval(rule, rule.interval)!;
    return withEnd(withSameInterval[0], repeatEndOf(rule), DUE);
  }

  it.each([
    [[]],
    [[{ frequency: 'daily', interval: 1 }]],
    [[{ frequency: 'weekly', interval: 2, end: { count: 7 } }]],
    [[{ frequency: 'monthly', interval: 12, end: { until: endOfLocalDay('2027-01-31') } }]],
    [[{ frequency: 'yearly', interval: 1, firstDayOfWeek: 2 }]],
    [[{ frequency: 'weekly', interval: 1, daysOfWeek: [{ day: 2, week: 0 }], end: { count: 3 } }]],
    [
      [
        { frequency: 'daily', interval: 1 },
        { frequency: 'monthly', interval: 1, setPositions: [-1], daysOfWeek: [{ day: 6, week: 0 }] },
      ],
    ],
  ])('%j comes back unchanged', (rules) => {
    expect(throughEditor(rules)).toEqual(rules);
  });

  it('shows an end date as the local day of the stored time', () => {
    const rule: RepeatRule = { frequency: 'daily', interval: 1, end: { until: endOfLocalDay('2026-05-01') } };
    expect(repeatEndOf(rule)).toEqual({ kind: 'until', date: '2026-05-01' });
    expect(repeatEndOf({ frequency: 'daily', interval: 1, end: { until: 'garbage' } })).toEqual({ kind: 'never' });
  });
});
