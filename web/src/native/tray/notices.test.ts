import { describe, expect, it } from 'vitest';
import type { TrayAgenda, TrayRow } from './agenda';
import { MAX_NOTICES, trayNotices } from './notices';

const at = (h: number, m: number) => new Date(2026, 11, 17, h, m).getTime();

function row(id: string, startMin: number, extra: Partial<TrayRow> = {}): TrayRow {
  return {
    id,
    title: `Title ${id}`,
    date: '2026-12-17',
    startMin,
    endMin: startMin + 30,
    local: true,
    provider: 'local',
    ...extra,
  };
}

describe('the tray reminders', () => {
  const now = at(13, 0);
  it('gives one notice per row not yet started, ten minutes before, nearest first', () => {
    const cases: [string, TrayAgenda, string[]][] = [
      ['nothing', { focus: null, upcoming: [] }, []],
      ['a started focus has none', { focus: row('in', 770), upcoming: [row('next', 840)] }, ['next@' + at(14, 0)]],
      ['a future focus has one', { focus: row('f', 840), upcoming: [] }, ['f@' + at(14, 0)]],
      ['inside the ten minutes: too late', { focus: row('soon', 785), upcoming: [] }, []],
      ['exactly ten minutes ahead: due now, none', { focus: row('edge', 790), upcoming: [] }, []],
      [
        'sorted by time, instants win over minutes',
        {
          focus: null,
          upcoming: [row('late', 900), row('inst', 0, { startInstant: new Date(at(13, 30)).toISOString() })],
        },
        ['inst@' + at(13, 30), 'late@' + at(15, 0)],
      ],
      ['one row twice: one notice', { focus: row('x', 840), upcoming: [row('x', 840)] }, ['x@' + at(14, 0)]],
    ];
    for (const [name, agenda, keys] of cases)
      expect(
        trayNotices(agenda, now).map((n) => n.key),
        name,
      ).toEqual(keys);
  });

  it('titles the notice with the row, says when it starts and carries the row', () => {
    const meeting = row('m', 840, { link: 'https://meet.google.com/a-b-c', local: false, provider: 'google' });
    const [notice] = trayNotices({ focus: null, upcoming: [meeting] }, now);
    expect(notice).toEqual({
      key: `m@${at(14, 0)}`,
      title: 'Title m',
      body: 'Starts in 10 min · 14:00',
      at: at(13, 50),
      event: meeting,
    });
  });

  it('keeps the nearest 64', () => {
    const upcoming = Array.from({ length: 70 }, (_, i) => row(`r${69 - i}`, 800 + (69 - i)));
    const notices = trayNotices({ focus: null, upcoming }, now);
    expect(notices).toHaveLength(MAX_NOTICES);
    expect(notices[0].event.id).toBe('r0');
    expect(notices[63].event.id).toBe('r63');
  });
});

describe('the Notifications switch', () => {
  it('is on until turned off, and tells its listeners', async () => {
    const { setTrayNoticesEnabled, trayNoticesEnabled, onTrayNoticesChange } = await import('./noticePreference');
    const stored = new Map<string, string>();
    const storage = {
      getItem: (k: string) => stored.get(k) ?? null,
      setItem: (k: string, v: string) => void stored.set(k, v),
    } as unknown as Storage;
    expect(trayNoticesEnabled(storage)).toBe(true);
    const heard: boolean[] = [];
    const stop = onTrayNoticesChange((on) => heard.push(on));
    setTrayNoticesEnabled(false, storage);
    expect(trayNoticesEnabled(storage)).toBe(false);
    setTrayNoticesEnabled(true, storage);
    expect(trayNoticesEnabled(storage)).toBe(true);
    stop();
    expect(heard).toEqual([false, true]);
  });
});
