// The front end's client of the core's calendar commands: event reads and
// writes, and the connection gateway (status, lists, connect, disconnect).
import { Channel, invoke, isDesktopShell } from '../ipc';
import type { AccountStamp, Provider, RemoteCalendar, RemoteEvent, EventAttendee } from './types';

export const CALENDAR_PLATFORM_UNSUPPORTED = 'CALENDAR_PLATFORM_UNSUPPORTED';

const PLACEHOLDER_ACCOUNTS = new Set(['Google 日历', 'Apple 日历', 'Outlook 日历', 'Outlook Calendar', '本机日历']);

/** The account text trimmed; empty and placeholder names count as no account. */
export function normalizedAccount(account: unknown): string | null {
  if (typeof account !== 'string') return null;
  const trimmed = account.trim();
  return trimmed === '' || PLACEHOLDER_ACCOUNTS.has(trimmed) ? null : trimmed;
}

/** CalDAV accounts ("user @ server") compare exactly, every other account without case. */
export function sameAccount(a: string | null | undefined, b: string | null | undefined): boolean {
  const left = (a ?? '').trim();
  const right = (b ?? '').trim();
  if (left.includes(' @ ') || right.includes(' @ ')) return left === right;
  return left.toLowerCase() === right.toLowerCase();
}

export interface CalendarLoadRequest {
  calendarAccounts: AccountStamp;
  ids: Record<Provider, string[]>;
  start: string;
  end: string;
}

export interface EventWindowResult {
  events: RemoteEvent[];
  successfulCalendarIds: string[];
  failures: { calendarId?: string; title: string; error: string }[];
}

export interface RecurringChange {
  scope: 'this' | 'following' | 'all';
  seriesId: string;
  originalStartTime: string;
}

/** The write request of one event, as `calendar_save_event` reads it. */
export interface CalendarEventInput {
  provider: string;
  calendarId: string;
  title: string;
  start: string;
  end: string;
  allDay: boolean;
  eventId?: string;
  clientId?: string;
  zarpBlockId?: string;
  zarpTaskId?: string;
  etag?: string;
  timeZone?: string;
  colorId?: string;
  location?: string;
  link?: string;
  description?: string;
  preserveSchedule?: boolean;
  recurrence?: RecurringChange;
  repeat?: unknown;
  attendees?: EventAttendee[];
  conferenceRequestId?: string;
  clearConference?: boolean;
  sendUpdates?: boolean;
}

/** What an audited write adds to its command: the audit and the blocks it expects unchanged. */
export interface AuditArgs {
  auditId?: string;
  expectedBlocks?: unknown[];
}

export interface ConnectionStatus {
  connected?: boolean;
  email?: string | null;
  account?: string | null;
  canWrite?: boolean;
  available?: boolean;
  authorized?: boolean;
}

export interface CalendarConnectionReply {
  account: string;
  calendars: RemoteCalendar[];
  canWrite?: boolean;
}

export type ConnectStage = 'browser_opened' | 'authorization_returned' | 'credentials_verified' | 'calendars_loaded';

export class CalendarUnsupportedError extends Error {
  readonly code = CALENDAR_PLATFORM_UNSUPPORTED;
  constructor() {
    super(CALENDAR_PLATFORM_UNSUPPORTED);
    this.name = 'CalendarUnsupportedError';
  }
}

type Invoke = <T>(command: string, args?: Record<string, unknown>) => Promise<T>;

const desktopInvoke: Invoke = <T>(command: string, args: Record<string, unknown> = {}) =>
  isDesktopShell() ? invoke<T>(command, args) : Promise.reject(new CalendarUnsupportedError());

const withAccount = (account: string | null | undefined) => {
  const normalized = normalizedAccount(account);
  return normalized === null ? {} : { expectedAccount: normalized };
};

export function createCalendarClient(call: Invoke = desktopInvoke) {
  return {
    cached: (request: CalendarLoadRequest) =>
      call<RemoteEvent[]>('cached_events', {
        start: request.start,
        end: request.end,
        appleIds: request.ids.apple,
        googleIds: request.ids.google,
        outlookIds: request.ids.outlook,
        caldavIds: request.ids.caldav,
        didaIds: request.ids.dida,
        accounts: {
          dida: normalizedAccount(request.calendarAccounts.dida),
          caldav: normalizedAccount(request.calendarAccounts.caldav),
          outlook: normalizedAccount(request.calendarAccounts.outlook),
          google: normalizedAccount(request.calendarAccounts.google),
          apple: normalizedAccount(request.calendarAccounts.apple),
        },
      }),
    eventsBatch: (provider: Provider, calendarIds: string[], start: string, end: string, account: string | null) =>
      call<EventWindowResult>(`${provider}_events_batch`, { calendarIds, start, end, ...withAccount(account) }),
    get: (provider: string, calendarId: string, eventId: string, account: string | null) =>
      call<RemoteEvent | null>('calendar_get_event', { provider, calendarId, eventId, ...withAccount(account) }),
    save: (input: CalendarEventInput, account: string | null, audit: AuditArgs = {}) =>
      call<RemoteEvent>('calendar_save_event', { input, ...audit, ...withAccount(account) }),
    remove: (
      target: { provider: string; calendarId: string; eventId: string },
      recurrence: RecurringChange | undefined,
      account: string | null,
      audit: AuditArgs = {},
    ) =>
      call<null>('calendar_delete_event', {
        ...target,
        ...(recurrence ? { recurrence } : {}),
        ...audit,
        ...withAccount(account),
      }),

    /** Reverts every calendar change recorded under the audit ids; changes already undone are skipped. */
    undoAiChanges: (auditIds: string[]) => call<null>('ai_calendar_undo', { auditIds }),

    status: (provider: Provider) => call<ConnectionStatus>(`${provider}_status`),
    calendars: (provider: Provider, account: string | null) =>
      call<RemoteCalendar[]>(
        `${provider}_calendars`,
        provider === 'google' || provider === 'outlook'
          ? withAccount(account)
          : { expectedAccount: provider === 'apple' ? normalizedAccount(account) : account },
      ),
    disconnect: (provider: Provider) => call<null>(`${provider}_disconnect`),
    resetApple: (account: string | null) =>
      call<null>('apple_reset_local', { expectedAccount: normalizedAccount(account) }),
    connectOAuth: (
      provider: 'google' | 'outlook',
      options: { locale: string; theme: string; onStage?: (stage: ConnectStage) => void },
    ) => {
      const channel = options.onStage ? new Channel<{ stage?: ConnectStage } | ConnectStage>() : undefined;
      if (channel && options.onStage) {
        const onStage = options.onStage;
        channel.onmessage = (message) =>
          onStage(typeof message === 'string' ? message : (message.stage as ConnectStage));
      }
      return call<CalendarConnectionReply>(`${provider}_connect`, {
        locale: options.locale,
        theme: options.theme,
        ...(channel ? { onProgress: channel } : {}),
      }).finally(() => channel?.close());
    },
    connectApple: (appleId: string, appPassword: string) =>
      call<CalendarConnectionReply>('apple_connect', { appleId, appPassword }),
    connectCaldav: (serverUrl: string, username: string, password: string) =>
      call<CalendarConnectionReply>('caldav_connect', { serverUrl, username, password }),
    connectDida: (subscriptionUrl: string) =>
      call<CalendarConnectionReply>('dida_connect', { subscriptionUrl: subscriptionUrl.trim() }),
  };
}

export type CalendarClient = ReturnType<typeof createCalendarClient>;
