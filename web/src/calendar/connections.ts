// The workspace's calendar connection records: reading them from the document,
// and the changes a connect, a refresh, a selection or a disconnect make.
import type { WorkspaceStore } from '../workspace/store';
import { normalizedAccount, sameAccount, type CalendarConnectionReply } from './client';
import {
  PROVIDERS,
  emptyConnection,
  type AccountStamp,
  type Connection,
  type Connections,
  type Provider,
  type RemoteCalendar,
} from './types';

const READ_ONLY: readonly Provider[] = ['caldav', 'dida'];

function readConnection(value: unknown): Connection {
  if (typeof value !== 'object' || value === null) return emptyConnection();
  const record = value as Partial<Connection>;
  return {
    enabled: record.enabled === true,
    calendars: Array.isArray(record.calendars) ? record.calendars : [],
    selectedIds: Array.isArray(record.selectedIds) ? record.selectedIds.filter((id) => typeof id === 'string') : [],
    account: typeof record.account === 'string' ? record.account : null,
    canWrite: record.canWrite === true,
  };
}

export function connectionsOf(raw: Record<string, unknown>): Record<Provider, Connection> {
  const result = {} as Record<Provider, Connection>;
  for (const provider of PROVIDERS) result[provider] = readConnection(raw[provider]);
  return result;
}

/** Read-only providers never claim to write, whatever a reply says. */
function held(provider: Provider, connection: Connection): Connection {
  if (!READ_ONLY.includes(provider)) return connection;
  return { ...connection, canWrite: false, calendars: connection.calendars.map((c) => ({ ...c, writable: false })) };
}

export function setConnection(store: WorkspaceStore, provider: Provider, connection: Connection): void {
  store.setState((state) => ({ connections: { ...state.connections, [provider]: held(provider, connection) } }));
}

export function accountStamp(connections: Connections): AccountStamp {
  const stamp = {} as AccountStamp;
  for (const provider of PROVIDERS)
    stamp[provider] = connections[provider]?.enabled ? (connections[provider]?.account ?? null) : null;
  return stamp;
}

/** A connect's answer as the new record: enabled, every calendar shown unless the same account keeps its choice. */
export function connectedRecord(
  provider: Provider,
  reply: CalendarConnectionReply,
  previous: Connection,
  keepSelection = false,
): Connection {
  const ids = reply.calendars.map((calendar) => calendar.id);
  const sameAsBefore = keepSelection && previous.account !== null && sameAccount(previous.account, reply.account);
  const canWrite =
    provider === 'apple' ? reply.calendars.some((calendar) => calendar.writable) : reply.canWrite === true;
  return {
    enabled: true,
    account: reply.account,
    calendars: reply.calendars,
    selectedIds: sameAsBefore ? previous.selectedIds.filter((id) => ids.includes(id)) : ids,
    canWrite,
  };
}

/** The stored selection kept to calendars that still exist; all of them when there was nothing before. */
export function keptSelection(previous: Connection, calendars: RemoteCalendar[], accountChanged: boolean): string[] {
  const ids = calendars.map((calendar) => calendar.id);
  if (accountChanged || (previous.calendars.length === 0 && previous.selectedIds.length === 0)) return ids;
  return previous.selectedIds.filter((id) => ids.includes(id));
}

export function toggleCalendar(store: WorkspaceStore, provider: Provider, calendarId: string): void {
  const connection = connectionsOf(store.getState().connections)[provider];
  const selected = connection.selectedIds.includes(calendarId)
    ? connection.selectedIds.filter((id) => id !== calendarId)
    : [...connection.selectedIds, calendarId];
  setConnection(store, provider, { ...connection, selectedIds: selected });
}

/** The calendars a drag may move events of: writable, shown, of an enabled connection that writes. */
export function movableCalendars(connections: Record<Provider, Connection>): Set<string> {
  const result = new Set<string>();
  for (const provider of ['google', 'apple', 'outlook'] as const) {
    const connection = connections[provider];
    if (!connection.enabled || !connection.canWrite) continue;
    for (const calendar of connection.calendars) {
      if (calendar.writable && connection.selectedIds.includes(calendar.id))
        result.add(JSON.stringify([provider, calendar.id]));
    }
  }
  return result;
}

export const movableKey = (provider: string, calendarId: string) => JSON.stringify([provider, calendarId]);

export const connectionAccount = (connection: Connection) => normalizedAccount(connection.account);
