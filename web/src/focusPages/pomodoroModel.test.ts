import { describe, expect, it } from 'vitest';
import { DEFAULT_FOCUS_SETTINGS, type FocusRecord, type FocusTimer } from '../plugins/builtin/pomodoro';
import { clockText, dialOf, focusDurationText, initialMode, mainAction, todaysRecords } from './pomodoroModel';

const timer = (change: Partial<FocusTimer>): FocusTimer => ({
  id: 't',
  title: 'Write',
  mode: 'focus',
  status: 'running',
  startedAt: 0,
  segmentStartedAt: 0,
  elapsedMs: 0,
  durationMs: 25 * 60_000,
  ...change,
});

describe('the pomodoro dial', () => {
  it('shows the idle length with a full arc without a timer', () => {
    expect(dialOf(null, DEFAULT_FOCUS_SETTINGS, 'focus', 0)).toEqual({
      remainingMs: 1_500_000,
      totalMs: 1_500_000,
      fraction: 1,
      text: '25:00',
    });
    expect(dialOf(null, { focus: 50, shortBreak: 10, longBreak: 30 }, 'long-break', 0).text).toBe('30:00');
  });

  it('rounds the remaining time up to whole seconds', () => {
    const now = 10 * 60_000 + 400;
    expect(dialOf(timer({}), DEFAULT_FOCUS_SETTINGS, 'focus', now).text).toBe('15:00');
    expect(clockText(1)).toBe('00:01');
    expect(clockText(0)).toBe('00:00');
    const paused = timer({ status: 'paused', segmentStartedAt: null, elapsedMs: 60_000 });
    expect(dialOf(paused, DEFAULT_FOCUS_SETTINGS, 'focus', 99_999_999).text).toBe('24:00');
  });

  it.each([
    ['no timer', null, 'start'],
    ['running', timer({}), 'pause'],
    ['paused at 0', timer({ status: 'paused', segmentStartedAt: null }), 'start'],
    ['paused after running', timer({ status: 'paused', segmentStartedAt: null, elapsedMs: 1 }), 'resume'],
  ] as const)('main button: %s', (_name, t, action) => {
    expect(mainAction(t)).toBe(action);
  });

  it('opens on the break that the last result names', () => {
    const last = (nextMode: 'focus' | 'short-break' | 'long-break') => ({
      id: 'r',
      mode: 'focus' as const,
      title: '',
      target: null,
      durationMs: 1,
      endedAt: 1,
      nextMode,
    });
    expect(initialMode(last('long-break'))).toBe('long-break');
    expect(initialMode(last('short-break'))).toBe('short-break');
    expect(initialMode(last('focus'))).toBe('focus');
    expect(initialMode(null)).toBe('focus');
  });
});

describe("today's focus", () => {
  const units = { seconds: 'seconds', minutes: 'minutes' };
  it.each([
    [45_000, '45 seconds'],
    [90_000, '1.5 minutes'],
    [0, '0 minutes'],
    [25 * 60_000, '25 minutes'],
    [61_234, '1 minutes'],
  ])('%d ms reads %s', (ms, text) => {
    expect(focusDurationText(ms, 'en', units)).toBe(text);
  });

  it("counts records that ended on the page's day", () => {
    const now = new Date(2026, 5, 10, 12).getTime();
    const record = (endedAt: number): FocusRecord => ({
      id: String(endedAt),
      title: '',
      target: null,
      startedAt: endedAt - 1,
      endedAt,
      durationMs: 1,
      plannedMs: 1,
      outcome: 'completed',
    });
    const records = [
      record(new Date(2026, 5, 10, 0, 0).getTime()),
      record(new Date(2026, 5, 9, 23, 59).getTime()),
      record(new Date(2026, 5, 10, 23, 59).getTime()),
    ];
    expect(todaysRecords(records, now).map((r) => r.id)).toEqual([records[0].id, records[2].id]);
  });
});
