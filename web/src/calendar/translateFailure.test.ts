import { describe, expect, it } from 'vitest';
import { CalendarTargetChangedError } from './blocks/eventAdoption';
import { CalendarUnsupportedError } from './client';
import { translateFailure } from './controller';
import { calendarText } from './texts';

describe('translateFailure', () => {
  it.each([
    ['a changed target account', new CalendarTargetChangedError(), calendarText('target_changed')],
    ['a build without calendars', new CalendarUnsupportedError(), calendarText('unsupported')],
    ['an empty failure', new Error(''), calendarText('connection_failed')],
    ['a service text', new Error('Google 日历读取失败（HTTP 500）'), 'Google 日历读取失败（HTTP 500）'],
  ])('%s', (_, error, shown) => {
    expect(translateFailure(error)).toBe(shown);
  });

  it('never shows a bare code', () => {
    expect(translateFailure(new CalendarTargetChangedError())).not.toContain('CALENDAR_TARGET_CHANGED');
  });
});
