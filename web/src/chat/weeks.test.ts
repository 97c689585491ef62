import { describe, expect, it } from 'vitest';
import { TooManyWeeks, isGreeting, turnWeeks, weeksNamed } from './weeks';

// A Thursday; its week starts on Monday 2026-12-14.
const TODAY = '2026-12-17';

describe('weeks named in a message', () => {
  it.each([
    ['下周三和下下周开会', ['2026-12-21', '2026-12-28']],
    ['明天下午两点安排一小时写周报', ['2026-12-14']],
    ['大后天呢', ['2026-12-14']],
    ['周一早上', ['2026-12-21']],
    ['上周五做了什么', ['2026-12-07']],
    ['3天后和两周后', ['2026-12-14', '2026-12-28']],
    ['12月25日放假', ['2026-12-21']],
    ['明年1月5号', ['2027-01-04']],
    ['2027-01-10 and tomorrow', ['2026-12-14', '2027-01-04']],
    ['next week, on friday', ['2026-12-21']],
    ['this monday and last tuesday', ['2026-12-07', '2026-12-14']],
    ['in 10 days', ['2026-12-21']],
    ['no dates here', []],
  ])('%s', (text, weeks) => {
    expect(weeksNamed(text, TODAY)).toEqual(weeks);
  });

  it('take every week of a named month', () => {
    expect(weeksNamed('下个月', TODAY)).toEqual(['2026-12-28', '2027-01-04', '2027-01-11', '2027-01-18', '2027-01-25']);
  });

  it('refuse more than seven weeks and keep seven', () => {
    const eight = Array.from(
      { length: 8 },
      (_, i) => `2027-0${Math.floor(i / 4) + 1}-${String(1 + (i % 4) * 7).padStart(2, '0')}`,
    );
    expect(() => turnWeeks(eight.join(' '), TODAY, [], [])).toThrow(TooManyWeeks);
    expect(turnWeeks(eight.slice(1).join(' '), TODAY, [], [])).toHaveLength(7);
  });

  it('let a confirmation take the weeks of the newest earlier text that names some', () => {
    const earlier = [
      { text: '下周三开会', today: TODAY },
      { text: '好的', today: TODAY },
    ];
    expect(turnWeeks('确认', TODAY, ['2026-12-14'], earlier)).toEqual(['2026-12-14', '2026-12-21']);
    expect(turnWeeks('go ahead', TODAY, [], [])).toEqual(['2026-12-14']);
    expect(turnWeeks('好的', TODAY, [], earlier)).toEqual([]);
  });

  it.each([
    ['谢谢！', true],
    ['Hello !', true],
    ['在吗？', true],
    ['谢谢你安排', false],
    ['hi, move my meeting', false],
  ])('%s is a greeting: %s', (text, greeting) => {
    expect(isGreeting(text)).toBe(greeting);
  });
});
