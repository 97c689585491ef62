// Which calendars a chat turn reads. A message that is only a greeting or a
// thanks reads none: the turn is answered without touching any provider, and
// the providers it skipped are reported as unverified.

export const CALENDAR_PROVIDERS = ['apple', 'google', 'outlook', 'caldav', 'dida'] as const;
export type CalendarProvider = (typeof CALENDAR_PROVIDERS)[number];

export interface CalendarConnection {
  provider: string;
  enabled: boolean;
  selectedCalendarIds: readonly string[];
}

export interface CalendarReadPlan {
  read: { provider: CalendarProvider; calendarIds: string[] }[];
  unverified: CalendarProvider[];
}

const GREETING = /^(hi|hello|你好|嗨|在吗|谢谢)\s*[!！?？。]*$/i;

export const isGreeting = (text: string): boolean => GREETING.test(text.trim());

export function calendarsToRead(text: string, connections: readonly CalendarConnection[]): CalendarReadPlan {
  const active = CALENDAR_PROVIDERS.flatMap((provider) => {
    const connection = connections.find((c) => c.provider === provider);
    return connection?.enabled && connection.selectedCalendarIds.length > 0
      ? [{ provider, calendarIds: [...connection.selectedCalendarIds] }]
      : [];
  });
  if (isGreeting(text)) return { read: [], unverified: active.map((entry) => entry.provider) };
  return { read: active, unverified: [] };
}
