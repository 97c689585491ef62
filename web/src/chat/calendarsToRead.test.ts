import { describe, expect, it } from 'vitest';
import { calendarsToRead, isGreeting } from './calendarsToRead';

const connections = [
  { provider: 'google', enabled: true, selectedCalendarIds: ['g1', 'g2'] },
  { provider: 'apple', enabled: true, selectedCalendarIds: ['a1'] },
  { provider: 'outlook', enabled: false, selectedCalendarIds: ['o1'] },
  { provider: 'caldav', enabled: true, selectedCalendarIds: [] },
];

describe('calendars a turn reads', () => {
  it('reads nothing for "谢谢！" and lists every enabled provider with selected calendars as unverified', () => {
    expect(calendarsToRead('谢谢！', connections)).toEqual({ read: [], unverified: ['apple', 'google'] });
  });

  it('reads the enabled providers with selected calendars for anything else', () => {
    expect(calendarsToRead('谢谢，明天有什么安排？', connections)).toEqual({
      read: [
        { provider: 'apple', calendarIds: ['a1'] },
        { provider: 'google', calendarIds: ['g1', 'g2'] },
      ],
      unverified: [],
    });
  });

  it.each([
    ['谢谢！', true],
    ['  Hello!! ', true],
    ['HI?', true],
    ['在吗？', true],
    ['你好。', true],
    ['嗨 ！', true],
    ['hi there', false],
    ['谢谢你', false],
    ['hello, move my meeting', false],
  ])('%j is a greeting: %s', (text, expected) => {
    expect(isGreeting(text)).toBe(expected);
  });
});
