// Comparison time zones beside the day and week grid: the ruler columns with
// each zone's wall time per hour of the anchor date, the column headers with
// their GMT offsets, and the rows of the zone picker.
import { currentLocale, type Locale } from '../shell/i18n';
import type { WorkspaceStore } from '../workspace/store';
import { addDays, canonicalZone, clock, daysBetween, instantOf, wallTime, zoneOffset } from './dates';
import { calendarText } from './texts';

const CITY_LABELS: Record<string, { zh: string; en: string }> = {
  'America/Los_Angeles': { zh: '洛杉矶 · Los Angeles', en: 'Los Angeles' },
  'America/New_York': { zh: '纽约 · New York', en: 'New York' },
  'Europe/London': { zh: '伦敦 · London', en: 'London' },
  'Europe/Brussels': { zh: '布鲁塞尔 · Brussels', en: 'Brussels' },
  'Asia/Calcutta': { zh: '加尔各答 · Kolkata', en: 'Kolkata' },
  'Asia/Kolkata': { zh: '加尔各答 · Kolkata', en: 'Kolkata' },
  'Asia/Shanghai': { zh: '上海 · Shanghai', en: 'Shanghai' },
  'Asia/Tokyo': { zh: '东京 · Tokyo', en: 'Tokyo' },
  'Asia/Hong_Kong': { zh: '香港 · Hong Kong', en: 'Hong Kong' },
  'Asia/Singapore': { zh: '新加坡 · Singapore', en: 'Singapore' },
  'Australia/Sydney': { zh: '悉尼 · Sydney', en: 'Sydney' },
  'Europe/Paris': { zh: '巴黎 · Paris', en: 'Paris' },
  'Europe/Berlin': { zh: '柏林 · Berlin', en: 'Berlin' },
  'Pacific/Honolulu': { zh: '檀香山 · Honolulu', en: 'Honolulu' },
  'Pacific/Auckland': { zh: '奥克兰 · Auckland', en: 'Auckland' },
  'Asia/Dubai': { zh: '迪拜 · Dubai', en: 'Dubai' },
  'America/Chicago': { zh: '芝加哥 · Chicago', en: 'Chicago' },
  'America/Denver': { zh: '丹佛 · Denver', en: 'Denver' },
  'America/Toronto': { zh: '多伦多 · Toronto', en: 'Toronto' },
  UTC: { zh: '协调世界时 · UTC', en: 'Coordinated Universal Time · UTC' },
};

export const POPULAR_ZONES = [
  'America/Los_Angeles',
  'America/New_York',
  'Europe/London',
  'Europe/Brussels',
  'Asia/Kolkata',
  'Asia/Tokyo',
  'Australia/Sydney',
];

export function cityLabel(zone: string, locale: Locale = currentLocale()): string {
  const known = CITY_LABELS[zone];
  if (known) return known[locale];
  const rest = zone.split('/').slice(1).join('/');
  return (rest || zone).replace(/\//g, ' / ').replace(/_/g, ' ');
}

const shortOffsetFormatters = new Map<string, Intl.DateTimeFormat>();

/** The zone's short GMT offset in English form ("GMT+5:30", "GMT-8", "GMT"). */
export function shortOffset(zone: string, instantMs: number): string {
  let formatter = shortOffsetFormatters.get(zone);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat('en-US', { timeZone: zone, timeZoneName: 'shortOffset' });
    shortOffsetFormatters.set(zone, formatter);
  }
  return formatter.formatToParts(instantMs).find((part) => part.type === 'timeZoneName')?.value ?? 'GMT';
}

function longZoneName(zone: string, instantMs: number, locale: Locale): string {
  const formatter = new Intl.DateTimeFormat(locale === 'zh' ? 'zh-CN' : 'en-US', {
    timeZone: zone,
    timeZoneName: 'long',
  });
  return formatter.formatToParts(instantMs).find((part) => part.type === 'timeZoneName')?.value ?? zone;
}

/** The comparison zones as stored: canonical names, first occurrence kept, names the platform rejects dropped. */
export function cleanZoneList(zones: readonly unknown[]): string[] {
  const result: string[] = [];
  for (const zone of zones) {
    if (typeof zone !== 'string') continue;
    const canonical = canonicalZone(zone);
    if (canonical && !result.includes(canonical)) result.push(canonical);
  }
  return result;
}

export const comparisonZonesOf = (stored: readonly unknown[]) => cleanZoneList(stored);

export function setComparisonZones(store: WorkspaceStore, zones: readonly unknown[]): void {
  store.setState({ calendarTimeZones: cleanZoneList(zones) });
}

// ---- ruler columns ----------------------------------------------------------------

export interface ZoneHourLabel {
  hour: number;
  text: string;
  /** "+1d" style mark when the row's wall date is another day than the anchor's. */
  dayMark: string | null;
  title: string;
}

export interface ZoneColumn {
  zone: string;
  base: boolean;
  city: string;
  /** Short GMT offset at noon of the anchor date, "*" appended when it changes on a shown day. */
  header: string;
  offset: string;
  offsetChanges: boolean;
  headerTitle: string;
  hours: ZoneHourLabel[];
}

const signed = (n: number) => (n > 0 ? `+${n}` : String(n));

/** The ruler's columns: the comparison zones other than the base, then the base zone. */
export function zoneColumns(
  comparison: readonly string[],
  base: string,
  anchor: string,
  shownDates: readonly string[],
  locale: Locale = currentLocale(),
): ZoneColumn[] {
  const zones = [...comparison.filter((zone) => zone !== base), base];
  const noon = instantOf(anchor, 720, base);
  return zones.map((zone) => {
    const isBase = zone === base;
    const city = cityLabel(zone, locale);
    const offset = shortOffset(zone, noon);
    const noonOffset = zoneOffset(zone, noon);
    const offsetChanges = shownDates.some((date) => zoneOffset(zone, instantOf(date, 720, base)) !== noonOffset);
    const hours: ZoneHourLabel[] = [];
    for (let hour = 0; hour <= 24; hour++) {
      if (isBase) {
        const date = hour === 24 ? addDays(anchor, 1) : anchor;
        const time = hour === 24 ? '00:00' : clock(hour * 60);
        hours.push({ hour, text: clock(hour * 60), dayMark: null, title: `${city} · ${date} ${time}` });
        continue;
      }
      const wall = wallTime(instantOf(anchor, hour * 60, base), zone);
      const text = clock(wall.minutes);
      const days = daysBetween(anchor, wall.date);
      const marked = days !== 0 && (hour === 0 || hour === 24 || text === '00:00');
      hours.push({
        hour,
        text,
        dayMark: marked ? calendarText('zone_day_mark', { days: signed(days) }, locale) : null,
        title: `${city} · ${wall.date} ${text}`,
      });
    }
    const headerTitle =
      `${city} · ${zone}` +
      (offsetChanges ? ` · ${calendarText('zone_offset_changes', { date: anchor }, locale)}` : '');
    return {
      zone,
      base: isBase,
      city,
      header: offsetChanges ? `${offset}*` : offset,
      offset,
      offsetChanges,
      headerTitle,
      hours,
    };
  });
}

/** The current time as each column shows it. */
export const zoneNowLabel = (zone: string, nowMs: number) => clock(wallTime(nowMs, zone).minutes);

// ---- zone picker ---------------------------------------------------------------------

export interface ZoneChoice {
  zone: string;
  city: string;
  longName: string;
  offset: string;
  offsetMinutes: number;
  searchText: string;
}

export interface ZoneGroups {
  added: ZoneChoice[];
  popular: ZoneChoice[];
  all: ZoneChoice[];
}

function platformZones(): string[] {
  const intl = Intl as typeof Intl & { supportedValuesOf?: (key: string) => string[] };
  return intl.supportedValuesOf?.('timeZone') ?? [];
}

/** Every zone the picker offers, each with its texts at noon of the anchor date in the base zone. */
export function zoneChoices(
  base: string,
  anchor: string,
  locale: Locale = currentLocale(),
  supported: readonly string[] = platformZones(),
): ZoneChoice[] {
  const noon = instantOf(anchor, 720, base);
  const zones = cleanZoneList(['UTC', ...POPULAR_ZONES, ...supported]);
  return zones.map((zone) => {
    const city = cityLabel(zone, locale);
    const longName = longZoneName(zone, noon, locale);
    const offset = shortOffset(zone, noon);
    return {
      zone,
      city,
      longName,
      offset,
      offsetMinutes: zoneOffset(zone, noon),
      searchText: [zone, city, longName, offset].join(' '),
    };
  });
}

export function zoneGroups(choices: readonly ZoneChoice[], comparison: readonly string[], base: string): ZoneGroups {
  const byZone = new Map(choices.map((choice) => [choice.zone, choice]));
  const added = comparison.filter((zone) => zone !== base).flatMap((zone) => byZone.get(zone) ?? []);
  const taken = new Set([base, ...comparison]);
  const popular = POPULAR_ZONES.filter((zone) => !taken.has(zone)).flatMap((zone) => byZone.get(zone) ?? []);
  const listed = new Set([...taken, ...POPULAR_ZONES]);
  const all = choices
    .filter((choice) => !listed.has(choice.zone))
    .sort((a, b) => a.offsetMinutes - b.offsetMinutes || a.city.localeCompare(b.city));
  return { added, popular, all };
}

/** The groups with only the rows whose search text holds the query (case-insensitive). */
export function filterZoneGroups(groups: ZoneGroups, query: string): ZoneGroups {
  const needle = query.trim().toLowerCase();
  if (!needle) return groups;
  const keep = (rows: ZoneChoice[]) => rows.filter((row) => row.searchText.toLowerCase().includes(needle));
  return { added: keep(groups.added), popular: keep(groups.popular), all: keep(groups.all) };
}

/** Choosing a row: an added zone is removed, any other appended. */
export function toggledZones(comparison: readonly string[], zone: string): string[] {
  return comparison.includes(zone) ? comparison.filter((z) => z !== zone) : [...comparison, zone];
}
