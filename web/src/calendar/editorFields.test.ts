import { describe, expect, it } from 'vitest';
import { addGuests, guestsMailLink, replyCounts } from './guests';
import { meetCode, meetingProvider, validMeetingLink, zoomMeetingNumber } from './meetingLink';
import type { EventAttendee } from './types';

describe('guests', () => {
  const known: EventAttendee[] = [{ email: 'Ann@Example.com', responseStatus: 'accepted' }];

  it.each([
    [
      'two addresses split by a full-width semicolon',
      'bo@example.com；cy@example.org',
      ['bo@example.com', 'cy@example.org'],
    ],
    [
      'commas, semicolons and blanks all split',
      'a@x.io, b@x.io;c@x.io\td@x.io，e@x.io',
      ['a@x.io', 'b@x.io', 'c@x.io', 'd@x.io', 'e@x.io'],
    ],
    ['a known address in another case is skipped', 'ann@example.com bo@example.com', ['bo@example.com']],
    ['the same new address twice is added once', 'bo@example.com BO@example.com', ['bo@example.com']],
  ])('%s', (_name, text, added) => {
    const result = addGuests(known, text);
    expect(result.ok).toBe(true);
    if (!result.ok) return;
    expect(result.attendees.slice(1).map((g) => g.email)).toEqual(added);
    expect(result.attendees.slice(1).every((g) => g.responseStatus === 'needsAction')).toBe(true);
    expect(result.attendees[0]).toBe(known[0]);
  });

  it.each([
    ['no at sign', 'bo.example.com'],
    ['no dot after the at sign', 'bo@localhost'],
    ['angle brackets', '<bo@example.com>'],
    ['two at signs', 'bo@@example.com'],
    ['one bad address among good ones', 'bo@example.com nope'],
    ['only separators', ' ,; '],
  ])('refuses %s and adds nothing', (_name, text) => {
    expect(addGuests(known, text)).toEqual({ ok: false });
  });

  it('counts replies, an unknown one as awaited', () => {
    expect(
      replyCounts([
        { email: 'a@x.io', responseStatus: 'accepted' },
        { email: 'b@x.io', responseStatus: 'declined' },
        { email: 'c@x.io', responseStatus: 'tentative' },
        { email: 'd@x.io', responseStatus: 'needsAction' },
        { email: 'e@x.io' },
        { email: 'f@x.io', responseStatus: 'accepted' },
      ]),
    ).toEqual({ accepted: 2, needsAction: 2, tentative: 1, declined: 1 });
  });

  it.each([
    ['lower-cased, de-duplicated and encoded', ['Ann@X.io', 'ann@x.io', 'o+b@x.io'], 'mailto:ann%40x.io,o%2Bb%40x.io'],
    ['none for no guests', [], null],
    ['none when an address holds a character that would change the link', ['a@x.io', 'b?cc=c@x.io'], null],
    ['none for more than 100 guests', Array.from({ length: 101 }, (_, i) => `g${i}@x.io`), null],
  ])('mail link: %s', (_name, emails, link) => {
    expect(guestsMailLink(emails.map((email) => ({ email })))).toBe(link);
  });

  it('a mail link to exactly 100 guests is offered', () => {
    expect(guestsMailLink(Array.from({ length: 100 }, (_, i) => ({ email: `g${i}@x.io` })))).not.toBeNull();
  });
});

describe('meeting links', () => {
  it.each([
    ['https://meet.google.com/abc-defg-hij', 'meet', true],
    ['https://meet.google.com/abc-defg-hij?authuser=1', 'meet', true],
    ['https://meet.google.com/abc-defg', 'meet', false],
    ['https://meet.google.com/abc-defg-hij/extra', 'meet', false],
    ['http://meet.google.com/abc-defg-hij', 'meet', false],
    ['https://user:pw@meet.google.com/abc-defg-hij', 'meet', false],
    ['https://us02web.zoom.us/j/81234567890?pwd=x', 'zoom', true],
    ['https://zoom.com/s/81234567890', 'zoom', true],
    ['https://company.zoomgov.com/w/123', 'zoom', true],
    ['https://zoom.us/meeting', 'zoom', false],
    ['https://notzoom.us/j/123', null, false],
    ['https://facetime.apple.com/join#v=1&p=abc', 'facetime', true],
    ['https://teams.microsoft.com/l/meetup-join/abc', 'teams', false],
    ['not a link', null, false],
  ])('%s: %s, accepted %s', (link, provider, valid) => {
    expect(meetingProvider(link)).toBe(provider);
    expect(validMeetingLink(link)).toBe(valid);
  });

  it('reads the Meet code and the Zoom number', () => {
    expect(meetCode('https://meet.google.com/abc-defg-hij')).toBe('abc-defg-hij');
    expect(zoomMeetingNumber('https://x.zoom.us/j/81234567890')).toBe('81234567890');
    expect(zoomMeetingNumber('https://x.zoom.us/my/room')).toBeNull();
  });
});
