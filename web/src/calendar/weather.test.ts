// @vitest-environment node
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  conditionOf,
  defaultUnit,
  degrees,
  fetchForecast,
  forecastUrl,
  parseForecast,
  weatherTooltip,
} from './weather';

describe('the forecast request', () => {
  it('asks for the daily fields with rounded coordinates, in order', () => {
    expect(forecastUrl('http://127.0.0.1:9/', 52.520008, 13.404954)).toBe(
      'http://127.0.0.1:9/v1/forecast?latitude=52.52&longitude=13.4&daily=weather_code%2Ctemperature_2m_max%2Ctemperature_2m_min%2Cprecipitation_probability_max&timezone=auto&past_days=7&forecast_days=16',
    );
  });
});

describe('weather codes', () => {
  it.each([
    [0, 'clear'],
    [1, 'clear'],
    [2, 'partly-cloudy'],
    [3, 'cloudy'],
    [45, 'fog'],
    [48, 'fog'],
    [51, 'drizzle'],
    [57, 'drizzle'],
    [61, 'rain'],
    [67, 'rain'],
    [80, 'rain'],
    [82, 'rain'],
    [71, 'snow'],
    [77, 'snow'],
    [85, 'snow'],
    [86, 'snow'],
    [95, 'thunderstorm'],
    [99, 'thunderstorm'],
    [4, 'cloudy'],
    [83, 'cloudy'],
  ])('%i is %s', (code, condition) => {
    expect(conditionOf(code)).toBe(condition);
  });
});

describe('reading the answer', () => {
  it('keeps the days with a date and finite numbers', () => {
    const days = parseForecast({
      daily: {
        time: ['2026-12-16', '2026-12-17', 'bad', '2026-12-19'],
        weather_code: [61, 0, 1, null],
        temperature_2m_max: [8.6, 3.2, 1, 2],
        temperature_2m_min: [2.4, -1.5, 0, 0],
        precipitation_probability_max: [80, null, 0, 0],
      },
    });
    expect(days).toEqual([
      { date: '2026-12-16', condition: 'rain', high: 8.6, low: 2.4, precipitationChance: 80 },
      { date: '2026-12-17', condition: 'clear', high: 3.2, low: -1.5, precipitationChance: null },
    ]);
  });

  it.each([{}, { daily: { time: [], weather_code: [], temperature_2m_max: [] } }, null])(
    'refuses an answer without the required arrays: %j',
    (answer) => {
      expect(() => parseForecast(answer)).toThrow('WEATHER_INVALID');
    },
  );
});

describe('units and texts', () => {
  it.each([
    ['en-US', 'fahrenheit'],
    ['en-LR', 'fahrenheit'],
    ['my-MM', 'fahrenheit'],
    ['en-bs', 'fahrenheit'],
    ['en-GB', 'celsius'],
    ['zh-CN', 'celsius'],
    ['zh-Hans-US', 'fahrenheit'],
    ['en', 'celsius'],
  ] as const)('%s uses %s', (language, unit) => {
    expect(defaultUnit(language)).toBe(unit);
  });

  it('rounds to whole degrees in the unit and names the rain chance', () => {
    const day = { date: '2026-12-16', condition: 'rain' as const, high: 8.6, low: -1.5, precipitationChance: 80 };
    expect(degrees(8.6, 'fahrenheit')).toBe(47);
    expect(weatherTooltip(day, 'celsius', 'en')).toBe('Rain · 9° / -1° · 80% chance of precipitation');
    expect(weatherTooltip(day, 'fahrenheit', 'zh')).toBe('雨 · 47° / 29° · 降水概率 80%');
    expect(weatherTooltip({ ...day, condition: 'partly-cloudy', precipitationChance: 0 }, 'celsius', 'zh')).toBe(
      '多云 · 9° / -1°',
    );
  });
});

describe('fetching from the service', () => {
  let server: Server;
  let base = '';
  const requests: string[] = [];
  beforeAll(async () => {
    server = createServer((request, response) => {
      requests.push(request.url ?? '');
      if (request.url?.includes('latitude=1')) {
        response.writeHead(503).end();
        return;
      }
      response.writeHead(200, { 'Content-Type': 'application/json' }).end(
        JSON.stringify({
          daily: {
            time: ['2026-12-16'],
            weather_code: [95],
            temperature_2m_max: [20.4],
            temperature_2m_min: [11],
            precipitation_probability_max: [40],
          },
        }),
      );
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });
  afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

  it('reads the forecast and stores the rounded location', async () => {
    const forecast = await fetchForecast(base, { name: 'Sydney', latitude: -33.86785, longitude: 151.20732 }, fetch, 5);
    expect(forecast).toEqual({
      fetchedAt: 5,
      latitude: -33.87,
      longitude: 151.21,
      days: [{ date: '2026-12-16', condition: 'thunderstorm', high: 20.4, low: 11, precipitationChance: 40 }],
    });
    expect(requests.at(-1)).toMatch(/^\/v1\/forecast\?latitude=-33.87&longitude=151.21&daily=/);
  });

  it('fails with the HTTP status', async () => {
    await expect(fetchForecast(base, { name: 'x', latitude: 1, longitude: 2 })).rejects.toThrow('WEATHER_HTTP_503');
  });
});
