import { describe, expect, it } from 'vitest';
import {
  aggregatePeriod,
  comparisonMap,
  daySegments,
  daysBegun,
  itemChange,
  periodBoundaries,
  type SummaryRow,
} from './aggregate';
import { defaultRules, makeClassifier } from './categories';

const H = 3_600_000;
const classifier = makeClassifier(defaultRules);
const row = (hour: number, app: string, ms: number, extra: Partial<SummaryRow> = {}): SummaryRow => ({
  hour,
  app,
  bundle: '',
  title: '',
  site: '',
  ms,
  ...extra,
});

describe('aggregation of a period', () => {
  const boundaries = [0, H, 2 * H, 3 * H];

  it('adds rows to columns, categories and ranked items', () => {
    const period = aggregatePeriod(
      {
        rows: [
          row(0, 'Terminal', 600_000, { bundle: 'XTerm', title: 'vim' }),
          row(H, 'Terminal', 300_000, { bundle: 'XTerm', title: 'vim' }),
          row(H, 'Google Chrome', 240_000, { bundle: 'Google-chrome', title: 'Figma – Board', site: 'figma.com' }),
          row(H, 'Slack', 900, { bundle: 'Slack' }),
          row(5 * H, 'Terminal', 999_999), // outside the period
          row(2 * H, 'Terminal', 0),
        ],
        afk: [],
      },
      classifier,
      boundaries,
    );
    expect(period.total).toBe(600_000 + 300_000 + 240_000 + 900);
    expect(period.columns.map((c) => c.total)).toEqual([600_000, 540_900, 0]);
    expect(period.byCategory).toEqual({ dev: 900_000, design: 240_000, comm: 900, web: 0, fun: 0, other: 0 });
    expect(period.columns[1].byApp).toEqual({ Terminal: 300_000, 'Google Chrome': 240_000, Slack: 900 });
    // An item of 900 ms counts in the totals but is not listed.
    expect(period.apps.map((i) => [i.label, i.category, i.ms])).toEqual([
      ['Terminal', 'dev', 900_000],
      ['Google Chrome', 'web', 240_000],
    ]);
    expect(period.titles.map((i) => [i.key, i.category])).toEqual([
      ['XTerm\0vim', 'dev'],
      ['Google-chrome\0Figma – Board', 'design'],
    ]);
    expect(period.sites).toEqual([
      { key: 'figma.com', label: 'figma.com', app: 'Google Chrome', category: 'design', ms: 240_000 },
    ]);
  });

  it('merges apps of one class under the first name', () => {
    const period = aggregatePeriod(
      {
        rows: [row(0, 'Editor', 5000, { bundle: 'Gedit' }), row(0, 'Text Editor', 7000, { bundle: 'Gedit' })],
        afk: [],
      },
      classifier,
      boundaries,
    );
    expect(period.apps).toEqual([{ key: 'Gedit', label: 'Editor', app: 'Editor', category: 'other', ms: 12_000 }]);
  });

  it('counts away time only in hours with recorded use', () => {
    const period = aggregatePeriod(
      {
        rows: [row(H, 'Terminal', 60_000)],
        afk: [
          { hour: 0, ms: 120_000 },
          { hour: H, ms: 30_000 },
          { hour: 9 * H, ms: 30_000 },
        ],
      },
      classifier,
      boundaries,
    );
    expect(period.afk).toBe(30_000);
  });

  it('compares items with the period before', () => {
    const before = aggregatePeriod(
      { rows: [row(0, 'Terminal', 120_000), row(0, 'Slack', 59_000)], afk: [] },
      classifier,
      boundaries,
    );
    const map = comparisonMap(before);
    expect(itemChange(180_000, map.get('Terminal'))).toEqual({ kind: 'change', arrow: '↑', percent: 50 });
    expect(itemChange(60_000, map.get('Terminal'))).toEqual({ kind: 'change', arrow: '↓', percent: 50 });
    expect(itemChange(300_000, map.get('Slack'))).toEqual({ kind: 'new' });
    expect(itemChange(300_000, map.get('Unknown'))).toEqual({ kind: 'new' });
  });
});

describe('day segments', () => {
  const interval = (start: number, end: number, app: string) => ({ start, end, app, bundle: '', title: '', site: '' });
  it.each([
    ['9 s apart: one segment', 9_000, 1],
    ['10 s apart: one segment', 10_000, 1],
    ['11 s apart: two', 11_000, 2],
  ])('%s', (_name, gap, count) => {
    const segments = daySegments(
      { window: [interval(1000, 2000, 'Terminal'), interval(2000 + gap, 5000 + gap, 'Terminal')], afk: [] },
      classifier,
      0,
      100_000,
    );
    expect(segments).toHaveLength(count);
  });

  it('cuts to the day, skips what lies outside and places by fraction', () => {
    const segments = daySegments(
      {
        window: [interval(-500, 1000, 'Terminal'), interval(1000, 3000, 'Slack'), interval(5000, 6000, 'Slack')],
        afk: [],
      },
      classifier,
      0,
      4000,
    );
    expect(segments.map((s) => [s.app, s.category, s.start, s.end, s.left, s.width])).toEqual([
      ['Terminal', 'dev', 0, 1000, 0, 0.25],
      ['Slack', 'comm', 1000, 3000, 0.25, 0.5],
    ]);
  });
});

describe('periods', () => {
  it('a week starts on Monday and its average counts the days begun', () => {
    const wednesday = new Date(2026, 2, 4, 15).getTime(); // Wednesday 4 March 2026
    const week = periodBoundaries(wednesday, 'week', 0);
    expect(week).toHaveLength(8);
    expect(new Date(week[0]).getDay()).toBe(1);
    expect(new Date(week[0]).getDate()).toBe(2);
    expect(daysBegun(week, wednesday)).toBe(3);
    expect(new Date(periodBoundaries(wednesday, 'week', 1)[0]).getDate()).toBe(23);
  });
  it('a day has a column per clock hour and a month one per day', () => {
    const now = new Date(2026, 1, 10, 12).getTime();
    expect(periodBoundaries(now, 'day', 1)).toHaveLength(25);
    expect(new Date(periodBoundaries(now, 'day', 1)[0]).getDate()).toBe(9);
    expect(periodBoundaries(now, 'month', 0)).toHaveLength(29);
    expect(new Date(periodBoundaries(now, 'month', 1)[0]).getMonth()).toBe(0);
  });
});
