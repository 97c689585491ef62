// The comparison zone picker: the added zones (choosing one removes it), the
// popular zones and every other zone by offset, filtered by a search field.
import { useEffect, useMemo, useRef, useState } from 'react';
import { calendarText, type CalendarTextKey } from './texts';
import { cityLabel, filterZoneGroups, zoneChoices, zoneGroups, type ZoneChoice } from './zones';

interface ZonePickerProps {
  base: string;
  anchor: string;
  comparison: string[];
  onChoose: (zone: string) => void;
  onClose: () => void;
}

export function ZonePicker({ base, anchor, comparison, onChoose, onClose }: ZonePickerProps) {
  const [query, setQuery] = useState('');
  const root = useRef<HTMLDivElement>(null);
  const choices = useMemo(() => zoneChoices(base, anchor), [base, anchor]);
  const groups = useMemo(
    () => filterZoneGroups(zoneGroups(choices, comparison, base), query),
    [choices, comparison, base, query],
  );
  const empty = groups.added.length + groups.popular.length + groups.all.length === 0;

  useEffect(() => {
    const outside = (event: PointerEvent) => {
      const target = event.target as Element;
      // The toggle button closes the picker by its own click.
      if (target.closest?.('[data-testid="zone-picker-button"]')) return;
      if (root.current && !root.current.contains(target)) onClose();
    };
    const escape = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.stopPropagation();
        onClose();
      }
    };
    document.addEventListener('pointerdown', outside, true);
    window.addEventListener('keydown', escape, true);
    return () => {
      document.removeEventListener('pointerdown', outside, true);
      window.removeEventListener('keydown', escape, true);
    };
  }, [onClose]);

  const group = (key: CalendarTextKey, rows: ZoneChoice[], testId: string) =>
    rows.length > 0 && (
      <section className="zone-picker-group" data-testid={testId}>
        <h4>{calendarText(key)}</h4>
        {rows.map((row) => (
          <button
            key={row.zone}
            type="button"
            className="zone-picker-row"
            data-zone={row.zone}
            onClick={() => onChoose(row.zone)}
          >
            <span className="zone-picker-offset">{row.offset}</span>
            <span className="zone-picker-city">{row.city}</span>
            <span className="zone-picker-long">{row.longName}</span>
          </button>
        ))}
      </section>
    );

  return (
    <div
      className="zone-picker"
      ref={root}
      role="dialog"
      aria-label={calendarText('zone_heading')}
      data-testid="zone-picker"
      onClick={(event) => event.stopPropagation()}
    >
      <h3>{calendarText('zone_heading')}</h3>
      <input
        type="search"
        autoFocus
        aria-label={calendarText('zone_search_label')}
        placeholder={calendarText('zone_search_placeholder')}
        value={query}
        onChange={(event) => setQuery(event.target.value)}
      />
      <div className="zone-picker-list">
        {empty ? (
          <div className="zone-picker-empty">
            <strong>{calendarText('zone_empty')}</strong>
            <span>{calendarText('zone_empty_hint')}</span>
          </div>
        ) : (
          <>
            {group('zone_group_added', groups.added, 'zone-group-added')}
            {group('zone_group_popular', groups.popular, 'zone-group-popular')}
            {group('zone_group_all', groups.all, 'zone-group-all')}
          </>
        )}
      </div>
      <footer>{calendarText('zone_footer', { city: cityLabel(base), date: anchor })}</footer>
    </div>
  );
}
