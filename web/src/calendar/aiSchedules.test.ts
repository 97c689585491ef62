import { describe, expect, it } from 'vitest';
import { readSchedules, runsOn, type AiSchedule } from './aiSchedules';

const schedule = (fields: Partial<AiSchedule>): AiSchedule => ({
  source: 'claude',
  id: 's1',
  name: 'Digest',
  cron: null,
  rrule: null,
  enabled: true,
  lastRunAt: null,
  ...fields,
});

// 2026-12-14 is a Monday, 2026-12-19 a Saturday, 2026-12-20 a Sunday.
const minutesOn = (s: AiSchedule, date: string) => runsOn([s], date).map((run) => run.minute);

describe('cron schedules', () => {
  const cases: { cron: string; date: string; minutes: number[] }[] = [
    { cron: '0 9 * * 1-5', date: '2026-12-14', minutes: [540] },
    { cron: '0 9 * * 1-5', date: '2026-12-19', minutes: [] },
    { cron: '0 9 * * 7', date: '2026-12-20', minutes: [540] }, // 7 is Sunday
    { cron: '0 9 * * 0', date: '2026-12-20', minutes: [540] },
    { cron: '*/20 8 * * *', date: '2026-12-16', minutes: [480, 500, 520] },
    { cron: '30 22/1 * * *', date: '2026-12-16', minutes: [1350, 1410] }, // a number with a step runs to the maximum
    { cron: '15 6,18 * * *', date: '2026-12-16', minutes: [375, 1095] },
    { cron: '0 12 16 * *', date: '2026-12-16', minutes: [720] },
    { cron: '0 12 15 * *', date: '2026-12-16', minutes: [] },
    { cron: '0 12 15 * 3', date: '2026-12-16', minutes: [720] }, // either day field matches (Wednesday)
    { cron: '0 12 16 * 1', date: '2026-12-16', minutes: [720] },
    { cron: '0 12 17 * 1', date: '2026-12-16', minutes: [] },
    { cron: '0 12 * 1 *', date: '2026-12-16', minutes: [] }, // January only
    { cron: '0 12 * 11-12 *', date: '2026-12-16', minutes: [720] },
    // unreadable: the schedule is ignored
    { cron: '0 9 * * 1-5/0', date: '2026-12-14', minutes: [] },
    { cron: '*/0 9 * * *', date: '2026-12-14', minutes: [] },
    { cron: '60 9 * * *', date: '2026-12-14', minutes: [] },
    { cron: '0 24 * * *', date: '2026-12-14', minutes: [] },
    { cron: '0 9 * * 5-1', date: '2026-12-14', minutes: [] },
    { cron: '0 9 0 * *', date: '2026-12-14', minutes: [] },
    { cron: '0 9 * *', date: '2026-12-14', minutes: [] },
    { cron: '0 9 * * MON', date: '2026-12-14', minutes: [] },
  ];
  it.each(cases)('"$cron" on $date', ({ cron, date, minutes }) => {
    expect(minutesOn(schedule({ cron }), date)).toEqual(minutes);
  });
});

describe('RRULE schedules', () => {
  const cases: { rrule: string; date: string; minutes: number[] }[] = [
    { rrule: 'RRULE:FREQ=DAILY;BYHOUR=9;BYMINUTE=30', date: '2026-12-19', minutes: [570] },
    { rrule: 'FREQ=WEEKLY;BYDAY=MO,WE;BYHOUR=8,17;BYMINUTE=0', date: '2026-12-16', minutes: [480, 1020] },
    { rrule: 'FREQ=WEEKLY;BYDAY=MO,WE;BYHOUR=8;BYMINUTE=0', date: '2026-12-17', minutes: [] },
    { rrule: 'FREQ=WEEKLY;BYDAY=1MO;BYHOUR=8;BYMINUTE=0', date: '2026-12-14', minutes: [480] }, // last two characters
    { rrule: 'FREQ=HOURLY;BYHOUR=9,10', date: '2026-12-16', minutes: [540, 600] },
    {
      rrule: 'FREQ=HOURLY;BYMINUTE=45',
      date: '2026-12-16',
      minutes: Array.from({ length: 24 }, (_, h) => h * 60 + 45),
    },
    { rrule: 'FREQ=DAILY;INTERVAL=1;BYHOUR=7;BYMINUTE=5', date: '2026-12-16', minutes: [425] },
    // unreadable
    { rrule: 'FREQ=DAILY;INTERVAL=2;BYHOUR=7;BYMINUTE=5', date: '2026-12-16', minutes: [] },
    { rrule: 'FREQ=MONTHLY;BYHOUR=7;BYMINUTE=5', date: '2026-12-16', minutes: [] },
    { rrule: 'FREQ=DAILY;BYHOUR=7', date: '2026-12-16', minutes: [] },
    { rrule: 'FREQ=DAILY;BYHOUR=25;BYMINUTE=0', date: '2026-12-16', minutes: [] },
  ];
  it.each(cases)('"$rrule" on $date', ({ rrule, date, minutes }) => {
    expect(minutesOn(schedule({ rrule }), date)).toEqual(minutes);
  });
});

describe('runs of a day', () => {
  it('sorts by minute then name and leaves disabled schedules out', () => {
    const runs = runsOn(
      [
        schedule({ id: 'a', name: 'Zeta', cron: '0 9 * * *', source: 'codex' }),
        schedule({ id: 'b', name: 'Alpha', cron: '0 9 * * *' }),
        schedule({ id: 'c', name: 'Early', rrule: 'FREQ=DAILY;BYHOUR=6;BYMINUTE=0' }),
        schedule({ id: 'd', name: 'Off', cron: '0 5 * * *', enabled: false }),
      ],
      '2026-12-16',
    );
    expect(runs.map((run) => `${run.minute} ${run.name} ${run.source}`)).toEqual([
      '360 Early claude',
      '540 Alpha claude',
      '540 Zeta codex',
    ]);
  });

  it('reads the command answer and skips malformed entries', () => {
    expect(
      readSchedules([
        { source: 'codex', id: 'x', name: 'Nightly', cron: '0 2 * * *', rrule: null, enabled: true, lastRunAt: null },
        { source: 'codex', name: 'no id' },
        'text',
      ]),
    ).toEqual([
      { source: 'codex', id: 'x', name: 'Nightly', cron: '0 2 * * *', rrule: null, enabled: true, lastRunAt: null },
    ]);
    expect(readSchedules({})).toEqual([]);
  });
});
