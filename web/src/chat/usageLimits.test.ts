import { describe, expect, it } from 'vitest';
import { noUsageText, planText, rateLimitsOf, resetCountdown, windowLabel, windowView } from './usageLimits';

const NOW = 1_800_000_000;

describe('usage meters', () => {
  it.each([
    [
      { windowMinutes: 300, usedPercent: 80, resetsAt: NOW + 90 * 60 },
      '5 小时额度',
      '已用 80%',
      'orange',
      '1 小时 30 分钟后重置',
    ],
    [
      { windowMinutes: 10080, usedPercent: 95, resetsAt: NOW + 2 * 86400 + 3 * 3600 },
      '每周额度',
      '已用 95%',
      'red',
      '2 天 3 小时后重置',
    ],
    [{ windowMinutes: 0, usedPercent: 12.4, resetsAt: NOW + 59 }, '本期额度', '已用 12%', 'blue', '1 分钟后重置'],
    [
      { windowMinutes: 300, usedPercent: 40, resetsAt: NOW - 1 },
      '5 小时额度',
      '等待更新',
      'blue',
      '已到重置时间，等待更新',
    ],
    [{ windowMinutes: 120, usedPercent: 75, resetsAt: null }, '2 小时额度', '已用 75%', 'orange', ''],
  ])('show %o', (window, label, used, tone, reset) => {
    expect(windowView(window, NOW, 'zh')).toMatchObject({ label, used, tone, reset });
  });

  it('speak English too', () => {
    expect(windowView({ windowMinutes: 300, usedPercent: 80, resetsAt: NOW - 5 }, NOW, 'en')).toMatchObject({
      label: 'Session limit',
      used: 'Awaiting update',
      reset: 'Reset time passed; awaiting update',
    });
    expect([windowLabel(10080, 'en'), windowLabel(0, 'en'), windowLabel(90, 'en')]).toEqual([
      'Weekly',
      'Current period',
      '1.5-hour limit',
    ]);
    expect(resetCountdown(25 * 60, 'en')).toBe('Resets in 25 min');
    expect(planText('pro')).toBe('Pro');
    expect(noUsageText('Codex', 'zh')).toBe('暂未获取 Codex 的订阅用量，请确认已登录或稍后重试。');
  });

  it('read only records with usable windows', () => {
    expect(rateLimitsOf(null)).toBeNull();
    expect(rateLimitsOf({ windows: [{ windowMinutes: 300, usedPercent: null }] })).toBeNull();
    expect(rateLimitsOf({ windows: [{ windowMinutes: 300, usedPercent: 3, resetsAt: null }], plan: 'max' })).toEqual({
      windows: [{ windowMinutes: 300, usedPercent: 3, resetsAt: null }],
      plan: 'max',
      updatedAt: undefined,
    });
  });
});
