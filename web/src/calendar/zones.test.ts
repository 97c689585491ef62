import { describe, expect, it } from 'vitest';
import { weekDays } from './dates';
import {
  cityLabel,
  cleanZoneList,
  filterZoneGroups,
  toggledZones,
  zoneChoices,
  zoneColumns,
  zoneGroups,
} from './zones';

const NY = 'America/New_York';

describe('comparison zone hour labels', () => {
  // 2026-03-08 is the spring-forward Sunday in New York; London and Kathmandu do not change that week.
  const cases: {
    name: string;
    zone: string;
    anchor: string;
    hour: number;
    text: string;
    mark: string | null;
  }[] = [
    {
      name: 'half-hour zone, same day',
      zone: 'Asia/Kolkata',
      anchor: '2026-03-02',
      hour: 0,
      text: '10:30',
      mark: null,
    },
    {
      name: 'half-hour zone past midnight',
      zone: 'Asia/Kolkata',
      anchor: '2026-03-02',
      hour: 14,
      text: '00:30',
      mark: null,
    },
    {
      name: 'half-hour zone, 24h row',
      zone: 'Asia/Kolkata',
      anchor: '2026-03-02',
      hour: 24,
      text: '10:30',
      mark: '+1d',
    },
    {
      name: 'row showing 00:00 of the next day',
      zone: 'Asia/Tokyo',
      anchor: '2026-03-02',
      hour: 10,
      text: '00:00',
      mark: '+1d',
    },
    {
      name: 'zone behind, first row',
      zone: 'Pacific/Honolulu',
      anchor: '2026-03-02',
      hour: 0,
      text: '19:00',
      mark: '-1d',
    },
    { name: 'quarter-hour zone', zone: 'Asia/Kathmandu', anchor: '2026-03-02', hour: 9, text: '19:45', mark: null },
    { name: 'before the base change', zone: 'Europe/London', anchor: '2026-03-08', hour: 1, text: '06:00', mark: null },
    { name: 'after the base change', zone: 'Europe/London', anchor: '2026-03-08', hour: 3, text: '07:00', mark: null },
    {
      name: 'evening after the change',
      zone: 'Asia/Kathmandu',
      anchor: '2026-03-08',
      hour: 12,
      text: '21:45',
      mark: null,
    },
  ];
  it.each(cases)('$name: $zone at $hour h of $anchor', ({ zone, anchor, hour, text, mark }) => {
    const [column] = zoneColumns([zone], NY, anchor, weekDays(anchor), 'en');
    const label = column.hours[hour];
    expect(label.text).toBe(text);
    expect(label.dayMark).toBe(mark);
  });

  it('writes the day mark in Chinese', () => {
    const [column] = zoneColumns(['Pacific/Honolulu'], NY, '2026-03-02', weekDays('2026-03-02'), 'zh');
    expect(column.hours[0].dayMark).toBe('-1日');
    expect(column.hours[0].title).toBe('Honolulu · 2026-03-01 19:00'.replace('Honolulu', '檀香山 · Honolulu'));
  });

  it('puts the base zone last with 00:00 to 24:00 and the next date on the last row', () => {
    const columns = zoneColumns(
      ['Asia/Tokyo', NY, 'Asia/Tokyo'.replace('Tokyo', 'Kolkata')],
      NY,
      '2026-03-02',
      [],
      'en',
    );
    expect(columns.map((c) => c.zone)).toEqual(['Asia/Tokyo', 'Asia/Kolkata', NY]);
    const base = columns[2];
    expect(base.base).toBe(true);
    expect(base.hours).toHaveLength(25);
    expect(base.hours[0].text).toBe('00:00');
    expect(base.hours[24].text).toBe('24:00');
    expect(base.hours[24].title).toBe('New York · 2026-03-03 00:00');
    expect(base.hours[9].title).toBe('New York · 2026-03-02 09:00');
  });
});

describe('comparison zone headers', () => {
  const cases: {
    name: string;
    zone: string;
    anchor: string;
    header: string;
    title: string;
  }[] = [
    {
      name: 'base zone, offset changes within the week',
      zone: NY,
      anchor: '2026-03-08',
      header: 'GMT-4*',
      title: 'New York · America/New_York · offset changes this week, times based on 2026-03-08',
    },
    {
      name: 'base zone, quiet week',
      zone: NY,
      anchor: '2026-03-16',
      header: 'GMT-4',
      title: 'New York · America/New_York',
    },
    {
      name: 'half-hour zone',
      zone: 'Asia/Kolkata',
      anchor: '2026-03-08',
      header: 'GMT+5:30',
      title: 'Kolkata · Asia/Kolkata',
    },
    {
      name: 'zone west of the base',
      zone: 'America/Denver',
      anchor: '2026-03-16',
      header: 'GMT-6',
      title: 'Denver · America/Denver',
    },
    {
      name: 'southern zone leaving summer time',
      zone: 'Australia/Adelaide',
      anchor: '2026-04-01',
      header: 'GMT+10:30*',
      title: 'Adelaide · Australia/Adelaide · offset changes this week, times based on 2026-04-01',
    },
  ];
  it.each(cases)('$name', ({ zone, anchor, header, title }) => {
    const column = zoneColumns([zone], NY, anchor, weekDays(anchor), 'en').find((c) => c.zone === zone)!;
    expect(column.header).toBe(header);
    expect(column.headerTitle).toBe(title);
  });

  it('names the base-zone change in Chinese', () => {
    const [column] = zoneColumns([], NY, '2026-03-08', weekDays('2026-03-08'), 'zh');
    expect(column.headerTitle).toBe('纽约 · New York · America/New_York · 本周时差变化，时间列以 2026-03-08 为基准');
  });
});

describe('stored comparison zones', () => {
  it('keeps canonical names once and drops what the platform rejects', () => {
    expect(
      cleanZoneList(['Asia/Calcutta', 'Asia/Kolkata', 'Nowhere/City', 'Etc/UTC', 'UTC', 7, 'Europe/Kiev']),
    ).toEqual(['Asia/Kolkata', 'UTC', 'Europe/Kyiv']);
  });

  it('toggles a chosen zone', () => {
    expect(toggledZones(['Asia/Tokyo'], 'Europe/Paris')).toEqual(['Asia/Tokyo', 'Europe/Paris']);
    expect(toggledZones(['Asia/Tokyo', 'Europe/Paris'], 'Asia/Tokyo')).toEqual(['Europe/Paris']);
  });
});

describe('city labels', () => {
  it.each([
    ['Asia/Calcutta', 'en', 'Kolkata'],
    ['Asia/Kolkata', 'zh', '加尔各答 · Kolkata'],
    ['UTC', 'en', 'Coordinated Universal Time · UTC'],
    ['America/Argentina/Buenos_Aires', 'en', 'Argentina / Buenos Aires'],
    ['Asia/Ho_Chi_Minh', 'zh', 'Ho Chi Minh'],
  ] as const)('%s in %s', (zone, locale, label) => {
    expect(cityLabel(zone, locale)).toBe(label);
  });
});

describe('zone picker groups', () => {
  const supported = [
    'Asia/Shanghai',
    'Asia/Kathmandu',
    'Asia/Tokyo',
    'Europe/Paris',
    'Pacific/Honolulu',
    'Asia/Calcutta',
  ];
  const choices = zoneChoices('Asia/Shanghai', '2026-03-02', 'en', supported);

  it('offers UTC, the popular zones and the platform zones once each', () => {
    const zones = choices.map((c) => c.zone);
    expect(zones.slice(0, 8)).toEqual([
      'UTC',
      'America/Los_Angeles',
      'America/New_York',
      'Europe/London',
      'Europe/Brussels',
      'Asia/Kolkata',
      'Asia/Tokyo',
      'Australia/Sydney',
    ]);
    expect(new Set(zones).size).toBe(zones.length);
    const kathmandu = choices.find((c) => c.zone === 'Asia/Kathmandu')!;
    expect(kathmandu.offset).toBe('GMT+5:45');
    expect(kathmandu.offsetMinutes).toBe(345);
    expect(kathmandu.searchText).toBe(`Asia/Kathmandu Kathmandu ${kathmandu.longName} GMT+5:45`);
  });

  it('splits added, popular and the rest sorted by offset', () => {
    const groups = zoneGroups(choices, ['Asia/Tokyo', 'Asia/Shanghai', 'Europe/Paris'], 'Asia/Shanghai');
    expect(groups.added.map((c) => c.zone)).toEqual(['Asia/Tokyo', 'Europe/Paris']);
    expect(groups.popular.map((c) => c.zone)).toEqual([
      'America/Los_Angeles',
      'America/New_York',
      'Europe/London',
      'Europe/Brussels',
      'Asia/Kolkata',
      'Australia/Sydney',
    ]);
    expect(groups.all.map((c) => c.zone)).toEqual(['Pacific/Honolulu', 'UTC', 'Asia/Kathmandu']);
  });

  it('filters by city, zone name or offset', () => {
    const groups = zoneGroups(choices, ['Asia/Tokyo'], 'Asia/Shanghai');
    const byOffset = filterZoneGroups(groups, 'gmt+5:45');
    expect([...byOffset.added, ...byOffset.popular, ...byOffset.all].map((c) => c.zone)).toEqual(['Asia/Kathmandu']);
    const byCity = filterZoneGroups(groups, 'tokyo');
    expect(byCity.added.map((c) => c.zone)).toEqual(['Asia/Tokyo']);
    expect(byCity.all).toEqual([]);
    const none = filterZoneGroups(groups, 'atlantis');
    expect(none.added.length + none.popular.length + none.all.length).toBe(0);
  });
});
