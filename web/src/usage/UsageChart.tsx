// The usage page's figures, stacked bar chart and day timeline.
import type { Locale } from '../shell/i18n';
import { ACTIVE_COLOR, categories, categoryColors, type Category, type Classifier } from './categories';
import type { AggregatedPeriod, Segment, UsageTimeline, UsageView } from './aggregate';
import { durationText, shortDurationText, usageText, type UsageMessageKey } from './texts';

export interface Filters {
  category: Category | null;
  app: string | null;
}

const DOT = ' · ';
const hm = (ms: number) =>
  new Date(ms).toLocaleTimeString('en-GB', { hour: '2-digit', minute: '2-digit', hour12: false });
const categoryName = (c: Category, locale: Locale) => usageText(`usage_cat_${c}` as UsageMessageKey, locale);
const percent = (part: number, whole: number) => (whole > 0 ? Math.round((part / whole) * 100) : 0);

const compareWord: Record<UsageView, UsageMessageKey> = {
  day: 'usage_cmp_day',
  week: 'usage_cmp_week',
  month: 'usage_cmp_month',
};

export function UsageFigures(props: {
  locale: Locale;
  view: UsageView;
  offset: number;
  current?: AggregatedPeriod;
  previous?: AggregatedPeriod;
  daysBegun: number;
}) {
  const { locale, view, offset, current, previous, daysBegun } = props;
  const card = (label: string, value: string, note: string, title?: string, accent = false) => (
    <div className={accent ? 'usage-figure accent' : 'usage-figure'} title={title}>
      <div className="usage-figure-label">{label}</div>
      <div className="usage-figure-value">{value}</div>
      <div className="usage-figure-note">{note}</div>
    </div>
  );
  if (!current) {
    const labels = [
      view === 'day' && offset === 0 ? 'usage_stat_today' : 'usage_stat_total',
      'usage_stat_afk',
      'usage_stat_focus',
      'usage_stat_top',
    ] as UsageMessageKey[];
    return <div className="usage-figures">{labels.map((l) => card(usageText(l, locale), '—', ''))}</div>;
  }
  const total = current.total;
  const notes: string[] = [];
  if (previous && previous.total > 0) {
    const diff = total - previous.total;
    const period = usageText(compareWord[view], locale);
    notes.push(
      usageText(diff >= 0 ? 'usage_more_than' : 'usage_less_than', locale, {
        value: durationText(Math.abs(diff), locale),
        period,
      }),
    );
  }
  if (view !== 'day')
    notes.push(usageText('usage_daily_avg', locale, { value: durationText(total / daysBegun, locale) }));
  const focus = current.byCategory.dev + current.byCategory.design;
  const top = current.apps[0];
  return (
    <div className="usage-figures">
      {card(
        usageText(view === 'day' && offset === 0 ? 'usage_stat_today' : 'usage_stat_total', locale),
        durationText(total, locale),
        notes.join(DOT),
      )}
      {card(
        usageText('usage_stat_afk', locale),
        durationText(current.afk, locale),
        total + current.afk > 0
          ? usageText('usage_active_ratio', locale, { percent: percent(total, total + current.afk) })
          : '',
        usageText('usage_afk_hint', locale),
      )}
      {card(
        usageText('usage_stat_focus', locale),
        durationText(focus, locale),
        usageText('usage_share', locale, { percent: percent(focus, total) }),
        undefined,
        true,
      )}
      {card(
        usageText('usage_stat_top', locale),
        top ? top.label : '—',
        top
          ? [durationText(top.ms, locale), usageText('usage_share', locale, { percent: percent(top.ms, total) })].join(
              DOT,
            )
          : '',
      )}
    </div>
  );
}

function columnLabel(start: number, end: number, view: UsageView, locale: Locale): string {
  if (view === 'day') return `${hm(start)}–${hm(end)}`;
  return new Date(start).toLocaleDateString(locale === 'zh' ? 'zh-CN' : 'en-US', {
    month: 'short',
    day: 'numeric',
    weekday: 'short',
  });
}

function axisLabel(start: number, index: number, view: UsageView, locale: Locale): string {
  const date = new Date(start);
  if (view === 'day') return index % 6 === 0 ? hm(start) : '';
  if (view === 'week') return date.toLocaleDateString(locale === 'zh' ? 'zh-CN' : 'en-US', { weekday: 'short' });
  const day = date.getDate();
  return day === 1 || day % 5 === 0 ? String(day) : '';
}

export function UsageBarChart(props: {
  locale: Locale;
  view: UsageView;
  period?: AggregatedPeriod;
  classifier: Classifier;
  filters: Filters;
  setFilters: (f: Filters) => void;
}) {
  const { locale, view, period, filters, setFilters, classifier } = props;
  const columns = period?.columns ?? [];
  // One series per category, or the filtered app's minutes in its category's colour.
  const valueOf = (column: (typeof columns)[number]): [Category, number][] => {
    if (filters.app) return [[classifier.classify({ app: filters.app }), column.byApp[filters.app] ?? 0]];
    return categories
      .filter((c) => !filters.category || c === filters.category)
      .map((c) => [c, column.byCategory[c]] as [Category, number]);
  };
  const heights = columns.map((c) => valueOf(c).reduce((sum, [, ms]) => sum + ms, 0));
  const highest = Math.max(60_000, ...heights);
  return (
    <div className="usage-card usage-chart-card">
      <div className="usage-card-head">
        <h3>{usageText(view === 'day' ? 'usage_hourly' : 'usage_daily', locale)}</h3>
        {filters.app && (
          <button type="button" className="usage-chip" onClick={() => setFilters({ category: null, app: null })}>
            {usageText('usage_only', locale, { name: filters.app })}
            {DOT}
            {usageText('usage_clear_selection', locale)}
          </button>
        )}
      </div>
      <div className="usage-bars" style={{ gap: view === 'week' ? 14 : 3 }}>
        {columns.map((column, index) => (
          <div
            key={column.start}
            className="usage-bar-column"
            title={`${columnLabel(column.start, column.end, view, locale)} · ${shortDurationText(heights[index], locale)}`}
          >
            <div className="usage-bar" style={{ height: `${(heights[index] / highest) * 100}%` }}>
              {valueOf(column)
                .filter(([, ms]) => ms > 0)
                .map(([category, ms]) => (
                  <div
                    key={category}
                    style={{ background: categoryColors[category], flexGrow: ms }}
                    onClick={() => !filters.app && setFilters({ category, app: null })}
                  />
                ))}
            </div>
            <div className="usage-axis">{axisLabel(column.start, index, view, locale)}</div>
          </div>
        ))}
      </div>
      <div className="usage-legend">
        {categories.map((c) => (
          <button
            key={c}
            type="button"
            className={filters.category && filters.category !== c ? 'dimmed' : undefined}
            onClick={() => setFilters({ category: filters.category === c ? null : c, app: null })}
          >
            <span className="usage-dot" style={{ background: categoryColors[c] }} />
            {categoryName(c, locale)}
          </button>
        ))}
      </div>
    </div>
  );
}

export function UsageDayTimeline(props: {
  locale: Locale;
  offset: number;
  timeline?: UsageTimeline;
  segments: Segment[];
  dayStart: number;
  dayEnd: number;
  filters: Filters;
}) {
  const { locale, offset, timeline, segments, dayStart, dayEnd, filters } = props;
  const windows = timeline?.window ?? [];
  const span =
    windows.length > 0
      ? usageText('usage_span', locale, { start: hm(windows[0].start), end: hm(windows[windows.length - 1].end) }) +
        (offset === 0 ? usageText('usage_in_progress', locale) : '')
      : usageText('usage_no_records', locale);
  const place = (start: number, end: number) => ({
    left: `${((Math.max(start, dayStart) - dayStart) / (dayEnd - dayStart)) * 100}%`,
    width: `${((Math.min(end, dayEnd) - Math.max(start, dayStart)) / (dayEnd - dayStart)) * 100}%`,
  });
  const matches = (s: Segment) =>
    (!filters.app || s.app === filters.app) && (!filters.category || s.category === filters.category);
  return (
    <div className="usage-card usage-timeline-card">
      <div className="usage-card-head">
        <h3>{usageText('usage_timeline_title', locale)}</h3>
        <span className="usage-muted">{span}</span>
        <span className="usage-legend-inline">
          <span className="usage-dot" style={{ background: ACTIVE_COLOR }} />
          {usageText('usage_active', locale)}
          <span className="usage-dot" style={{ background: '#c7c7cc' }} />
          {usageText('usage_away', locale)}
        </span>
      </div>
      <div className="usage-track-row">
        <span>{usageText('usage_row_apps', locale)}</span>
        <div className="usage-track">
          {segments.map((s) => (
            <div
              key={s.start}
              className="usage-segment"
              title={`${hm(s.start)}–${hm(s.end)} ${s.app}`}
              style={{
                left: `${s.left * 100}%`,
                width: `${s.width * 100}%`,
                background: categoryColors[s.category],
                opacity: matches(s) ? 1 : 0.15,
              }}
            />
          ))}
        </div>
      </div>
      <div className="usage-track-row">
        <span>{usageText('usage_row_present', locale)}</span>
        <div className="usage-track">
          {(timeline?.afk ?? []).map((a) => (
            <div
              key={`a${a.start}`}
              className="usage-segment"
              style={{ ...place(a.start, a.end), background: '#c7c7cc' }}
            />
          ))}
          {segments.map((s) => (
            <div
              key={`s${s.start}`}
              className="usage-segment"
              style={{ ...place(s.start, s.end), background: ACTIVE_COLOR }}
            />
          ))}
        </div>
      </div>
      <div className="usage-hours">
        {['00:00', '06:00', '12:00', '18:00', '24:00'].map((h) => (
          <span key={h}>{h}</span>
        ))}
      </div>
    </div>
  );
}
