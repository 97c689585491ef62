// The editors' colour, calendar, end date, full-page and task-link fields,
// driven through the calendar view over the real workspace store; provider
// writes reach a stand-in of the desktop shell.
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '../ipc/testing/fakeShell';
import type { Block, Task } from '../workspace/records';
import { createWorkspace, type Workspace } from '../workspace/workspace';
import type { BlockTask } from './appleReimport';
import { googleEvent, writable } from './blocks/testing';
import { renderCalendarView } from './calendarViewTesting';
import { calendarControllerOf, type CalendarController } from './controller';
import { setConnection } from './connections';
import { writeErrorText } from './blocks/writeErrors';
import { calendarText } from './texts';
import type { Connection, Provider, RemoteEvent } from './types';

let shell: FakeShell;
let saves: Record<string, unknown>[];
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(600);
  shell = installFakeShell();
  saves = [];
  shell.handle('calendar_save_event', (args) => {
    const input = args.input as Record<string, unknown>;
    saves.push(input);
    return { resolve: { ...remote(), ...input, id: `${String(input.provider)}:${String(input.calendarId)}:e1` } };
  });
  shell.handle('calendar_delete_event', () => ({ resolve: null }));
});
afterEach(() => {
  cleanup();
  shell.uninstall();
  vi.restoreAllMocks();
});

const DATE = '2026-05-05';

const remote = (fields: Partial<RemoteEvent> = {}) => googleEvent({ color: '#1a73e8', ...fields });

const block = (fields: Partial<Block> = {}): Block => ({
  id: 'b1',
  title: 'Plan',
  date: DATE,
  startMin: 540,
  endMin: 600,
  category: 'focus',
  status: 'confirmed',
  ...fields,
});

const task = (id: string, fields: Partial<BlockTask> = {}): Task => ({
  id,
  projectId: '',
  title: id,
  hours: 1,
  status: 'unscheduled',
  inboxStage: '待办',
  ...fields,
});

function renderCalendar(
  state: { blocks?: Block[]; tasks?: Task[]; connections?: Partial<Record<Provider, Connection>> } = {},
): { workspace: Workspace; controller: CalendarController } {
  const workspace = createWorkspace();
  workspace.store.setState({ blocks: state.blocks ?? [], tasks: state.tasks ?? [] });
  for (const [provider, connection] of Object.entries(state.connections ?? {}))
    setConnection(workspace.store, provider as Provider, connection);
  const controller = calendarControllerOf(workspace.store);
  controller.view.set({ zone: 'UTC' });
  controller.navigation.setAnchor(DATE);
  controller.navigation.setView('week');
  renderCalendarView(workspace);
  return { workspace, controller };
}

const blockOf = (workspace: Workspace, id = 'b1') => workspace.store.getState().blocks.find((b) => b.id === id);

/** Shows the events as loaded and opens the editor of the first piece of `sourceId` (or the piece on `date`). */
function openEvent(controller: CalendarController, events: RemoteEvent[], date?: string) {
  act(() => controller.showEvents(events));
  const item = controller.view
    .get()
    .externalEvents.find((e) => e.sourceId === events[0].id && (date === undefined || e.date === date));
  act(() => controller.view.set({ editing: item ?? null }));
}

const shownColor = (controller: CalendarController) =>
  controller.view.get().externalEvents.find((e) => e.sourceId === 'google:work:e1')?.color;

const CALENDAR_COLOR = '#0b8043';
const google = (fields: Partial<Connection> = {}) => {
  const connection = writable('me@example.com', 'work');
  connection.calendars[0].color = CALENDAR_COLOR;
  return { google: { ...connection, ...fields } };
};

describe("the block editor's colour", () => {
  it('writes a chosen category with its colour, then a colour of its own, to the block', async () => {
    const { workspace, controller } = renderCalendar({ blocks: [block()] });
    act(() => controller.view.set({ editingBlockId: 'b1' }));
    expect(screen.getByTestId('calendar-editor-category-focus').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByTestId('calendar-editor-category-meeting'));
    await waitFor(() => expect(blockOf(workspace)).toMatchObject({ category: 'meeting', color: '#7a5bc7' }));
    fireEvent.change(screen.getByTestId('calendar-editor-custom-color'), { target: { value: '#123456' } });
    await waitFor(() => expect(blockOf(workspace)?.color).toBe('#123456'));
    expect(blockOf(workspace)?.category).toBe('meeting');
    expect(screen.getByTestId('calendar-editor-category-meeting').getAttribute('aria-pressed')).toBe('false');
  });

  it('keeps its calendar fixed while the write to it is pending', () => {
    const { controller } = renderCalendar({
      blocks: [
        block({
          calendarProvider: 'google',
          calendarId: 'work',
          remoteSync: 'pending',
          remoteAccount: 'me@example.com',
        }),
      ],
      connections: google(),
    });
    act(() => controller.view.set({ editingBlockId: 'b1' }));
    expect(screen.getByTestId<HTMLSelectElement>('calendar-editor-source').disabled).toBe(true);
  });
});

describe("a provider event's colour", () => {
  it.each([
    ['a category, as its fixed Google colour id', 'calendar-editor-category-meeting', '3', '#dbadff'],
    ["the calendar's own colour, which clears the event's", 'calendar-editor-color-tag', '', CALENDAR_COLOR],
  ])('a Google event takes %s, and shows it at once', async (_name, button, colorId, shown) => {
    const { controller } = renderCalendar({ connections: google() });
    openEvent(controller, [remote({ color: '#dc2127' })]);
    fireEvent.click(screen.getByTestId(button));
    fireEvent.click(screen.getByTestId('calendar-editor-close'));
    await waitFor(() => expect(saves).toHaveLength(1));
    expect(saves[0].colorId).toBe(colorId);
    expect(shownColor(controller)).toBe(shown);
  });

  it.each([
    ['#7a5bc7', 'calendar-editor-category-meeting'],
    // What Google shows for the colour id a category was written with.
    ['#dbadff', 'calendar-editor-category-meeting'],
    ['#51b749', 'calendar-editor-category-life'],
    [CALENDAR_COLOR, 'calendar-editor-color-tag'],
  ])('an event coloured %s shows %s chosen', (color, chosen) => {
    const { controller } = renderCalendar({ connections: google() });
    openEvent(controller, [remote({ color })]);
    const pressed = within(screen.getByTestId('calendar-event-editor'))
      .getAllByRole('button', { pressed: true })
      .map((button) => button.dataset.testid);
    expect(pressed).toEqual([chosen]);
  });

  it('an untouched colour sends no colour id', async () => {
    const { controller } = renderCalendar({ connections: google() });
    openEvent(controller, [remote()]);
    fireEvent.change(screen.getByTestId('calendar-editor-title'), { target: { value: 'Renamed' } });
    fireEvent.click(screen.getByTestId('calendar-editor-close'));
    await waitFor(() => expect(saves).toHaveLength(1));
    expect(saves[0]).not.toHaveProperty('colorId');
  });

  it.each(['outlook', 'apple'] as const)('an %s event offers no colour', (provider) => {
    const { controller } = renderCalendar({ connections: { [provider]: writable('me@example.com', 'cal') } });
    openEvent(controller, [remote({ id: `${provider}:cal:e1`, provider, calendarId: 'cal' })]);
    expect(screen.getByTestId('calendar-event-editor')).toBeTruthy();
    expect(screen.queryByTestId('calendar-editor-color-tag')).toBeNull();
    expect(screen.queryByTestId('calendar-editor-category-focus')).toBeNull();
  });

  it('a read-only Google event is recoloured here only, until the next load', () => {
    const { controller } = renderCalendar({ connections: google({ canWrite: false }) });
    openEvent(controller, [remote()]);
    const viewer = screen.getByTestId('calendar-event-viewer');
    expect(within(viewer).getByRole('group').getAttribute('aria-label')).toBe(calendarText('color_category'));
    fireEvent.click(within(viewer).getByTestId('calendar-editor-category-life'));
    expect(shownColor(controller)).toBe('#3c9a5f');
    expect(within(viewer).getByTestId('calendar-editor-category-life').getAttribute('aria-pressed')).toBe('true');
    expect(shell.calls.some((call) => call.cmd === 'calendar_save_event')).toBe(false);
    act(() => controller.showEvents([remote()]));
    expect(shownColor(controller)).toBe('#1a73e8');
  });
});

describe("changing an event's calendar", () => {
  const connections = () => ({ ...google(), apple: writable('me@icloud.com', 'home') });
  const chooseHome = () =>
    fireEvent.change(screen.getByTestId('calendar-editor-source'), {
      target: { value: JSON.stringify(['apple', 'home']) },
    });

  it('moves it at once with the edited form, and the block that stands for it opens', async () => {
    const { workspace, controller } = renderCalendar({ connections: connections() });
    openEvent(controller, [remote()]);
    expect(
      within(screen.getByTestId('calendar-editor-source'))
        .queryAllByRole('option')
        .map((o) => o.textContent),
    ).not.toContain(calendarText('menu_local'));
    fireEvent.change(screen.getByTestId('calendar-editor-title'), { target: { value: 'Moved standup' } });
    chooseHome();
    await waitFor(() => expect(saves).toHaveLength(1));
    expect(saves[0]).toMatchObject({ provider: 'apple', calendarId: 'home', title: 'Moved standup' });
    await waitFor(() => expect(controller.view.get().editingBlockId).not.toBeNull());
    expect(blockOf(workspace, controller.view.get().editingBlockId!)).toMatchObject({
      calendarProvider: 'apple',
      calendarId: 'home',
    });
  });

  it('shows a move refused before it began in the event editor, not as a toast, and takes back its block', async () => {
    const { workspace, controller } = renderCalendar({ connections: connections() });
    openEvent(controller, [remote()]);
    fireEvent.change(screen.getByTestId('calendar-editor-title'), { target: { value: ' ' } });
    chooseHome();
    const alert = await screen.findByTestId('calendar-editor-source-error');
    expect(alert.textContent).toBe(writeErrorText('WORK_ERROR_INVALID_TITLE_TIME'));
    expect(screen.getByTestId('calendar-event-editor')).toBeTruthy();
    expect(screen.queryByTestId('calendar-toast')).toBeNull();
    expect(workspace.store.getState().blocks).toEqual([]);
    expect(saves).toEqual([]);
  });

  it('shows a write that failed after the move began on the block editor that took over', async () => {
    shell.handle('calendar_save_event', () => ({ reject: 'iCloud is unreachable' }));
    const { controller } = renderCalendar({ connections: connections() });
    openEvent(controller, [remote()]);
    chooseHome();
    const alert = await screen.findByTestId('calendar-editor-remote-error');
    expect(alert.textContent).toContain('iCloud is unreachable');
    expect(screen.queryByTestId('calendar-toast')).toBeNull();
  });
});

describe('the end date of an event over several days', () => {
  // Tuesday 22:00 to Thursday 02:00 (UTC).
  const overnight = remote({ start: `${DATE}T22:00:00Z`, end: '2026-05-07T02:00:00Z' });
  const value = (id: string) => screen.getByTestId<HTMLInputElement>(id).value;

  it('shows the whole event from any of its days, and moves the end date with the start date', async () => {
    const { controller } = renderCalendar({ connections: google() });
    openEvent(controller, [overnight], '2026-05-06');
    fireEvent.click(screen.getByTestId('calendar-editor-time-summary'));
    expect([value('calendar-editor-date'), value('calendar-editor-start')]).toEqual([DATE, '22:00']);
    expect([value('calendar-editor-end-date'), value('calendar-editor-end')]).toEqual(['2026-05-07', '02:00']);
    fireEvent.change(screen.getByTestId('calendar-editor-date'), { target: { value: '2026-05-06' } });
    expect(value('calendar-editor-end-date')).toBe('2026-05-08');
    fireEvent.click(screen.getByTestId('calendar-editor-close'));
    await waitFor(() => expect(saves).toHaveLength(1));
    expect(saves[0]).toMatchObject({ start: '2026-05-06T22:00:00Z', end: '2026-05-08T02:00:00Z' });
  });

  it('writes a later end date alone, the start as the provider gave it', async () => {
    const { controller } = renderCalendar({ connections: google() });
    openEvent(controller, [overnight]);
    fireEvent.click(screen.getByTestId('calendar-editor-time-summary'));
    fireEvent.change(screen.getByTestId('calendar-editor-end-date'), { target: { value: '2026-05-09' } });
    fireEvent.change(screen.getByTestId('calendar-editor-end'), { target: { value: '00:00' } });
    fireEvent.click(screen.getByTestId('calendar-editor-close'));
    await waitFor(() => expect(saves).toHaveLength(1));
    expect(saves[0]).toMatchObject({ start: `${DATE}T22:00:00Z`, end: '2026-05-10T00:00:00.000Z' });
  });

  it('an occurrence lists the whole-event change and the colour in the scope dialog, then writes them', async () => {
    const { controller } = renderCalendar({ connections: google() });
    openEvent(controller, [
      { ...overnight, recurringEventId: 's', originalStartTime: overnight.start, color: '#1a73e8' },
    ]);
    fireEvent.click(screen.getByTestId('calendar-editor-time-summary'));
    fireEvent.change(screen.getByTestId('calendar-editor-end-date'), { target: { value: '2026-05-08' } });
    fireEvent.click(screen.getByTestId('calendar-editor-category-meeting'));
    fireEvent.click(screen.getByTestId('calendar-editor-close'));
    const dialog = await screen.findByTestId('calendar-scope-dialog');
    const rows = within(dialog)
      .getAllByRole('listitem')
      .map((row) => row.textContent);
    expect(rows).toEqual([
      `${calendarText('field_time')} 22:00–2026-05-08 02:00 22:00–2026-05-07 02:00`,
      `${calendarText('color_label')} #7a5bc7 #1a73e8`,
    ]);
    fireEvent.click(within(dialog).getByTestId('calendar-scope-all'));
    fireEvent.click(within(dialog).getByTestId('calendar-scope-run'));
    await waitFor(() => expect(saves).toHaveLength(1));
    expect(saves[0]).toMatchObject({
      recurrence: { scope: 'all', seriesId: 's' },
      colorId: '3',
      start: overnight.start,
      end: '2026-05-08T02:00:00Z',
    });
  });

  it.each([
    ['an end date before the start', { 'calendar-editor-end-date': '2026-05-04' }],
    ['an end on the first day before its start time', { 'calendar-editor-end-date': DATE }],
  ])('refuses %s', async (_name, fields) => {
    const { controller } = renderCalendar({ connections: google() });
    openEvent(controller, [overnight]);
    fireEvent.click(screen.getByTestId('calendar-editor-time-summary'));
    for (const [id, text] of Object.entries(fields))
      fireEvent.change(screen.getByTestId(id), { target: { value: text } });
    expect(screen.getByTestId('calendar-editor-end-date').getAttribute('aria-invalid')).toBe('true');
    expect(await screen.findByText(calendarText('title_time_invalid'))).toBeTruthy();
    expect(saves).toEqual([]);
  });
});

describe('Open as Full Page', () => {
  it.each([
    ['a duration read off the title', 'Write report 45min', {}, 'Write report', 0.5],
    ['a plain title', 'Plan trip', {}, 'Plan trip', 0.5],
    ['a title that reads as nothing but tags and a duration', '#work 30m', {}, '#work 30m', 0.5],
    ['an empty title', '', { endMin: 545 }, calendarText('new_block_title'), 0.25],
    ['an all-day block', 'Offsite', { allDay: true, startMin: 0, endMin: 1440 }, 'Offsite', 1],
  ] as const)(
    'makes a to-do for a block without task from %s',
    async (_name, typed, fields: Partial<Block>, title, hours) => {
      const { workspace, controller } = renderCalendar({ blocks: [block({ endMin: 570, ...fields })] });
      act(() => controller.view.set({ editingBlockId: 'b1' }));
      fireEvent.change(screen.getByTestId('calendar-editor-title'), { target: { value: typed } });
      fireEvent.click(screen.getByTestId('calendar-editor-open-page'));
      await screen.findByTestId('projects-page');
      const [made] = workspace.store.getState().tasks as BlockTask[];
      expect(made).toMatchObject({ title, hours, inboxStage: '待办', autoCreatedForBlockId: 'b1', blockId: 'b1' });
      expect(blockOf(workspace)).toMatchObject({ taskId: made.id, kind: 'task' });
      expect(workspace.store.getState().inlineTaskId).toBe(made.id);
      // What the editor still held was saved first.
      if (typed.trim()) expect(blockOf(workspace)?.title).toBe(typed);
    },
  );

  it('opens the task a block already has', async () => {
    const { workspace, controller } = renderCalendar({
      blocks: [block({ taskId: 't1', kind: 'task' })],
      tasks: [task('t1')],
    });
    act(() => controller.view.set({ editingBlockId: 'b1' }));
    fireEvent.click(screen.getByTestId('calendar-editor-open-page'));
    await screen.findByTestId('projects-page');
    expect(workspace.store.getState().tasks.map((t) => t.id)).toEqual(['t1']);
    expect(workspace.store.getState().inlineTaskId).toBe('t1');
  });
});

describe('linking another task to a block', () => {
  it.each([
    ['without notes goes; its subtask stays, one level up', '', false],
    ['with notes stays', 'keep this', true],
  ])('the task made for the block %s', async (_name, notes, kept) => {
    const { workspace, controller } = renderCalendar({
      blocks: [block({ taskId: 'auto', kind: 'task' })],
      tasks: [
        task('auto', { autoCreatedForBlockId: 'b1', blockId: 'b1', notes }),
        task('child', { parentId: 'auto' }),
        task('other'),
      ],
    });
    act(() => controller.view.set({ editingBlockId: 'b1' }));
    fireEvent.change(screen.getByTestId('calendar-editor-task-select'), { target: { value: 'other' } });
    await waitFor(() => expect(screen.getByTestId('calendar-editor-status').textContent).toBe('Saved'));
    expect(blockOf(workspace)?.taskId).toBe('other');
    expect(workspace.store.getState().tasks.some((t) => t.id === 'auto')).toBe(kept);
    const child = workspace.store.getState().tasks.find((t) => t.id === 'child');
    expect(child?.parentId).toBe(kept ? 'auto' : undefined);
  });

  it('keeps a task that was not made for this block', async () => {
    const { workspace, controller } = renderCalendar({
      blocks: [block({ taskId: 'mine', kind: 'task' })],
      tasks: [task('mine', { autoCreatedForBlockId: 'b2', blockId: 'b1' }), task('other')],
    });
    act(() => controller.view.set({ editingBlockId: 'b1' }));
    fireEvent.change(screen.getByTestId('calendar-editor-task-select'), { target: { value: 'other' } });
    await waitFor(() => expect(screen.getByTestId('calendar-editor-status').textContent).toBe('Saved'));
    expect(blockOf(workspace)?.taskId).toBe('other');
    expect(workspace.store.getState().tasks.map((t) => t.id)).toEqual(['mine', 'other']);
  });
});
