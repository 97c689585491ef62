// The chat's calendar writer: the calendar controller's audited event writes
// and a fresh read of the event through the same command client.
import { createCalendarClient, normalizedAccount, type CalendarClient } from '../calendar/client';
import { connectionsOf } from '../calendar/connections';
import type { CalendarController } from '../calendar/controller';
import type { Provider } from '../calendar/types';
import type { WorkspaceStore } from '../workspace/store';
import type { CalendarWriter } from './proposalWrites';

export function calendarWriterOf(
  store: WorkspaceStore,
  controller: Pick<CalendarController, 'writeEventOrFail' | 'removeEventOrFail'>,
  client: Pick<CalendarClient, 'get'> = createCalendarClient(),
): CalendarWriter {
  const accounts = () =>
    Object.fromEntries(
      Object.entries(connectionsOf(store.getState().connections)).map(([provider, connection]) => [
        provider,
        normalizedAccount(connection.account),
      ]),
    );
  return {
    read: (event) =>
      client.get(event.provider, event.calendarId, event.eventId ?? '', accounts()[event.provider as Provider] ?? null),
    write: (event, changes, audit) => controller.writeEventOrFail(event, changes, audit),
    remove: (event, audit) => controller.removeEventOrFail(event, audit),
    accounts,
  };
}
