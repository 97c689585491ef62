// The day weather of the calendar headers: the forecast request to an
// Open-Meteo compatible service, reading its daily answer, and the texts.
import type { Locale } from '../shell/i18n';
import { calendarText, type CalendarTextKey } from './texts';

export type WeatherCondition =
  'clear' | 'partly-cloudy' | 'cloudy' | 'fog' | 'drizzle' | 'rain' | 'snow' | 'thunderstorm';

export type TemperatureUnit = 'celsius' | 'fahrenheit';

export interface WeatherDay {
  date: string;
  condition: WeatherCondition;
  /** Degrees Celsius as the service answers them. */
  high: number;
  low: number;
  precipitationChance: number | null;
}

export interface WeatherLocation {
  name: string;
  latitude: number;
  longitude: number;
}

export interface Forecast {
  fetchedAt: number;
  latitude: number;
  longitude: number;
  days: WeatherDay[];
}

export const FORECAST_TIMEOUT_MS = 10_000;
const DAILY_FIELDS = 'weather_code,temperature_2m_max,temperature_2m_min,precipitation_probability_max';

export const roundCoordinate = (value: number) => Math.round(value * 100) / 100;

export function forecastUrl(base: string, latitude: number, longitude: number): string {
  const query = new URLSearchParams([
    ['latitude', String(roundCoordinate(latitude))],
    ['longitude', String(roundCoordinate(longitude))],
    ['daily', DAILY_FIELDS],
    ['timezone', 'auto'],
    ['past_days', '7'],
    ['forecast_days', '16'],
  ]);
  return `${base.replace(/\/+$/, '')}/v1/forecast?${query.toString()}`;
}

export function conditionOf(code: number): WeatherCondition {
  if (code === 0 || code === 1) return 'clear';
  if (code === 2) return 'partly-cloudy';
  if (code === 3) return 'cloudy';
  if (code === 45 || code === 48) return 'fog';
  if (code >= 51 && code <= 57) return 'drizzle';
  if ((code >= 61 && code <= 67) || (code >= 80 && code <= 82)) return 'rain';
  if ((code >= 71 && code <= 77) || code === 85 || code === 86) return 'snow';
  if (code >= 95) return 'thunderstorm';
  return 'cloudy';
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** The days of a forecast answer; throws when the required daily arrays are missing. */
export function parseForecast(answer: unknown): WeatherDay[] {
  const daily = (answer as { daily?: Record<string, unknown> } | null)?.daily;
  const arrays = ['time', 'weather_code', 'temperature_2m_max', 'temperature_2m_min'].map((key) => daily?.[key]);
  if (!arrays.every(Array.isArray)) throw new Error('WEATHER_INVALID');
  const [time, codes, highs, lows] = arrays as unknown[][];
  const chances = Array.isArray(daily?.precipitation_probability_max) ? daily.precipitation_probability_max : [];
  const days: WeatherDay[] = [];
  time.forEach((date, i) => {
    if (typeof date !== 'string' || !/^\d{4}-\d{2}-\d{2}$/.test(date)) return;
    const [code, high, low] = [codes[i], highs[i], lows[i]];
    if (!finite(code) || !finite(high) || !finite(low)) return;
    const chance: unknown = chances[i];
    days.push({ date, condition: conditionOf(code), high, low, precipitationChance: finite(chance) ? chance : null });
  });
  return days;
}

export async function fetchForecast(
  base: string,
  location: WeatherLocation,
  fetchImpl: typeof fetch = fetch,
  now = Date.now(),
): Promise<Forecast> {
  const response = await fetchImpl(forecastUrl(base, location.latitude, location.longitude), {
    signal: AbortSignal.timeout(FORECAST_TIMEOUT_MS),
  });
  if (!response.ok) throw new Error(`WEATHER_HTTP_${response.status}`);
  return {
    fetchedAt: now,
    latitude: roundCoordinate(location.latitude),
    longitude: roundCoordinate(location.longitude),
    days: parseForecast(await response.json()),
  };
}

const FAHRENHEIT_REGIONS = new Set(['US', 'LR', 'MM', 'BS', 'BZ', 'KY', 'PW']);

/** Fahrenheit where the language's region uses it, else Celsius. */
export function defaultUnit(language: string): TemperatureUnit {
  const region = language.split(/[-_]/).find((part, i) => i > 0 && /^[A-Za-z]{2}$/.test(part));
  return region && FAHRENHEIT_REGIONS.has(region.toUpperCase()) ? 'fahrenheit' : 'celsius';
}

export const degrees = (celsius: number, unit: TemperatureUnit) =>
  Math.round(unit === 'fahrenheit' ? (celsius * 9) / 5 + 32 : celsius);

export const conditionText = (condition: WeatherCondition, locale?: Locale) =>
  calendarText(`weather_${condition}` as CalendarTextKey, {}, locale);

export function weatherTooltip(day: WeatherDay, unit: TemperatureUnit, locale?: Locale): string {
  const text = `${conditionText(day.condition, locale)} · ${degrees(day.high, unit)}° / ${degrees(day.low, unit)}°`;
  const chance = day.precipitationChance;
  return chance !== null && chance > 0
    ? `${text} · ${calendarText('weather_chance', { chance: Math.round(chance) }, locale)}`
    : text;
}

export const WEATHER_ICONS: Record<WeatherCondition, string> = {
  clear: '☀️',
  'partly-cloudy': '⛅',
  cloudy: '☁️',
  fog: '🌫️',
  drizzle: '🌦️',
  rain: '🌧️',
  snow: '🌨️',
  thunderstorm: '⛈️',
};
