// The records the calendar views share: the core's event and calendar forms and
// the per-day view item made from an event.

export const PROVIDERS = ['google', 'apple', 'outlook', 'caldav', 'dida'] as const;
export type Provider = (typeof PROVIDERS)[number];
/** Providers whose events can be changed from this program. */
export const WRITABLE_PROVIDERS: readonly Provider[] = ['google', 'apple', 'outlook'];

export interface EventAttendee {
  email: string;
  displayName?: string | null;
  optional?: boolean;
  responseStatus?: string | null;
}

/** One event as the core answers it. */
export interface RemoteEvent {
  etag?: string;
  recurringEventId?: string | null;
  originalStartTime?: string | null;
  repeat?: unknown;
  repeatReadOnly?: boolean;
  id: string;
  eventId?: string | null;
  zarpTaskId?: string | null;
  zarpBlockId?: string | null;
  provider: string;
  calendarId: string;
  calendarTitle: string;
  title: string;
  start: string;
  end: string;
  allDay: boolean;
  timeZone?: string | null;
  location?: string | null;
  link?: string | null;
  description?: string | null;
  attendees?: EventAttendee[];
  color?: string | null;
  alertMinutes?: number | null;
}

export interface RemoteCalendar {
  id: string;
  title: string;
  color: string | null;
  source: string | null;
  timeZone: string | null;
  primary: boolean;
  writable: boolean;
}

/** One provider event as shown on one day. */
export interface ExternalEvent {
  id: string;
  /** The `RemoteEvent` id this item was made from. */
  sourceId: string;
  date: string;
  startMin: number;
  endMin: number;
  allDay: boolean;
  eventId?: string;
  provider: string;
  calendarId: string;
  calendarTitle: string;
  remoteAccount?: string;
  eventStartValue: string;
  eventEndValue: string;
  eventStartInstant?: string;
  eventEndInstant?: string;
  startInstant?: string;
  endInstant?: string;
  timeZone?: string;
  etag?: string;
  recurringEventId?: string;
  originalStartTime?: string;
  repeat?: unknown;
  repeatReadOnly?: boolean;
  zarpTaskId?: string;
  zarpBlockId?: string;
  title: string;
  location?: string;
  link?: string;
  description?: string;
  attendees?: EventAttendee[];
  alertMinutes?: number;
  color: string;
}

/** A provider's connection record as the workspace keeps it. */
export interface Connection {
  enabled: boolean;
  calendars: RemoteCalendar[];
  selectedIds: string[];
  account: string | null;
  canWrite: boolean;
}

export type Connections = Partial<Record<Provider, Connection>>;

export const emptyConnection = (): Connection => ({
  enabled: false,
  calendars: [],
  selectedIds: [],
  account: null,
  canWrite: false,
});

export type AccountStamp = Record<Provider, string | null>;
