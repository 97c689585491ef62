// What the context menu of the calendar views offers: on a card, its info,
// its calendar, delete, the clipboard actions and the AI chat; on empty space,
// a new event and paste.
import type { ViewItem } from './items';
import { movableKey } from './connections';
import { calendarText } from './texts';
import { WRITABLE_PROVIDERS, type Connection, type ExternalEvent, type Provider } from './types';

export type MenuAction = 'info' | 'delete' | 'cut' | 'copy' | 'paste' | 'duplicate' | 'chat' | 'new';

export interface CalendarChoice {
  /** null for the local calendar (no binding). */
  provider: Provider | null;
  calendarId: string | null;
  label: string;
  color: string;
  current: boolean;
  disabled: boolean;
}

export type MenuEntry =
  | { kind: 'action'; action: MenuAction; label: string; disabled: boolean }
  | { kind: 'calendar'; label: string; choices: CalendarChoice[] };

export interface MenuContext {
  connections: Record<Provider, Connection>;
  movable: ReadonlySet<string>;
  clipboardEmpty: boolean;
  /** Whether something in this window takes items into the AI chat. */
  chatAvailable: boolean;
  /** Whether provider events can be written to another calendar from here. */
  eventCalendarMoves: boolean;
}

const DEFAULT_CALENDAR_COLOR = '#1a73e8';

/** A provider event may be deleted when its calendar is connected for writing and the event has an id. */
export function eventDeletable(event: ExternalEvent, connections: Record<Provider, Connection>): boolean {
  const connection = connections[event.provider as Provider];
  return (
    WRITABLE_PROVIDERS.includes(event.provider as Provider) &&
    !!event.eventId &&
    !!connection?.enabled &&
    connection.canWrite &&
    !!connection.calendars.find((calendar) => calendar.id === event.calendarId)?.writable
  );
}

/** The calendars an item may be moved to, with its current one marked. */
export function calendarChoices(item: ViewItem, context: MenuContext): CalendarChoice[] {
  const current =
    item.kind === 'block'
      ? { provider: item.block?.calendarProvider ?? null, calendarId: item.block?.calendarId ?? null }
      : { provider: item.event?.provider ?? null, calendarId: item.event?.calendarId ?? null };
  const choices: CalendarChoice[] = [];
  if (item.kind === 'block') {
    choices.push({
      provider: null,
      calendarId: null,
      label: calendarText('menu_local'),
      color: item.color,
      current: !current.provider || !current.calendarId,
      disabled: false,
    });
  }
  for (const provider of WRITABLE_PROVIDERS) {
    const connection = context.connections[provider];
    if (!connection?.enabled || !connection.canWrite) continue;
    for (const calendar of connection.calendars) {
      const isCurrent = current.provider === provider && current.calendarId === calendar.id;
      if (!calendar.writable && !isCurrent) continue;
      choices.push({
        provider,
        calendarId: calendar.id,
        label: calendar.primary && connection.account ? connection.account : calendar.title,
        color: calendar.color ?? DEFAULT_CALENDAR_COLOR,
        current: isCurrent,
        disabled: item.kind === 'external' && !isCurrent && !context.eventCalendarMoves,
      });
    }
  }
  return choices;
}

const action = (name: MenuAction, label: string, disabled = false): MenuEntry => ({
  kind: 'action',
  action: name,
  label,
  disabled,
});

/** The entries of a card's menu. */
export function cardMenu(item: ViewItem, context: MenuContext): MenuEntry[] {
  const entries: MenuEntry[] = [action('info', calendarText('menu_get_info'))];
  const movableEvent =
    item.kind === 'external' &&
    !!item.event &&
    context.movable.has(movableKey(item.event.provider, item.event.calendarId));
  if (item.kind === 'block' || movableEvent)
    entries.push({ kind: 'calendar', label: calendarText('menu_calendar'), choices: calendarChoices(item, context) });
  const deletable = item.kind === 'block' || (!!item.event && eventDeletable(item.event, context.connections));
  if (deletable) entries.push(action('delete', calendarText('delete')));
  entries.push(
    action('cut', calendarText('menu_cut'), !deletable),
    action('copy', calendarText('menu_copy')),
    action('paste', calendarText('menu_paste'), context.clipboardEmpty),
    action('duplicate', calendarText('menu_duplicate')),
    action('chat', calendarText('menu_add_to_chat'), !context.chatAvailable),
  );
  return entries;
}

/** The entries of the menu on empty space of a day. */
export function emptyMenu(context: Pick<MenuContext, 'clipboardEmpty'>): MenuEntry[] {
  return [
    action('new', calendarText('new_event')),
    action('paste', calendarText('menu_paste'), context.clipboardEmpty),
  ];
}
