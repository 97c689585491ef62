// The recurring-scope dialog's choices: which scopes a change may take, the
// one chosen first, and the "Notify participants" switch that decides whether
// Google sends invitations. Driven through the calendar view over the real
// workspace store; saves reach a stand-in of the desktop shell.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '../ipc/testing/fakeShell';
import type { Block } from '../workspace/records';
import { createWorkspace } from '../workspace/workspace';
import { googleEvent, writable } from './blocks/testing';
import { renderCalendarView } from './calendarViewTesting';
import { calendarControllerOf, type CalendarController } from './controller';
import { setConnection } from './connections';
import { ScopeDialog } from './ScopeDialog';
import { notifyOffer, scopeOffer } from './seriesScope';
import { calendarText } from './texts';
import type { Connection, EventAttendee, Provider, RemoteEvent } from './types';
import type { Scope, ScopeRequest } from './viewStore';

let shell: FakeShell;
let saves: Record<string, unknown>[];
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(600);
  shell = installFakeShell();
  saves = [];
  shell.handle('calendar_save_event', (args) => {
    const input = args.input as Record<string, unknown>;
    saves.push(input);
    return { resolve: { ...googleEvent(), ...input, id: `${String(input.provider)}:${String(input.calendarId)}:e1` } };
  });
});
afterEach(() => {
  cleanup();
  shell.uninstall();
  vi.restoreAllMocks();
});

const DATE = '2026-05-05';
const GUESTS: EventAttendee[] = [{ email: 'ann@example.com' }, { email: 'bo@example.com', optional: true }];

function renderCalendar(blocks: Block[] = []): CalendarController {
  const workspace = createWorkspace();
  workspace.store.setState({ blocks, tasks: [] });
  const connections: Partial<Record<Provider, Connection>> = {
    google: writable('me@example.com', 'work'),
    outlook: writable('me@example.com', 'work'),
  };
  for (const [provider, connection] of Object.entries(connections))
    setConnection(workspace.store, provider as Provider, connection);
  const controller = calendarControllerOf(workspace.store);
  controller.view.set({ zone: 'UTC' });
  controller.navigation.setAnchor(DATE);
  controller.navigation.setView('week');
  renderCalendarView(workspace);
  return controller;
}

/** An occurrence of the Google series "s" on 5 May 2026, 09:00–09:30 UTC. */
const occurrence = (fields: Partial<RemoteEvent> = {}) =>
  googleEvent({
    id: 'google:work:s_0505',
    eventId: 's_0505',
    recurringEventId: 's',
    originalStartTime: '2026-05-05T09:00:00Z',
    ...fields,
  });

/** A block bound to that occurrence, as the editor of a bound block saves it. */
const boundOccurrence = (provider: 'google' | 'outlook', fields: Partial<Block> = {}): Block => ({
  id: 'b1',
  title: 'Standup',
  date: DATE,
  startMin: 540,
  endMin: 570,
  category: 'meeting',
  status: 'confirmed',
  calendarProvider: provider,
  calendarId: 'work',
  remoteEventId: 's_0505',
  recurringEventId: 's',
  originalStartTime: '2026-05-05T09:00:00Z',
  remoteSync: 'synced',
  remoteAccount: 'me@example.com',
  ...fields,
});

/** Opens the editor of the shown event, retitles it and closes it: the dialog comes up. */
async function retitle(controller: CalendarController, event: RemoteEvent) {
  act(() => controller.showEvents([event]));
  const item = controller.view.get().externalEvents.find((e) => e.sourceId === event.id);
  act(() => controller.view.set({ editing: item ?? null }));
  fireEvent.change(screen.getByTestId('calendar-editor-title'), { target: { value: 'Standup (moved)' } });
  fireEvent.click(screen.getByTestId('calendar-editor-close'));
  return screen.findByTestId('calendar-scope-dialog');
}

const offered = (dialog: HTMLElement) =>
  within(dialog)
    .queryAllByRole('radio')
    .map((radio) => [(radio as HTMLInputElement).value, (radio as HTMLInputElement).checked]);

describe('the scopes a change offers', () => {
  it.each([
    ['an edit of the times', ['this', 'following', 'all'], false, ['this', 'following', 'all'], 'this'],
    ['a new repeat rule', ['this', 'following', 'all'], true, ['following', 'all'], 'all'],
    ['a new repeat rule of an Outlook series', ['this', 'all'], true, ['all'], 'all'],
    ["an assistant's new repeat rule", ['this'], true, [], 'all'],
  ] as const)('%s', (_name, scopes, repeatChanged, left, initial) => {
    expect(scopeOffer(scopes, repeatChanged)).toEqual({ scopes: left, initial });
  });

  it('a bound Google occurrence given a repeat rule drops "this" and starts on "all", which it writes', async () => {
    const controller = renderCalendar([boundOccurrence('google')]);
    const saving = controller.blocks.save('b1', { ...boundForm(), repeat: 'week' });
    const dialog = await screen.findByTestId('calendar-scope-dialog');
    expect(offered(dialog)).toEqual([
      ['following', false],
      ['all', true],
    ]);
    fireEvent.click(within(dialog).getByTestId('calendar-scope-run'));
    expect(await saving).toBe(true);
    expect(saves).toHaveLength(1);
    expect(saves[0]).toMatchObject({ recurrence: { scope: 'all', seriesId: 's' }, repeat: 'week' });
  });

  it('a bound Outlook occurrence given a repeat rule offers "All events" alone', async () => {
    const controller = renderCalendar([boundOccurrence('outlook', { attendees: GUESTS })]);
    void controller.blocks.save('b1', { ...boundForm('outlook'), repeat: 'day' });
    const dialog = await screen.findByTestId('calendar-scope-dialog');
    expect(offered(dialog)).toEqual([['all', true]]);
    expect(within(dialog).queryByTestId('calendar-scope-notify')).toBeNull();
  });

  it("an assistant's request left with no scope cannot be applied", () => {
    const request: ScopeRequest = {
      kind: 'edit',
      title: 'Standup',
      ...scopeOffer(['this'], true),
      changes: [],
      reversibleOnly: true,
      run: vi.fn(() => Promise.resolve()),
      cancel: vi.fn(),
    };
    render(<ScopeDialog request={request} />);
    const apply = screen.getByTestId<HTMLButtonElement>('calendar-scope-run');
    expect(apply.disabled).toBe(true);
    fireEvent.click(apply);
    expect(request.run).not.toHaveBeenCalled();
    expect(screen.getByText(calendarText('scope_ai_note'))).toBeTruthy();
  });
});

const boundForm = (provider: 'google' | 'outlook' = 'google') => ({
  title: 'Standup',
  date: DATE,
  startMin: 540,
  endMin: 570,
  category: 'meeting',
  calendarProvider: provider,
  calendarId: 'work',
});

describe('the Notify participants switch', () => {
  it.each([
    ['a Google edit with participants', 'google', GUESTS, undefined, false, false],
    ['a Google edit that already asked to send', 'google', GUESTS, true, false, true],
    ['a Google edit without participants', 'google', [], true, false, undefined],
    ['an Outlook edit', 'outlook', GUESTS, true, false, undefined],
    ["an assistant's edit", 'google', GUESTS, true, true, undefined],
  ] as const)('%s', (_name, provider, attendees, sendUpdates, assistant, shown) => {
    expect(notifyOffer({ provider, attendees, sendUpdates, assistant })).toBe(shown);
  });

  it.each<[string, Scope, boolean]>([
    ['this event, notified', 'this', true],
    ['this event, not notified', 'this', false],
    ['the following events, notified', 'following', true],
    ['all events, notified', 'all', true],
    ['all events, not notified', 'all', false],
  ])('a Google occurrence with guests sends its choice: %s', async (_name, scope, notify) => {
    const controller = renderCalendar();
    const dialog = await retitle(controller, occurrence({ attendees: GUESTS }));
    const toggle = within(dialog).getByTestId<HTMLInputElement>('calendar-scope-notify');
    expect(toggle.checked).toBe(false);
    expect(toggle.closest('label')?.textContent).toBe(calendarText('notify_participants'));
    if (notify) fireEvent.click(toggle);
    fireEvent.click(within(dialog).getByTestId(`calendar-scope-${scope}`));
    fireEvent.click(within(dialog).getByTestId('calendar-scope-run'));
    await waitFor(() => expect(saves).toHaveLength(1));
    expect(saves[0]).toMatchObject({ title: 'Standup (moved)', recurrence: { scope } });
    expect(saves[0].sendUpdates === true).toBe(notify);
    // The times did not change: only one event may keep the provider's own, a series change sends them.
    expect(saves[0].preserveSchedule === true).toBe(scope === 'this');
  });

  it('lists the changed participants, optional ones marked, and is missing without participants', async () => {
    const controller = renderCalendar();
    act(() => controller.showEvents([occurrence({ attendees: [GUESTS[0]] })]));
    const item = controller.view.get().externalEvents[0];
    const writing = controller.writeEvent(item, { attendees: GUESTS });
    const dialog = await screen.findByTestId('calendar-scope-dialog');
    expect(
      within(dialog)
        .getAllByRole('listitem')
        .map((row) => row.textContent),
    ).toEqual([
      `${calendarText('field_participants')} ann@example.com, bo@example.com (${calendarText('guest_optional')}) ann@example.com`,
    ]);
    fireEvent.click(within(dialog).getByTestId('calendar-scope-notify'));
    fireEvent.click(within(dialog).getByTestId('calendar-scope-run'));
    expect(await writing).toBe(true);
    expect(saves[0]).toMatchObject({ attendees: GUESTS, sendUpdates: true, recurrence: { scope: 'this' } });

    cleanup();
    const alone = renderCalendar();
    const bare = await retitle(alone, occurrence());
    expect(within(bare).queryByTestId('calendar-scope-notify')).toBeNull();
  });

  it('a bound Google occurrence with guests carries the switch into its series write', async () => {
    const controller = renderCalendar([boundOccurrence('google', { attendees: GUESTS })]);
    const saving = controller.blocks.save('b1', { ...boundForm(), attendees: GUESTS, startMin: 600, endMin: 630 });
    const dialog = await screen.findByTestId('calendar-scope-dialog');
    fireEvent.click(within(dialog).getByTestId('calendar-scope-notify'));
    fireEvent.click(within(dialog).getByTestId('calendar-scope-all'));
    fireEvent.click(within(dialog).getByTestId('calendar-scope-run'));
    expect(await saving).toBe(true);
    expect(saves).toHaveLength(1);
    expect(saves[0]).toMatchObject({ recurrence: { scope: 'all' }, sendUpdates: true });
    expect(saves[0].attendees).toBeUndefined();
  });
});
