import { describe, expect, it } from 'vitest';
import { withEditorPreviews } from './editorPreview';
import type { ExternalEvent } from './types';

const piece = (id: string, date: string, startMin: number, endMin: number): ExternalEvent => ({
  id,
  sourceId: 'google:work:e1',
  eventId: 'e1',
  provider: 'google',
  calendarId: 'work',
  calendarTitle: 'Work',
  eventStartValue: '',
  eventEndValue: '',
  date,
  startMin,
  endMin,
  allDay: false,
  title: 'Review',
  color: '#000',
});

const draft = { title: 'Moved', date: '2026-12-16', startMin: 780, endMin: 840, allDay: false };

describe('previews of provider events', () => {
  it.each([
    [
      'a single piece moves and retitles',
      [piece('p1', '2026-12-14', 600, 660)],
      draft,
      [{ title: 'Moved', date: '2026-12-16', startMin: 780, endMin: 840 }],
    ],
    [
      'an all-day draft spans its day',
      [piece('p1', '2026-12-14', 600, 660)],
      { ...draft, allDay: true },
      [{ date: '2026-12-16', startMin: 0, endMin: 1440, allDay: true }],
    ],
    [
      'an event in pieces over several days only retitles',
      [piece('p1', '2026-12-14', 1320, 1440), piece('p2', '2026-12-15', 0, 120)],
      draft,
      [
        { title: 'Moved', date: '2026-12-14', startMin: 1320 },
        { title: 'Moved', date: '2026-12-15', startMin: 0 },
      ],
    ],
  ])('%s', (_, events, form, expected) => {
    const { events: shown } = withEditorPreviews([], events, new Map([['google:work:e1', form]]));
    expect(shown).toMatchObject(expected);
  });

  it('other events and blocks are left as they are', () => {
    const events = [{ ...piece('p9', '2026-12-14', 600, 660), sourceId: 'google:work:other' }];
    const blocks = [
      {
        id: 'b2',
        title: 'Other',
        date: '2026-12-14',
        startMin: 60,
        endMin: 120,
        category: 'focus',
        status: 'confirmed',
      },
    ];
    const shown = withEditorPreviews(blocks, events, new Map([['google:work:e1', draft]]));
    expect(shown.events).toEqual(events);
    expect(shown.blocks).toEqual(blocks);
  });
});
