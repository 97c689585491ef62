import { describe, expect, it } from 'vitest';
import { TOO_MANY_WEEKS, turnWeeks, weeksNamedIn } from './weeks';

// Thursday 17 December 2026; its week starts on Monday the 14th.
const TODAY = '2026-12-17';

describe('weeks named in a message', () => {
  it.each([
    ['下周三和下下周', ['2026-12-21', '2026-12-28']],
    ['明天下午两点安排一小时写周报', ['2026-12-14']],
    ['大后天', ['2026-12-14']],
    ['昨天和后天', ['2026-12-14']],
    ['周一', ['2026-12-21']],
    ['上周五', ['2026-12-07']],
    ['这周日', ['2026-12-14']],
    ['3天后', ['2026-12-14']],
    ['两周后', ['2026-12-28']],
    ['十天后', ['2026-12-21']],
    ['2027-01-05 的会', ['2027-01-04']],
    ['12月24日', ['2026-12-21']],
    ['明年1月4号', ['2027-01-04']],
    ['next Friday', ['2026-12-21']],
    ['Friday', ['2026-12-14']],
    ['Wednesday', ['2026-12-21']],
    ['next week on Monday', ['2026-12-21']],
    ['last week', ['2026-12-07']],
    ['week after next', ['2026-12-28']],
    ['in 10 days', ['2026-12-21']],
    ['in 2 weeks', ['2026-12-28']],
    ['下个月', ['2026-12-28', '2027-01-04', '2027-01-11', '2027-01-18', '2027-01-25']],
    ['2026-02-30 不存在', []],
    ['谢谢！', []],
  ])('%s', (text, weeks) => {
    expect(weeksNamedIn(text, TODAY)).toEqual(weeks);
  });
});

describe('the weeks of a turn', () => {
  it('adds the page on screen: its week, or every week of its month', () => {
    expect(turnWeeks({ text: '下周三', today: TODAY, page: { date: '2026-12-02', view: 'week' } })).toEqual([
      '2026-11-30',
      '2026-12-21',
    ]);
    expect(turnWeeks({ text: '你好', today: TODAY, page: { date: '2026-02-10', view: 'month' } })).toEqual([
      '2026-01-26',
      '2026-02-02',
      '2026-02-09',
      '2026-02-16',
      '2026-02-23',
    ]);
  });

  it('reads a bare confirmation by the newest earlier message that named weeks, dated when it was written', () => {
    const earlier = [
      { text: '好的，我看看', date: '2026-12-16' },
      { text: '下周三安排复盘', date: '2026-12-10' },
      { text: '下下周', date: '2026-12-01' },
    ];
    expect(turnWeeks({ text: '确认', today: TODAY, earlier })).toEqual(['2026-12-14']);
    expect(turnWeeks({ text: 'Go ahead', today: TODAY, earlier: [] })).toEqual(['2026-12-14']);
    // Not a confirmation: nothing is borrowed.
    expect(turnWeeks({ text: '你好', today: TODAY, earlier })).toEqual([]);
  });

  it('refuses more than seven weeks', () => {
    expect(() => turnWeeks({ text: '本月和下个月', today: TODAY })).toThrow(TOO_MANY_WEEKS.zh);
    expect(() => turnWeeks({ text: 'this month and next month', today: TODAY, locale: 'en' })).toThrow(
      TOO_MANY_WEEKS.en,
    );
    const seven = turnWeeks({ text: '本周 下周 下下周 两周后 3周后 4周后 5周后 6周后', today: TODAY });
    expect(seven).toHaveLength(7);
    expect(() => turnWeeks({ text: '本周 下周 下下周 3周后 4周后 5周后 6周后 7周后', today: TODAY })).toThrow(
      TOO_MANY_WEEKS.zh,
    );
  });
});
