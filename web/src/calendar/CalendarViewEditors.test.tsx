import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Block } from '../workspace/records';
import { createWorkspace } from '../workspace/workspace';
import { renderCalendarView } from './calendarViewTesting';
import { installFakeShell } from '../ipc/testing/fakeShell';
import { savedEvent, writable } from './blocks/testing';
import { setConnection } from './connections';
import { calendarControllerOf } from './controller';
import type { RemoteEvent } from './types';

beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(600);
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

// 2026-12-14 is a Monday.
const focus: Block = {
  id: 'b1',
  title: 'Focus',
  date: '2026-12-14',
  startMin: 540,
  endMin: 600,
  category: 'focus',
  status: 'confirmed',
};

function renderCalendar(blocks: Block[] = [focus]) {
  const workspace = createWorkspace();
  workspace.store.setState({ blocks });
  const controller = calendarControllerOf(workspace.store);
  controller.navigation.setAnchor('2026-12-14');
  controller.navigation.setView('week');
  renderCalendarView(workspace);
  const stored = (id = 'b1') => workspace.store.getState().blocks.find((b) => b.id === id);
  const elsewhere = (fields: Partial<Block>) =>
    act(() => {
      workspace.store.setState((s) => ({ blocks: s.blocks.map((b) => (b.id === 'b1' ? { ...b, ...fields } : b)) }));
    });
  return { workspace, controller, stored, elsewhere };
}

const card = (id = 'b1') =>
  screen.getAllByTestId('calendar-card').find((element) => element.dataset.itemId === id) as HTMLElement;

const open = (id = 'b1') => {
  fireEvent.click(card(id));
  fireEvent.click(card(id));
};

const type = (testId: string, value: string) => fireEvent.change(screen.getByTestId(testId), { target: { value } });
const settle = () => act(() => vi.advanceTimersByTimeAsync(1000));
const input = (testId: string) => screen.getByTestId<HTMLInputElement>(testId);

describe('a block changed elsewhere while its editor is open', () => {
  it('the same field: the save is refused and Load Latest takes the other value', async () => {
    const { stored, elsewhere } = renderCalendar();
    open();
    type('calendar-editor-title', 'Mine');
    elsewhere({ title: 'Theirs' });
    await settle();
    expect(stored()?.title).toBe('Theirs');
    expect(screen.getByTestId('calendar-editor-conflict').textContent).toContain(
      'The same calendar field changed elsewhere. Your draft has not been saved. Load the latest conflicting fields to continue editing.',
    );
    expect(input('calendar-editor-title').value).toBe('Mine');
    fireEvent.click(screen.getByText('Load Latest Conflicting Fields'));
    expect(input('calendar-editor-title').value).toBe('Theirs');
    expect(screen.queryByTestId('calendar-editor-conflict')).toBeNull();
    await settle();
    expect(stored()?.title).toBe('Theirs');
  });

  it('another field: taken silently, and the typed field saved', async () => {
    const { stored, elsewhere } = renderCalendar();
    open();
    type('calendar-editor-title', 'Mine');
    elsewhere({ location: 'Room 2' });
    await settle();
    expect(screen.queryByTestId('calendar-editor-conflict')).toBeNull();
    expect(stored()).toMatchObject({ title: 'Mine', location: 'Room 2' });
    expect(screen.getByTestId('calendar-editor-status').textContent).toBe('Saved');
  });

  it('deleted: the editor stays with its values, says so, and saves nothing', async () => {
    const { workspace, stored } = renderCalendar();
    open();
    type('calendar-editor-title', 'Mine');
    act(() => workspace.store.setState({ blocks: [] }));
    await settle();
    expect(stored()).toBeUndefined();
    expect(workspace.store.getState().blocks).toEqual([]);
    expect(screen.getByTestId('calendar-editor-deleted').textContent).toBe(
      'This calendar event was deleted. Your draft has not been saved.',
    );
    expect(input('calendar-editor-title').value).toBe('Mine');
    expect(screen.getByTestId('calendar-editor-status').textContent).toContain('Your draft has not been saved.');
  });
});

describe('the preview of an embedded draft', () => {
  it('moves and retitles the card before the save, and the card follows the block after it', async () => {
    const { stored, elsewhere } = renderCalendar();
    open();
    fireEvent.click(screen.getByTestId('calendar-editor-time-summary'));
    type('calendar-editor-date', '2026-12-16');
    type('calendar-editor-start', '13:00');
    type('calendar-editor-title', 'Moved');
    // Not saved yet: the card shows the form.
    expect(stored()).toMatchObject({ date: '2026-12-14', startMin: 540, title: 'Focus' });
    expect(card()).toMatchObject({ dataset: expect.objectContaining({ date: '2026-12-16', start: '780' }) });
    expect(card().getAttribute('aria-label')).toContain('Moved');
    await settle();
    expect(stored()).toMatchObject({ date: '2026-12-16', startMin: 780, endMin: 840, title: 'Moved' });
    // The save was acknowledged: the preview is gone, so a later move elsewhere shows.
    elsewhere({ date: '2026-12-17' });
    expect(card().dataset.date).toBe('2026-12-17');
  });

  it('ends when the editor closes with an invalid draft', async () => {
    renderCalendar();
    open();
    type('calendar-editor-title', 'Renamed');
    expect(card().getAttribute('aria-label')).toContain('Renamed');
    type('calendar-editor-title', ' ');
    fireEvent.click(screen.getByTestId('calendar-editor-close'));
    await settle();
    expect(card().getAttribute('aria-label')).toContain('Focus');
  });
});

describe('composition', () => {
  it('holds the save until the input method is done', async () => {
    const { stored } = renderCalendar();
    open();
    const title = input('calendar-editor-title');
    fireEvent.compositionStart(title);
    type('calendar-editor-title', '计划');
    await settle();
    expect(stored()?.title).toBe('Focus');
    fireEvent.compositionEnd(title);
    await settle();
    expect(stored()?.title).toBe('计划');
  });
});

// A Google calendar behind the fake shell: it answers loads with `events` and
// applies saves to them, or refuses a save with `refuse` while that is set.
function googleCalendar(events: RemoteEvent[]) {
  const shell = installFakeShell();
  const saves: Record<string, unknown>[] = [];
  const state = { refuse: null as string | null };
  for (const provider of ['apple', 'outlook', 'caldav', 'dida'])
    shell.handle(`${provider}_status`, () => ({ resolve: { connected: false } }));
  shell.handle('google_status', () => ({ resolve: { connected: true, email: 'me@example.com', canWrite: true } }));
  shell.handle('google_calendars', () => ({ resolve: writable('me@example.com', 'work').calendars }));
  shell.handle('cached_events', () => ({ resolve: events }));
  shell.handle('google_events_batch', () => ({
    resolve: { events, successfulCalendarIds: ['work'], failures: [] },
  }));
  shell.handle('calendar_save_event', (args) => {
    const input = args.input as Record<string, unknown>;
    saves.push(input);
    if (state.refuse) return { reject: state.refuse };
    const saved = { ...savedEvent(input, String(input.eventId)), calendarTitle: 'Work' };
    events.splice(
      events.findIndex((event) => event.id === saved.id),
      1,
      saved,
    );
    return { resolve: saved };
  });
  return { shell, saves, state };
}

const review = (fields: Partial<RemoteEvent> = {}): RemoteEvent => ({
  id: 'google:work:e1',
  eventId: 'e1',
  provider: 'google',
  calendarId: 'work',
  calendarTitle: 'Work',
  title: 'Review',
  start: '2026-12-14T10:00:00+00:00',
  end: '2026-12-14T11:00:00+00:00',
  allDay: false,
  ...fields,
});

function renderWithEvents(events: RemoteEvent[]) {
  const google = googleCalendar(events);
  const rendered = renderCalendar([]);
  setConnection(rendered.workspace.store, 'google', writable('me@example.com', 'work'));
  act(() => {
    rendered.controller.view.set({ zone: 'UTC' });
    rendered.controller.showEvents(events);
  });
  return { ...google, ...rendered };
}

const eventCard = () => screen.getAllByTestId('calendar-card').find((element) => element.dataset.eventId === 'e1')!;
const openEvent = () => {
  fireEvent.click(eventCard());
  fireEvent.click(eventCard());
};
const status = () => screen.getByTestId('calendar-editor-status').textContent;

describe('a provider event in the embedded editor', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('saves as the user types; a refused save shows its reason and Retry saves', async () => {
    const { saves, state } = renderWithEvents([review()]);
    openEvent();
    expect(screen.getByTestId('calendar-event-editor').dataset.embedded).toBe('true');
    state.refuse = 'Google Calendar is over its quota';
    type('calendar-editor-title', 'Reviewed');
    await settle();
    expect(saves.map((input) => input.title)).toEqual(['Reviewed']);
    expect(screen.getByTestId('calendar-editor-failure').textContent).toBe('Google Calendar is over its quota');
    expect(input('calendar-editor-title').value).toBe('Reviewed');
    state.refuse = null;
    fireEvent.click(screen.getByTestId('calendar-editor-retry'));
    await settle();
    expect(saves.map((input) => input.title)).toEqual(['Reviewed', 'Reviewed']);
    expect(status()).toBe('Saved');
    expect(eventCard().getAttribute('aria-label')).toContain('Reviewed');
  });

  it('a failed save on close is a toast, and reopening shows the kept changes', async () => {
    const { saves, state } = renderWithEvents([review()]);
    openEvent();
    state.refuse = 'The calendar service is offline';
    type('calendar-editor-title', 'Kept');
    fireEvent.click(screen.getByTestId('calendar-editor-close'));
    await settle();
    expect(saves.map((input) => input.title)).toEqual(['Kept']);
    expect(screen.queryByTestId('calendar-event-editor')).toBeNull();
    expect(screen.getByTestId('calendar-toast').textContent).toContain('The calendar service is offline');
    openEvent();
    expect(input('calendar-editor-title').value).toBe('Kept');
  });

  it('an occurrence of a series keeps the changes until it closes, then asks the scope and saves once', async () => {
    const { saves } = renderWithEvents([
      review({ id: 'google:work:e1_1', recurringEventId: 'series', originalStartTime: '2026-12-14T10:00:00+00:00' }),
    ]);
    openEvent();
    type('calendar-editor-title', 'Moved once');
    await settle();
    expect(saves).toEqual([]);
    expect(screen.getByText('You’ll choose this event or all events when you close')).toBeTruthy();
    fireEvent.click(screen.getByTestId('calendar-editor-close'));
    await settle();
    fireEvent.click(screen.getByTestId('calendar-scope-run'));
    await settle();
    expect(saves.map((input) => [input.title, (input.recurrence as { scope: string }).scope])).toEqual([
      ['Moved once', 'this'],
    ]);
  });

  it('a reload that changed the edited field stops the save; Load Latest takes the loaded value', async () => {
    const { saves, controller } = renderWithEvents([review()]);
    openEvent();
    type('calendar-editor-title', 'Mine');
    act(() => controller.showEvents([review({ title: 'Theirs', location: 'Room 7' })]));
    await settle();
    expect(saves).toEqual([]);
    expect(screen.getByTestId('calendar-editor-conflict')).toBeTruthy();
    expect(input('calendar-editor-title').value).toBe('Mine');
    fireEvent.click(screen.getByTestId('calendar-editor-load-latest'));
    expect(input('calendar-editor-title').value).toBe('Theirs');
    expect(screen.getByDisplayValue('Room 7')).toBeTruthy();
  });

  it('a reload without the event: the draft stays unsaved and the editor says the event was deleted', async () => {
    const { saves, controller } = renderWithEvents([review()]);
    openEvent();
    type('calendar-editor-title', 'Mine');
    act(() => controller.showEvents([]));
    await settle();
    expect(saves).toEqual([]);
    expect(screen.getByTestId('calendar-editor-deleted').textContent).toBe(
      'This calendar event was deleted. Your draft has not been saved.',
    );
    expect(input('calendar-editor-title').value).toBe('Mine');
  });

  it('undoing a delete is refused while an editor holds unsaved changes', async () => {
    const other = review({
      id: 'google:work:e2',
      eventId: 'e2',
      title: 'Other',
      start: '2026-12-15T10:00:00+00:00',
      end: '2026-12-15T11:00:00+00:00',
    });
    const { controller } = renderWithEvents([review(), other]);
    const [otherItem] = controller.view.get().externalEvents.filter((event) => event.eventId === 'e2');
    await act(() => controller.removeEvent(otherItem));
    openEvent();
    type('calendar-editor-title', 'Half typed');
    fireEvent.click(screen.getByTestId('calendar-toast-action'));
    expect(screen.getByTestId('calendar-toast').textContent).toContain(
      'Calendar content is being edited. Finish or cancel editing before confirming or undoing.',
    );
    expect(screen.getAllByTestId('calendar-card').some((element) => element.dataset.eventId === 'e2')).toBe(false);
    await settle();
    fireEvent.click(screen.getByTestId('calendar-toast-action'));
    expect(screen.getAllByTestId('calendar-card').some((element) => element.dataset.eventId === 'e2')).toBe(true);
  });
});
