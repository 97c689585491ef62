// What the usage meters show of one agent account's limits (the core's
// `agent_rate_limits` answer): a label per allowance window, the share used,
// the bar's colour and when the window resets.
import type { Locale } from '../shell/i18n';

export interface LimitWindow {
  windowMinutes: number;
  usedPercent: number;
  resetsAt?: number | null;
}

export interface RateLimits {
  windows: LimitWindow[];
  plan?: string | null;
  updatedAt?: number | null;
}

/** The command-line agents whose account limits the core can read. */
export const USAGE_AGENTS = ['claude', 'codex', 'cursor', 'kimi'] as const;

export type MeterTone = 'red' | 'orange' | 'blue';

export interface WindowView {
  label: string;
  used: string;
  percent: number;
  tone: MeterTone;
  reset: string;
  stale: boolean;
}

export function windowLabel(minutes: number, locale: Locale): string {
  if (minutes === 0) return locale === 'zh' ? '本期额度' : 'Current period';
  if (minutes === 300) return locale === 'zh' ? '5 小时额度' : 'Session limit';
  if (minutes === 10080) return locale === 'zh' ? '每周额度' : 'Weekly';
  const hours = Math.round((minutes / 60) * 10) / 10;
  return locale === 'zh' ? `${hours} 小时额度` : `${hours}-hour limit`;
}

export function meterTone(percent: number): MeterTone {
  if (percent >= 90) return 'red';
  if (percent >= 75) return 'orange';
  return 'blue';
}

/** Counts down in minutes under an hour, hours and minutes under a day, else days and hours. */
export function resetCountdown(seconds: number, locale: Locale): string {
  const minutes = Math.max(1, Math.ceil(seconds / 60));
  const zh = locale === 'zh';
  if (minutes < 60) return zh ? `${minutes} 分钟后重置` : `Resets in ${minutes} min`;
  if (minutes < 1440) {
    const h = Math.floor(minutes / 60);
    const m = minutes % 60;
    return zh ? `${h} 小时 ${m} 分钟后重置` : `Resets in ${h} h ${m} min`;
  }
  const d = Math.floor(minutes / 1440);
  const h = Math.floor((minutes % 1440) / 60);
  return zh ? `${d} 天 ${h} 小时后重置` : `Resets in ${d} d ${h} h`;
}

export function windowView(window: LimitWindow, nowSeconds: number, locale: Locale): WindowView {
  const percent = Math.min(100, Math.max(0, window.usedPercent));
  const rounded = Math.round(percent);
  const label = windowLabel(window.windowMinutes, locale);
  const tone = meterTone(percent);
  const resetsAt = typeof window.resetsAt === 'number' ? window.resetsAt : undefined;
  if (resetsAt !== undefined && resetsAt <= nowSeconds)
    return {
      label,
      used: locale === 'zh' ? '等待更新' : 'Awaiting update',
      percent,
      tone,
      reset: locale === 'zh' ? '已到重置时间，等待更新' : 'Reset time passed; awaiting update',
      stale: true,
    };
  return {
    label,
    used: locale === 'zh' ? `已用 ${rounded}%` : `${rounded}% used`,
    percent,
    tone,
    reset: resetsAt === undefined ? '' : resetCountdown(resetsAt - nowSeconds, locale),
    stale: false,
  };
}

export function planText(plan: string | null | undefined): string {
  return plan ? plan.charAt(0).toUpperCase() + plan.slice(1) : '';
}

export function noUsageText(name: string, locale: Locale): string {
  return locale === 'zh'
    ? `暂未获取 ${name} 的订阅用量，请确认已登录或稍后重试。`
    : `Subscription usage for ${name} is unavailable. Check that you are signed in or try again later.`;
}

/** Reads the command's answer; anything that is not a record with windows counts as none. */
export function rateLimitsOf(value: unknown): RateLimits | null {
  if (typeof value !== 'object' || value === null) return null;
  const windows = (value as { windows?: unknown }).windows;
  if (!Array.isArray(windows)) return null;
  const kept = windows.filter(
    (w): w is LimitWindow =>
      typeof w === 'object' &&
      w !== null &&
      typeof (w as LimitWindow).windowMinutes === 'number' &&
      Number.isFinite((w as LimitWindow).usedPercent),
  );
  if (kept.length === 0) return null;
  const { plan, updatedAt } = value as RateLimits;
  return { windows: kept, plan: typeof plan === 'string' ? plan : null, updatedAt };
}
