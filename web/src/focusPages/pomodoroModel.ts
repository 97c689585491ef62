// What the pomodoro page computes from the focus timer's stored state: the
// dial's remaining time, the main button, the selected mode, today's records
// and the duration texts.
import {
  DEFAULT_FOCUS_SETTINGS,
  elapsedOf,
  type FocusRecord,
  type FocusResult,
  type FocusSettings,
  type FocusTimer,
  type TimerMode,
} from '../plugins/builtin/pomodoro';

export const FOCUS_ACCENT = '#e5484d';
export const BREAK_ACCENT = '#3a9a5b';

export const accentOf = (mode: TimerMode) => (mode === 'focus' ? FOCUS_ACCENT : BREAK_ACCENT);

/** The mode a page opens on: the last result's next mode when it is a break. */
export function initialMode(lastResult: FocusResult | null): TimerMode {
  const next = lastResult?.nextMode;
  return next === 'short-break' || next === 'long-break' ? next : 'focus';
}

export function idleLengthMs(settings: FocusSettings, mode: TimerMode): number {
  const minutes = mode === 'focus' ? settings.focus : mode === 'short-break' ? settings.shortBreak : settings.longBreak;
  return (minutes || DEFAULT_FOCUS_SETTINGS.focus) * 60_000;
}

export interface Dial {
  remainingMs: number;
  totalMs: number;
  /** The arc's share of the circle: remaining ÷ total. */
  fraction: number;
  text: string;
}

/** Minutes and seconds, each two digits, after rounding up to whole seconds. */
export function clockText(ms: number): string {
  const seconds = Math.ceil(Math.max(0, ms) / 1000);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${pad(Math.floor(seconds / 60))}:${pad(seconds % 60)}`;
}

export function dialOf(timer: FocusTimer | null, settings: FocusSettings, mode: TimerMode, now: number): Dial {
  const totalMs = timer ? timer.durationMs : idleLengthMs(settings, mode);
  const remainingMs = timer ? timer.durationMs - elapsedOf(timer, now) : totalMs;
  return { remainingMs, totalMs, fraction: totalMs > 0 ? remainingMs / totalMs : 0, text: clockText(remainingMs) };
}

export type MainAction = 'start' | 'pause' | 'resume';
/** The main button: pause while running, resume a timer that has run, else start. */
export function mainAction(timer: FocusTimer | null): MainAction {
  if (timer?.status === 'running') return 'pause';
  if (timer && timer.elapsedMs > 0) return 'resume';
  return 'start';
}

export function localDateKey(at: number): string {
  const d = new Date(at);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

export function todaysRecords(records: FocusRecord[], now: number): FocusRecord[] {
  const today = localDateKey(now);
  return records.filter((r) => localDateKey(r.endedAt) === today);
}

/** Seconds below a minute, else minutes with at most one decimal (0 is 0 minutes). */
export function focusDurationText(
  ms: number,
  locale: 'en' | 'zh',
  units: { seconds: string; minutes: string },
): string {
  const lang = locale === 'zh' ? 'zh-CN' : 'en-US';
  if (ms > 0 && ms < 60_000) return `${Math.floor(ms / 1000)} ${units.seconds}`;
  const minutes = new Intl.NumberFormat(lang, { maximumFractionDigits: 1 }).format(ms / 60_000);
  return `${minutes} ${units.minutes}`;
}
