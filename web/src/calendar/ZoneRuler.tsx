// The hour ruler of the day and week grid: one column per comparison zone and
// the display zone last, their offsets in the header cell with the button that
// opens the zone picker, and each column's label of the current time.
import { useMemo, useState, useSyncExternalStore } from 'react';
import { useOptionalWorkspace } from '../workspace/WorkspaceProvider';
import { calendarControllerOf } from './controller';
import { calendarText } from './texts';
import { ZonePicker } from './ZonePicker';
import {
  comparisonZonesOf,
  setComparisonZones,
  toggledZones,
  zoneColumns,
  zoneNowLabel,
  type ZoneColumn,
} from './zones';
import './zones.css';

export const RULER_BASE_PX = 24;
export const RULER_ZONE_PX = 56;
export const rulerWidth = (columns: number) => RULER_BASE_PX + RULER_ZONE_PX * columns;

const NO_ZONES: unknown[] = [];
const NO_SUBSCRIPTION = () => () => {};

/** The stored comparison zones and the view's anchor; outside a workspace, none and the first shown date. */
function useZoneSources(fallbackAnchor: string): { stored: unknown[]; anchor: string } {
  const workspace = useOptionalWorkspace();
  const store = workspace?.store;
  const view = store ? calendarControllerOf(store).view : null;
  const stored = useSyncExternalStore(store?.subscribe ?? NO_SUBSCRIPTION, () =>
    store ? store.getState().calendarTimeZones : NO_ZONES,
  );
  const anchor = useSyncExternalStore(view?.subscribe ?? NO_SUBSCRIPTION, () => view?.get().anchor ?? fallbackAnchor);
  return { stored, anchor };
}

export interface ZoneRulerModel {
  columns: ZoneColumn[];
  /** The date the columns are computed for: the view's anchor when shown, else the first shown date. */
  anchor: string;
}

export function useZoneRuler(dates: readonly string[], zone: string): ZoneRulerModel {
  const { stored, anchor } = useZoneSources(dates[0]);
  const date = dates.includes(anchor) ? anchor : dates[0];
  return useMemo(
    () => ({ columns: zoneColumns(comparisonZonesOf(stored), zone, date, dates), anchor: date }),
    [stored, zone, date, dates],
  );
}

export function ZoneRulerHead({ model: { columns, anchor }, zone }: { model: ZoneRulerModel; zone: string }) {
  const workspace = useOptionalWorkspace();
  const [open, setOpen] = useState(false);
  const comparison = columns.filter((column) => !column.base).map((column) => column.zone);
  const save = (zones: string[]) => workspace && setComparisonZones(workspace.store, zones);
  return (
    <div className="calendar-ruler-head zone-ruler-head" data-testid="zone-ruler-head">
      <button
        type="button"
        className="zone-picker-button"
        data-testid="zone-picker-button"
        aria-label={calendarText('zone_button')}
        title={calendarText('zone_button')}
        aria-expanded={open}
        onClick={(event) => {
          event.stopPropagation();
          setOpen((value) => !value);
        }}
      >
        <svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
          <circle cx="8" cy="8" r="6.5" fill="none" stroke="currentColor" strokeWidth="1.2" />
          <ellipse cx="8" cy="8" rx="2.8" ry="6.5" fill="none" stroke="currentColor" strokeWidth="1.2" />
          <path d="M1.5 8h13M8 1.5v13" stroke="currentColor" strokeWidth="1.2" />
        </svg>
      </button>
      <div className="zone-offsets">
        {columns.map((column) => (
          <span
            key={column.zone}
            className={`zone-offset${column.base ? ' base' : ''}`}
            title={column.headerTitle}
            data-zone={column.zone}
          >
            {column.header}
            {!column.base && (
              <button
                type="button"
                className="zone-remove"
                aria-label={calendarText('zone_close', { offset: column.offset })}
                onClick={(event) => {
                  event.stopPropagation();
                  save(comparison.filter((z) => z !== column.zone));
                }}
              >
                ×
              </button>
            )}
          </span>
        ))}
      </div>
      {open && (
        <ZonePicker
          base={zone}
          anchor={anchor}
          comparison={comparison}
          onChoose={(chosen) => save(toggledZones(comparison, chosen))}
          onClose={() => setOpen(false)}
        />
      )}
    </div>
  );
}

export function ZoneRuler({
  columns,
  hourPx,
  nowMinutes,
}: {
  columns: ZoneColumn[];
  hourPx: number;
  /** The current minute when today is shown, else null. */
  nowMinutes: number | null;
}) {
  const px = (minutes: number) => (minutes / 60) * hourPx;
  const nowMs = Date.now();
  return (
    <div className="calendar-ruler zone-ruler" data-testid="zone-ruler">
      {columns.map((column) => (
        <div key={column.zone} className={`zone-ruler-column${column.base ? ' base' : ''}`} data-zone={column.zone}>
          {column.hours.map((label) => (
            <span
              key={label.hour}
              className={`zone-hour-label${label.hour === 0 ? ' first' : label.hour === 24 ? ' last' : ''}`}
              style={{ top: px(label.hour * 60) }}
              title={label.title}
            >
              {label.text}
              {label.dayMark && <small className="zone-day-mark">{label.dayMark}</small>}
            </span>
          ))}
          {nowMinutes !== null && (
            <span className="zone-now-label" data-testid="zone-now-label" style={{ top: px(nowMinutes) }}>
              {zoneNowLabel(column.zone, nowMs)}
            </span>
          )}
        </div>
      ))}
    </div>
  );
}
