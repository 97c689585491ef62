// The facts of a day shown in the grid's day headers and the month cells: the
// weather, the scheduled hours, the AI schedule marker and the daily-note
// button; and the tomato mark of cards with recorded focus.
import { useEffect, useState, useSyncExternalStore } from 'react';
import { invoke, isDesktopShell } from '../ipc';
import { dailyLines } from '../workspace/dailyNotes';
import type { WorkspaceState } from '../workspace/state';
import { useOptionalWorkspace } from '../workspace/WorkspaceProvider';
import { AI_SOURCES, runsOn } from './aiSchedules';
import { createAiScheduleService, type AiScheduleService } from './aiScheduleService';
import { dailyNoteOpener, subscribeDailyNoteOpener } from './dailyNoteOpener';
import { clock, hoursText } from './dates';
import { focusRecordsOf, focusSummary } from './focusMarks';
import type { ViewItem } from './items';
import { calendarText } from './texts';
import { WEATHER_ICONS, degrees, weatherTooltip } from './weather';
import { createWeatherService, type WeatherService } from './weatherService';
import type { WeatherLocation } from './weather';
import { defaultPluginState } from '../plugins/host';
import './dayHeader.css';

const MAX_DOTS = 6;
const HOUR_MS = 60 * 60_000;

let weather: WeatherService | null = null;
let schedules: AiScheduleService | null = null;

/** The forecast service's base address, a build setting; empty turns the weather off. */
const weatherBase = () => (import.meta.env.VITE_ZARP_WEATHER_URL as string | undefined) ?? '';

function weatherService(): WeatherService {
  weather ??= createWeatherService({
    base: weatherBase(),
    storage: localStorage,
    language: navigator.language,
    places: isDesktopShell()
      ? {
          authorized: () => invoke<boolean>('task_location_authorized'),
          current: () => invoke<WeatherLocation>('weather_location_current'),
        }
      : null,
  });
  return weather;
}

function scheduleService(): AiScheduleService {
  schedules ??= createAiScheduleService(() =>
    isDesktopShell() ? invoke<unknown>('ai_schedules') : Promise.resolve([]),
  );
  return schedules;
}

/** Reads weather and AI schedules when a calendar view shows, on focus, when visible and every hour. */
export function useDayFactsTriggers() {
  useEffect(() => {
    const run = () => {
      void weatherService().update();
      void scheduleService().load();
    };
    run();
    const onVisible = () => document.visibilityState === 'visible' && run();
    window.addEventListener('focus', run);
    document.addEventListener('visibilitychange', onVisible);
    const hourly = window.setInterval(() => void weatherService().refresh(), HOUR_MS);
    return () => {
      window.removeEventListener('focus', run);
      document.removeEventListener('visibilitychange', onVisible);
      window.clearInterval(hourly);
    };
  }, []);
}

export function WeatherBadge({ date }: { date: string }) {
  const service = weatherService();
  const forecast = useSyncExternalStore(service.subscribe, service.forecast);
  const settings = useSyncExternalStore(service.subscribe, service.settings);
  if (!service.enabled() || !settings.location) return null;
  const day = forecast?.days.find((d) => d.date === date);
  if (!day) return null;
  return (
    <span className="day-weather" data-testid="day-weather" title={weatherTooltip(day, settings.unit)}>
      {WEATHER_ICONS[day.condition]}
      {degrees(day.high, settings.unit)}°
    </span>
  );
}

/** The hours of the day's confirmed, timed local blocks. */
export function scheduledMinutes(items: readonly ViewItem[]): number {
  return items.reduce(
    (sum, item) =>
      item.kind === 'block' && !item.allDay && item.block?.status === 'confirmed'
        ? sum + (item.endMin - item.startMin)
        : sum,
    0,
  );
}

export function ScheduledHours({ items }: { items: readonly ViewItem[] }) {
  const minutes = scheduledMinutes(items);
  return minutes > 0 ? <span className="day-hours">{hoursText(minutes)}</span> : null;
}

export function AiMarker({ date }: { date: string }) {
  const service = scheduleService();
  const all = useSyncExternalStore(service.subscribe, service.schedules);
  const [open, setOpen] = useState(false);
  const runs = runsOn(all, date);
  if (runs.length === 0) return null;
  const label = calendarText('ai_marker', { count: runs.length });
  return (
    <span className="day-ai-marker-host">
      <button
        type="button"
        className="day-ai-marker"
        aria-label={label}
        title={label}
        data-testid="day-ai-marker"
        onClick={(event) => {
          event.stopPropagation();
          setOpen((value) => !value);
        }}
      >
        {runs.slice(0, MAX_DOTS).map((run, i) => (
          <i key={i} style={{ background: AI_SOURCES[run.source]?.color ?? '#8a8e99' }} />
        ))}
        {runs.length > MAX_DOTS && <span>+{runs.length - MAX_DOTS}</span>}
      </button>
      {open && (
        <div className="day-ai-popover" role="dialog" onClick={(event) => event.stopPropagation()}>
          <h4>
            {calendarText('ai_popover_title')} <small>{date}</small>
          </h4>
          <ul>
            {runs.map((run, i) => (
              <li key={i}>
                <time>{clock(run.minute)}</time> {run.name} <small>{AI_SOURCES[run.source]?.name ?? run.source}</small>
              </li>
            ))}
          </ul>
          <p>{calendarText('ai_popover_note')}</p>
        </div>
      )}
    </span>
  );
}

const NO_NOTES: WorkspaceState['dailyNotes'] = {};
const NO_SUBSCRIPTION = () => () => {};

export function DailyNoteButton({ date }: { date: string }) {
  const workspace = useOptionalWorkspace();
  const store = workspace?.store;
  const notes = useSyncExternalStore(store?.subscribe ?? NO_SUBSCRIPTION, () =>
    store ? store.getState().dailyNotes : NO_NOTES,
  );
  const open = useSyncExternalStore(subscribeDailyNoteOpener, dailyNoteOpener);
  const hasNotes = dailyLines(notes, date).some((line) => line.text.trim() !== '');
  const label = calendarText(hasNotes ? 'notes_view' : 'notes_write', { date });
  return (
    <button
      type="button"
      className={`day-note-button${hasNotes ? ' has-notes' : ''}`}
      aria-label={label}
      title={label}
      disabled={!open}
      onClick={(event) => {
        event.stopPropagation();
        open?.(date);
      }}
    >
      {hasNotes ? '📝' : '✎'}
    </button>
  );
}

/** The second line of a day column's header. */
export function DayHeaderFacts({ date, items }: { date: string; items: readonly ViewItem[] }) {
  return (
    <span className="day-header-facts" data-testid="day-header-facts">
      <WeatherBadge date={date} />
      <ScheduledHours items={items} />
      <AiMarker date={date} />
      <DailyNoteButton date={date} />
    </span>
  );
}

const NO_PLUGINS: WorkspaceState['plugins'] = defaultPluginState();

/** The tomato mark of a card whose item has recorded focus. */
export function FocusMark({ item }: { item: ViewItem }) {
  const workspace = useOptionalWorkspace();
  const store = workspace?.store;
  // Subscribes to the plugins' member: a new focus record re-renders the mark.
  useSyncExternalStore(store?.subscribe ?? NO_SUBSCRIPTION, () => (store ? store.getState().plugins : NO_PLUGINS));
  if (!store) return null;
  const summary = focusSummary(focusRecordsOf(store.getState()), item);
  if (!summary) return null;
  const label = calendarText('focus_mark', { count: summary.count, minutes: summary.minutes });
  return (
    <span className="calendar-focus-mark" aria-label={label} title={label}>
      🍅{summary.count}
    </span>
  );
}
