// The block editor's calendar choice: local, or a writable calendar of a
// connected account; fixed while the block's last write is still under way.
import { providerLabel } from '../providerLabel';
import type { Connection, Provider } from '../types';
import { canWriteCalendar } from './connectionChecks';
import { blockWriteText } from './writeErrors';

export interface CalendarSource {
  provider: string;
  calendarId: string;
}

export interface CalendarChoiceGroup {
  provider: Provider;
  label: string;
  calendars: { id: string; title: string }[];
}

const WRITING_PROVIDERS: readonly Provider[] = ['google', 'apple', 'outlook'];

/** The writable calendars by account, in the providers' order. */
export function calendarChoices(connections: Record<Provider, Connection>): CalendarChoiceGroup[] {
  return WRITING_PROVIDERS.flatMap((provider) => {
    const connection = connections[provider];
    const calendars = connection.calendars
      .filter((calendar) => canWriteCalendar(provider, connection, calendar.id))
      .map((calendar) => ({ id: calendar.id, title: calendar.title || calendar.id }));
    if (calendars.length === 0) return [];
    return [{ provider, label: connection.account ?? providerLabel(provider), calendars }];
  });
}

const LOCAL = '';
const optionValue = (source: CalendarSource | null) =>
  source ? JSON.stringify([source.provider, source.calendarId]) : LOCAL;

export function BlockCalendarField({
  value,
  groups,
  pending,
  local = true,
  onChange,
}: {
  value: CalendarSource | null;
  groups: CalendarChoiceGroup[];
  pending: boolean;
  /** Offers "Local" (a block); a provider event only moves between calendars. */
  local?: boolean;
  onChange: (source: CalendarSource | null) => void;
}) {
  const current = optionValue(value);
  const known =
    current === LOCAL ||
    groups.some((g) => g.calendars.some((c) => optionValue({ provider: g.provider, calendarId: c.id }) === current));
  return (
    <label>
      {blockWriteText('source_label')}
      <select
        data-testid="calendar-editor-source"
        value={current}
        disabled={pending}
        title={pending ? blockWriteText('source_pending') : undefined}
        onChange={(event) => {
          if (event.target.value === LOCAL) return onChange(null);
          const [provider, calendarId] = JSON.parse(event.target.value) as [string, string];
          onChange({ provider, calendarId });
        }}
      >
        {local && <option value={LOCAL}>{blockWriteText('source_local')}</option>}
        {!known && value && <option value={current}>{value.calendarId}</option>}
        {groups.map((group) => (
          <optgroup key={group.provider} label={group.label}>
            {group.calendars.map((calendar) => (
              <option
                key={calendar.id}
                value={optionValue({ provider: group.provider, calendarId: calendar.id })}
                data-provider={group.provider}
              >
                {calendar.title}
              </option>
            ))}
          </optgroup>
        ))}
      </select>
    </label>
  );
}
