// @vitest-environment node
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { WEATHER_FORECAST_KEY, WEATHER_SETTINGS_KEY, createWeatherService, type DevicePlaces } from './weatherService';

class MemoryStorage implements Storage {
  private items = new Map<string, string>();
  get length() {
    return this.items.size;
  }
  clear() {
    this.items.clear();
  }
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  key(index: number) {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
  setItem(key: string, value: string) {
    this.items.set(key, value);
  }
}

let server: Server;
let base = '';
let requests: string[] = [];

beforeAll(async () => {
  server = createServer((request, response) => {
    requests.push(request.url ?? '');
    response.writeHead(200, { 'Content-Type': 'application/json' }).end(
      JSON.stringify({
        daily: {
          time: ['2026-12-16'],
          weather_code: [3],
          temperature_2m_max: [10],
          temperature_2m_min: [4],
          precipitation_probability_max: [0],
        },
      }),
    );
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});
afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));
beforeEach(() => {
  requests = [];
});

const BERLIN = { name: 'Berlin', latitude: 52.52, longitude: 13.405 };

function service(options: { storage?: Storage; places?: DevicePlaces | null; base?: string; language?: string } = {}) {
  let clock = 1_000_000;
  const timers: (() => void)[] = [];
  const weather = createWeatherService({
    base: options.base ?? base,
    storage: options.storage ?? new MemoryStorage(),
    language: options.language ?? 'en-GB',
    places: options.places ?? null,
    now: () => clock,
    setTimer: (run) => timers.push(run),
  });
  return {
    weather,
    timers,
    advance: (ms: number) => {
      clock += ms;
    },
  };
}

function storedWith(settings: object): Storage {
  const storage = new MemoryStorage();
  storage.setItem(WEATHER_SETTINGS_KEY, JSON.stringify(settings));
  return storage;
}

describe('the weather of the calendar headers', () => {
  it('fetches at most once an hour for a location and again when the location changes', async () => {
    const storage = storedWith({ location: BERLIN, followDevice: false });
    const { weather, advance } = service({ storage });
    await weather.update();
    await weather.update();
    expect(requests).toHaveLength(1);
    expect(weather.forecast()?.days[0]).toMatchObject({ date: '2026-12-16', condition: 'cloudy' });
    expect(JSON.parse(storage.getItem(WEATHER_FORECAST_KEY)!)).toMatchObject({ latitude: 52.52, longitude: 13.41 });
    advance(59 * 60_000);
    await weather.refresh();
    expect(requests).toHaveLength(1);
    advance(60_000);
    await weather.refresh();
    expect(requests).toHaveLength(2);
    // A new service over the same storage starts from the stored forecast.
    const again = service({ storage });
    await again.weather.refresh();
    expect(requests).toHaveLength(2);
    storage.setItem(
      WEATHER_SETTINGS_KEY,
      JSON.stringify({ location: { ...BERLIN, latitude: 48.1 }, followDevice: false }),
    );
    await service({ storage }).weather.refresh();
    expect(requests).toHaveLength(3);
    expect(requests[2]).toContain('latitude=48.1&');
  });

  it('shows nothing and asks nothing without a configured service or a location', async () => {
    const unconfigured = service({ base: '', storage: storedWith({ location: BERLIN }) });
    await unconfigured.weather.update();
    expect(unconfigured.weather.enabled()).toBe(false);
    const nowhere = service();
    await nowhere.weather.update();
    expect(requests).toEqual([]);
  });

  it('takes the unit from the stored settings, else from the language region', () => {
    expect(service({ language: 'en-US' }).weather.settings().unit).toBe('fahrenheit');
    expect(service({ language: 'zh-CN' }).weather.settings().unit).toBe('celsius');
    expect(service({ language: 'en-US', storage: storedWith({ unit: 'celsius' }) }).weather.settings().unit).toBe(
      'celsius',
    );
    expect(service().weather.settings().followDevice).toBe(true);
  });

  it('follows the device: reads its place once, at most once a minute while it fails', async () => {
    let reads = 0;
    let fail = true;
    const places: DevicePlaces = {
      authorized: () => Promise.resolve(true),
      current: () => {
        reads += 1;
        return fail
          ? Promise.reject(new Error('denied'))
          : Promise.resolve({ name: 'Lyon', latitude: 45.76, longitude: 4.84 });
      },
    };
    const { weather, advance } = service({ places });
    await weather.update();
    await weather.update();
    expect(reads).toBe(1);
    advance(60_000);
    fail = false;
    await weather.update();
    expect(reads).toBe(2);
    expect(weather.settings().location).toEqual({ name: 'Lyon', latitude: 45.76, longitude: 4.84 });
    expect(requests).toHaveLength(1);
    advance(60_000);
    await weather.update();
    expect(reads).toBe(2);
  });

  it('waits for location access and reads the place once it is granted', async () => {
    let granted = false;
    let reads = 0;
    const places: DevicePlaces = {
      authorized: () => Promise.resolve(granted),
      current: () => {
        reads += 1;
        return granted
          ? Promise.resolve({ name: 'Oslo', latitude: 59.91, longitude: 10.75 })
          : Promise.reject(new Error('no'));
      },
    };
    const { weather, timers } = service({ places });
    await weather.followDevice();
    expect(reads).toBe(1);
    const tick = async () => {
      timers.shift()!();
      await new Promise((resolve) => setTimeout(resolve, 0));
    };
    await tick();
    await tick();
    expect(reads).toBe(1);
    granted = true;
    await tick();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(reads).toBe(2);
    expect(weather.settings().location?.name).toBe('Oslo');
    expect(timers).toHaveLength(0);
  });

  it('gives up polling after 60 tries', async () => {
    let asked = 0;
    const places: DevicePlaces = {
      authorized: () => {
        asked += 1;
        return Promise.resolve(false);
      },
      current: () => Promise.reject(new Error('no')),
    };
    const { weather, timers } = service({ places });
    await weather.followDevice();
    for (let i = 0; i < 100 && timers.length > 0; i++) {
      timers.shift()!();
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    expect(asked).toBe(1 + 60);
  });
});
