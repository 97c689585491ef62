import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Block } from '../workspace/records';
import type { EditorForm } from './editorForm';
import { EventEditor } from './EventEditor';
import { blockItem, type ViewItem } from './items';
import type { ExternalEvent } from './types';

afterEach(cleanup);

// 2026-03-04 is a Wednesday.
const block = (fields: Partial<Block> = {}): Block => ({
  id: 'b1',
  title: 'Focus',
  date: '2026-03-04',
  startMin: 540,
  endMin: 600,
  category: 'focus',
  status: 'confirmed',
  ...fields,
});

const eventItem = (fields: Partial<ExternalEvent> = {}): ViewItem => {
  const event: ExternalEvent = {
    id: 'google:work:e1',
    sourceId: 'google:work:e1',
    eventId: 'e1',
    date: '2026-03-04',
    startMin: 600,
    endMin: 660,
    allDay: false,
    provider: 'google',
    calendarId: 'work',
    calendarTitle: 'Work',
    eventStartValue: '',
    eventEndValue: '',
    title: 'Review',
    color: '#000',
    ...fields,
  };
  return { ...event, id: event.id, kind: 'external', movable: true, event };
};

function editor(item: ViewItem, props: Partial<Parameters<typeof EventEditor>[0]> = {}) {
  const saves: EditorForm[] = [];
  const onSave = vi.fn(async (form: EditorForm) => {
    saves.push(form);
    return true;
  });
  const onClose = vi.fn();
  render(
    <EventEditor
      item={item}
      canWrite
      needsReconnect={false}
      providerName="Google"
      onSave={onSave}
      onDelete={() => {}}
      onClose={onClose}
      {...props}
    />,
  );
  return { saves, onSave, onClose };
}

const title = () => screen.getByTestId('calendar-editor-title');

describe('embedded editor autosave', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('saves the last of quick edits once, and says so', async () => {
    const { saves } = editor(blockItem(block()), { embedded: true });
    for (const text of ['P', 'Pl', 'Plan']) {
      fireEvent.change(title(), { target: { value: text } });
      await act(() => vi.advanceTimersByTimeAsync(200));
    }
    expect(saves).toEqual([]);
    expect(screen.getByTestId('calendar-editor-status').textContent).toBe('Saving…');
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(saves.map((form) => form.title)).toEqual(['Plan']);
    expect(screen.getByTestId('calendar-editor-status').textContent).toBe('Saved');
  });

  it('an invalid form cancels the waiting save', async () => {
    const { saves } = editor(blockItem(block()), { embedded: true });
    fireEvent.change(title(), { target: { value: 'Almost' } });
    fireEvent.change(title(), { target: { value: '  ' } });
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(saves).toEqual([]);
    expect(title().getAttribute('aria-invalid')).toBe('true');
  });

  it('closing saves what waits at once', async () => {
    const { saves, onClose } = editor(blockItem(block()), { embedded: true });
    fireEvent.change(title(), { target: { value: 'Closed soon' } });
    fireEvent.click(screen.getByTestId('calendar-editor-close'));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(saves.map((form) => form.title)).toEqual(['Closed soon']);
    expect(onClose).toHaveBeenCalled();
  });

  it('a failed save offers Retry, which saves again', async () => {
    let fail = true;
    const onSave = vi.fn(async () => !fail);
    render(
      <EventEditor
        item={blockItem(block())}
        canWrite
        needsReconnect={false}
        providerName=""
        embedded
        onSave={onSave}
        onDelete={() => {}}
        onClose={() => {}}
      />,
    );
    fireEvent.change(title(), { target: { value: 'Offline' } });
    await act(() => vi.advanceTimersByTimeAsync(400));
    fail = false;
    fireEvent.click(screen.getByTestId('calendar-editor-retry'));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(onSave).toHaveBeenCalledTimes(2);
    expect(screen.getByTestId('calendar-editor-status').textContent).toBe('Saved');
  });

  it('an embedded occurrence of a provider series saves once, when it closes', async () => {
    const { saves } = editor(eventItem({ recurringEventId: 'series' }), { embedded: true, seriesOccurrence: true });
    fireEvent.change(title(), { target: { value: 'Moved' } });
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(saves).toEqual([]);
    expect(screen.getByText('You’ll choose this event or all events when you close')).toBeTruthy();
    fireEvent.click(screen.getByTestId('calendar-editor-close'));
    expect(saves.map((form) => form.title)).toEqual(['Moved']);
  });
});

describe('editor sections', () => {
  it('a weekly custom rule without the start’s weekday cannot be confirmed', () => {
    const { saves } = editor(blockItem(block()));
    fireEvent.change(screen.getByTestId('calendar-editor-repeat'), { target: { value: 'custom' } });
    const dialog = screen.getByTestId('calendar-repeat-dialog');
    const done = within(dialog).getByTestId<HTMLButtonElement>('calendar-repeat-done');
    expect(done.disabled).toBe(false);
    fireEvent.click(within(dialog).getByTestId('calendar-repeat-day-3')); // Wednesday off
    expect(done.disabled).toBe(true);
    expect(within(dialog).getByRole('alert').textContent).toBe(
      'Enter a valid interval and end condition. Weekly repeats must include the starting weekday.',
    );
    fireEvent.click(within(dialog).getByTestId('calendar-repeat-day-1'));
    fireEvent.click(within(dialog).getByTestId('calendar-repeat-day-3'));
    fireEvent.change(within(dialog).getByTestId('calendar-repeat-interval'), { target: { value: '2' } });
    expect(done.disabled).toBe(false);
    fireEvent.click(done);
    expect(screen.getByTestId('calendar-editor-repeat-text').textContent).toBe('Every 2 week(s) · Mon / Wed · Never');
    fireEvent.click(screen.getByTestId('calendar-editor-save'));
    expect(saves[0].repeat).toEqual({ frequency: 'week', interval: 2, weekdays: [1, 3], end: { type: 'never' } });
  });

  it('the repeat of a provider series occurrence is shown, not offered', () => {
    editor(eventItem({ recurringEventId: 'series', repeat: 'day' }), { seriesOccurrence: true });
    expect(screen.queryByTestId('calendar-editor-repeat')).toBeNull();
    expect(screen.getByTestId('calendar-editor-repeat-readonly').textContent).toContain('Daily');
  });

  it('two addresses split by a full-width semicolon add two guests; a bad one is refused', () => {
    const { saves } = editor(eventItem());
    const input = screen.getByTestId('calendar-editor-guest-input');
    fireEvent.change(input, { target: { value: 'ann@example.com；bo@example.org' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(screen.getAllByTestId('calendar-editor-guest').map((li) => li.firstChild?.textContent)).toEqual([
      'ann@example.com',
      'bo@example.org',
    ]);
    expect(screen.getByTestId('calendar-editor-guest-counts').textContent).toBe('Awaiting reply 2');
    fireEvent.change(input, { target: { value: 'not-an-address' } });
    fireEvent.click(screen.getByTestId('calendar-editor-guest-add'));
    expect(screen.getByText('Enter valid email addresses; separate several with commas.')).toBeTruthy();
    fireEvent.click(screen.getByTestId('calendar-editor-send-invitations'));
    fireEvent.click(screen.getByTestId('calendar-editor-save'));
    expect(saves[0].attendees.map((guest) => guest.email)).toEqual(['ann@example.com', 'bo@example.org']);
    expect(saves[0].sendUpdates).toBe(true);
  });

  it('an invalid meeting link blocks the save; Create Google Meet sets a request', async () => {
    const { saves } = editor(eventItem());
    fireEvent.click(screen.getByTestId('calendar-editor-meeting-toggle'));
    fireEvent.change(screen.getByTestId('calendar-editor-link'), {
      target: { value: 'http://meet.google.com/abc-defg-hij' },
    });
    expect(screen.getByText('Enter a complete Google Meet, Zoom or FaceTime HTTPS link.')).toBeTruthy();
    fireEvent.click(screen.getByTestId('calendar-editor-save'));
    expect(saves).toEqual([]);
    fireEvent.click(screen.getByTestId('calendar-editor-create-meet'));
    expect(screen.getByText('Generate Google Meet on Save')).toBeTruthy();
    fireEvent.click(screen.getByTestId('calendar-editor-save'));
    await act(() => Promise.resolve());
    expect(saves).toHaveLength(1);
    expect(saves[0].link).toBe('');
    expect(saves[0].conferenceRequestId).toMatch(/\S/);
  });

  it('the reminder choice is saved', () => {
    const { saves } = editor(blockItem(block()));
    fireEvent.change(screen.getByTestId('calendar-editor-reminder'), { target: { value: '15' } });
    fireEvent.click(screen.getByTestId('calendar-editor-save'));
    expect(saves[0].alertMinutes).toBe(15);
  });

  it('linking a task takes its title and project; the linked task can be marked done', () => {
    const tasks = [
      { id: 't1', projectId: 'p1', title: 'Write report', hours: 1, status: 'unscheduled' },
      { id: 't2', projectId: 'p2', title: 'Call', hours: 1, status: 'unscheduled' },
    ];
    const onToggle = vi.fn();
    const { saves } = editor(blockItem(block()), {
      task: { tasks, linked: (id) => tasks.find((t) => t.id === id) ?? null, onToggle, onOpen: () => {} },
    });
    fireEvent.change(screen.getByTestId('calendar-editor-task-select'), { target: { value: 't1' } });
    expect((title() as HTMLInputElement).value).toBe('Write report');
    fireEvent.click(screen.getByTestId('calendar-editor-task-toggle'));
    expect(onToggle).toHaveBeenCalledWith(tasks[0]);
    fireEvent.click(screen.getByTestId('calendar-editor-save'));
    expect(saves[0]).toMatchObject({ taskId: 't1', projectId: 'p1', title: 'Write report' });
  });

  it.each([
    ['an editable event', true],
    ['a view-only event', false],
  ])('choosing a task for %s links the event instead of editing the form', (_name, canWrite) => {
    const tasks = [{ id: 't1', projectId: 'p1', title: 'Write report', hours: 1, status: 'unscheduled' }];
    const onLinkEvent = vi.fn();
    const { saves } = editor(eventItem(), {
      canWrite,
      task: { tasks, linked: () => null, onToggle: () => {}, onOpen: () => {}, onLinkEvent },
    });
    fireEvent.change(screen.getByTestId('calendar-editor-task-select'), { target: { value: 't1' } });
    expect(onLinkEvent).toHaveBeenCalledWith(tasks[0]);
    if (canWrite) expect((title() as HTMLInputElement).value).toBe('Review');
    expect(saves).toEqual([]);
  });

  it('the read-only view shows repeat, reminder, link and guests', () => {
    editor(
      eventItem({
        repeat: { frequency: 'day', interval: 2, end: { type: 'count', count: 5 } },
        alertMinutes: 60,
        link: 'https://meet.google.com/abc-defg-hij',
        attendees: [
          { email: 'ann@example.com', responseStatus: 'accepted' },
          { email: 'bo@example.com', optional: true },
        ],
      }),
      { canWrite: false },
    );
    const details = screen.getByTestId('calendar-event-details');
    expect(within(details).getByTestId('calendar-details-repeat').textContent).toBe('Every 2 day(s) · After 5 times');
    expect(within(details).getByTestId('calendar-details-reminder').textContent).toBe('60 minutes before');
    expect(within(details).getByTestId('calendar-details-link').textContent).toBe(
      'https://meet.google.com/abc-defg-hij',
    );
    expect(within(details).getByTestId('calendar-details-guests').textContent).toContain('bo@example.com (Optional)');
    expect(screen.queryByTestId('calendar-editor-title')).toBeNull();
  });
});

describe('the editor model in the editor', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('a modal does not save while an input method composes, and does once it is done', async () => {
    const { saves, onClose } = editor(blockItem(block()), { isNew: true });
    fireEvent.compositionStart(title());
    fireEvent.change(title(), { target: { value: '会议' } });
    fireEvent.submit(screen.getByTestId('calendar-event-editor'));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(saves).toEqual([]);
    fireEvent.compositionEnd(title());
    fireEvent.submit(screen.getByTestId('calendar-event-editor'));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(saves.map((form) => form.title)).toEqual(['会议']);
    expect(onClose).toHaveBeenCalled();
  });

  it('a modal shows why its save failed and keeps the values', async () => {
    const onSave = vi.fn(async () => {
      throw new Error('The calendar is read-only now');
    });
    editor(blockItem(block()), { isNew: true, onSave });
    fireEvent.change(title(), { target: { value: 'Kept' } });
    fireEvent.submit(screen.getByTestId('calendar-event-editor'));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByTestId('calendar-editor-failure').textContent).toBe('The calendar is read-only now');
    expect((title() as HTMLInputElement).value).toBe('Kept');
  });

  it.each([
    ['event', eventItem(), true],
    ['block', blockItem(block()), false],
  ] as const)(
    'an empty title: the %s editor marks the title, and only the event editor says why',
    async (_, item, says) => {
      const { saves } = editor(item, { embedded: true });
      fireEvent.change(title(), { target: { value: ' ' } });
      await act(() => vi.advanceTimersByTimeAsync(1000));
      expect(saves).toEqual([]);
      expect(title().getAttribute('aria-invalid')).toBe('true');
      expect(screen.queryByText('Enter a title and make the end time later than the start time.') !== null).toBe(says);
    },
  );
});
