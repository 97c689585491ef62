// What the usage page shows, from the tracker's answers: a period's totals by
// column, category and item, the comparison with the period before, and a
// day's timeline segments. Pure functions over data already received.
import { categories, type Category, type Classifier } from './categories';

export interface SummaryRow {
  hour: number;
  app: string;
  bundle: string;
  title: string;
  site: string;
  ms: number;
}
export interface UsageSummary {
  rows: SummaryRow[];
  afk: { hour: number; ms: number }[];
}
export interface WindowInterval {
  start: number;
  end: number;
  app: string;
  bundle: string;
  title: string;
  site: string;
}
export interface UsageTimeline {
  window: WindowInterval[];
  afk: { start: number; end: number }[];
}

export type CategoryTotals = Record<Category, number>;
export interface Column {
  start: number;
  end: number;
  total: number;
  byCategory: CategoryTotals;
  byApp: Record<string, number>;
}
export interface UsageItem {
  key: string;
  label: string;
  app: string;
  category: Category;
  ms: number;
}
export interface AggregatedPeriod {
  columns: Column[];
  total: number;
  afk: number;
  byCategory: CategoryTotals;
  apps: UsageItem[];
  titles: UsageItem[];
  sites: UsageItem[];
}
export interface Segment {
  start: number;
  end: number;
  app: string;
  category: Category;
  left: number;
  width: number;
}

export const MIN_ITEM_MS = 1000;
export const MIN_COMPARED_MS = 60_000;
export const SEGMENT_JOIN_MS = 10_000;

const emptyTotals = (): CategoryTotals => Object.fromEntries(categories.map((c) => [c, 0])) as CategoryTotals;

/** The column holding `hour`: start ≤ hour < end, by halving. */
function columnIndex(columns: Column[], hour: number): number {
  let low = 0;
  let high = columns.length - 1;
  while (low <= high) {
    const mid = (low + high) >> 1;
    if (hour < columns[mid].start) high = mid - 1;
    else if (hour >= columns[mid].end) low = mid + 1;
    else return mid;
  }
  return -1;
}

function ranked(items: Map<string, UsageItem>): UsageItem[] {
  return [...items.values()].filter((i) => i.ms >= MIN_ITEM_MS).sort((a, b) => b.ms - a.ms);
}

export function aggregatePeriod(summary: UsageSummary, classifier: Classifier, boundaries: number[]): AggregatedPeriod {
  const columns: Column[] = [];
  for (let i = 0; i + 1 < boundaries.length; i++)
    columns.push({ start: boundaries[i], end: boundaries[i + 1], total: 0, byCategory: emptyTotals(), byApp: {} });
  const period: AggregatedPeriod = {
    columns,
    total: 0,
    afk: 0,
    byCategory: emptyTotals(),
    apps: [],
    titles: [],
    sites: [],
  };
  const apps = new Map<string, UsageItem>();
  const titles = new Map<string, UsageItem>();
  const sites = new Map<string, UsageItem>();
  const appCategories = new Map<string, Category>();
  const usedHours = new Set<number>();
  for (const row of summary.rows) {
    if (!(row.ms > 0)) continue;
    const index = columnIndex(columns, row.hour);
    if (index < 0) continue;
    const column = columns[index];
    const category = classifier.classify(row);
    const appKey = row.bundle || row.app;
    let appCategory = appCategories.get(appKey);
    if (appCategory === undefined) {
      appCategory = classifier.classify({ app: row.app, bundle: row.bundle });
      appCategories.set(appKey, appCategory);
    }
    period.total += row.ms;
    period.byCategory[category] += row.ms;
    column.total += row.ms;
    column.byCategory[category] += row.ms;
    column.byApp[row.app] = (column.byApp[row.app] ?? 0) + row.ms;
    usedHours.add(row.hour);

    const add = (items: Map<string, UsageItem>, key: string, make: () => UsageItem) => {
      const item = items.get(key);
      if (item) item.ms += row.ms;
      else items.set(key, { ...make(), ms: row.ms });
    };
    add(apps, appKey, () => ({ key: appKey, label: row.app, app: row.app, category: appCategory, ms: 0 }));
    if (row.title) {
      const key = `${appKey}\0${row.title}`;
      add(titles, key, () => ({ key, label: row.title, app: row.app, category, ms: 0 }));
    }
    if (row.site)
      add(sites, row.site, () => ({
        key: row.site,
        label: row.site,
        app: row.app,
        category: classifier.classify({ app: row.site, site: row.site }),
        ms: 0,
      }));
  }
  // Away time counts only in hours in which some application was recorded.
  for (const away of summary.afk)
    if (columnIndex(columns, away.hour) >= 0 && usedHours.has(away.hour)) period.afk += away.ms;
  period.apps = ranked(apps);
  period.titles = ranked(titles);
  period.sites = ranked(sites);
  return period;
}

/** Item key to ms over a period's three lists. */
export function comparisonMap(period: AggregatedPeriod): Map<string, number> {
  const map = new Map<string, number>();
  for (const item of [...period.apps, ...period.titles, ...period.sites]) map.set(item.key, item.ms);
  return map;
}

export type Change = { kind: 'new' } | { kind: 'change'; arrow: '↑' | '↓'; percent: number };

/** An item's change against the previous period: new unless it had a minute or more. */
export function itemChange(ms: number, before: number | undefined): Change {
  if (before === undefined || before < MIN_COMPARED_MS) return { kind: 'new' };
  const percent = Math.round(((ms - before) / before) * 100);
  return { kind: 'change', arrow: ms >= before ? '↑' : '↓', percent: Math.abs(percent) };
}

export function daySegments(
  timeline: UsageTimeline,
  classifier: Classifier,
  dayStart: number,
  dayEnd: number,
): Segment[] {
  const segments: Segment[] = [];
  for (const interval of timeline.window) {
    const start = Math.max(interval.start, dayStart);
    const end = Math.min(interval.end, dayEnd);
    if (!(start < end)) continue;
    const category = classifier.classify(interval);
    const last = segments[segments.length - 1];
    if (last && last.app === interval.app && last.category === category && start - last.end <= SEGMENT_JOIN_MS) {
      last.end = Math.max(last.end, end);
      continue;
    }
    segments.push({ start, end, app: interval.app, category, left: 0, width: 0 });
  }
  const span = dayEnd - dayStart;
  for (const s of segments) {
    s.left = (s.start - dayStart) / span;
    s.width = (s.end - s.start) / span;
  }
  return segments;
}

export type UsageView = 'day' | 'week' | 'month';

/** A period's boundaries in local time: hours of a day, days of a week (from Monday) or of a month. */
export function periodBoundaries(now: number, view: UsageView, offset: number): number[] {
  const base = new Date(now);
  const out: number[] = [];
  if (view === 'day') {
    const y = base.getFullYear();
    const m = base.getMonth();
    const d = base.getDate() - offset;
    for (let h = 0; h <= 24; h++) out.push(new Date(y, m, d, h).getTime());
    return out;
  }
  if (view === 'week') {
    const sinceMonday = (base.getDay() + 6) % 7;
    const y = base.getFullYear();
    const m = base.getMonth();
    const first = base.getDate() - sinceMonday - 7 * offset;
    for (let i = 0; i <= 7; i++) out.push(new Date(y, m, first + i).getTime());
    return out;
  }
  const first = new Date(base.getFullYear(), base.getMonth() - offset, 1);
  const days = new Date(first.getFullYear(), first.getMonth() + 1, 0).getDate();
  for (let i = 0; i <= days; i++) out.push(new Date(first.getFullYear(), first.getMonth(), 1 + i).getTime());
  return out;
}

/** The days of a period that have begun by `now` (at least 1), for the daily average. */
export function daysBegun(boundaries: number[], now: number): number {
  let begun = 0;
  for (let i = 0; i + 1 < boundaries.length; i++) if (boundaries[i] <= now) begun++;
  return Math.max(1, begun);
}
