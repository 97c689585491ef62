// The weather of the calendar headers for one window: settings and forecast in
// local storage, the device's place while the location follows the device,
// and forecasts fetched at most once an hour.
import {
  defaultUnit,
  fetchForecast,
  roundCoordinate,
  type Forecast,
  type TemperatureUnit,
  type WeatherLocation,
} from './weather';

export const WEATHER_SETTINGS_KEY = 'zarp-calendar-weather';
export const WEATHER_FORECAST_KEY = 'zarp-calendar-weather-forecast';
const FORECAST_MAX_AGE_MS = 60 * 60_000;
const DEVICE_READ_INTERVAL_MS = 60_000;
const AUTHORIZATION_POLL_MS = 2_000;
const AUTHORIZATION_POLLS = 60;

export interface WeatherSettings {
  location: WeatherLocation | null;
  followDevice: boolean;
  unit: TemperatureUnit;
}

export interface DevicePlaces {
  authorized: () => Promise<boolean>;
  current: () => Promise<WeatherLocation>;
}

export interface WeatherServiceOptions {
  /** The forecast service's base address; empty when none is configured (no weather is shown). */
  base: string;
  storage: Storage;
  language: string;
  /** Null outside the desktop application: the location never follows a device there. */
  places: DevicePlaces | null;
  fetchImpl?: typeof fetch;
  now?: () => number;
  setTimer?: (run: () => void, ms: number) => unknown;
}

function readJson(storage: Storage, key: string): unknown {
  try {
    return JSON.parse(storage.getItem(key) ?? 'null');
  } catch {
    return null;
  }
}

function isLocation(value: unknown): value is WeatherLocation {
  const v = value as WeatherLocation | null;
  return !!v && typeof v.name === 'string' && Number.isFinite(v.latitude) && Number.isFinite(v.longitude);
}

export function createWeatherService(options: WeatherServiceOptions) {
  const { base, storage, places } = options;
  const now = options.now ?? Date.now;
  const setTimer = options.setTimer ?? ((run: () => void, ms: number) => setTimeout(run, ms));
  const stored = readJson(storage, WEATHER_SETTINGS_KEY) as Partial<WeatherSettings> | null;
  let settings: WeatherSettings = {
    location: isLocation(stored?.location) ? stored.location : null,
    followDevice: stored?.followDevice !== false,
    unit: stored?.unit === 'fahrenheit' || stored?.unit === 'celsius' ? stored.unit : defaultUnit(options.language),
  };
  let forecast = readJson(storage, WEATHER_FORECAST_KEY) as Forecast | null;
  if (!forecast || !Array.isArray(forecast.days)) forecast = null;
  let inFlight: Promise<void> | null = null;
  let lastDeviceRead = -Infinity;
  let polling = false;
  const listeners = new Set<() => void>();
  const notify = () => listeners.forEach((listener) => listener());

  const fresh = (location: WeatherLocation) =>
    !!forecast &&
    now() - forecast.fetchedAt < FORECAST_MAX_AGE_MS &&
    forecast.latitude === roundCoordinate(location.latitude) &&
    forecast.longitude === roundCoordinate(location.longitude);

  function refresh(): Promise<void> {
    const location = settings.location;
    if (inFlight) return inFlight;
    if (!base || !location || fresh(location)) return Promise.resolve();
    inFlight = fetchForecast(base, location, options.fetchImpl, now())
      .then((next) => {
        forecast = next;
        storage.setItem(WEATHER_FORECAST_KEY, JSON.stringify(forecast));
        notify();
      })
      .catch(() => {
        // A failed forecast leaves the last one; the next trigger tries again.
      })
      .finally(() => {
        inFlight = null;
      });
    return inFlight;
  }

  function setLocation(location: WeatherLocation) {
    settings = { ...settings, location };
    storage.setItem(WEATHER_SETTINGS_KEY, JSON.stringify(settings));
    notify();
  }

  async function readDevice(): Promise<boolean> {
    if (!places) return false;
    try {
      const place = await places.current();
      if (!isLocation(place)) return false;
      setLocation({ name: place.name, latitude: place.latitude, longitude: place.longitude });
      return true;
    } catch {
      return false;
    }
  }

  /** Waits for location access (every 2 s, 60 times at most) and reads the place once it is granted. */
  function pollAuthorization(remaining: number) {
    if (remaining <= 0 || !places) {
      polling = false;
      return;
    }
    setTimer(() => {
      void places
        .authorized()
        .catch(() => false)
        .then(async (granted) => {
          if (!granted) return pollAuthorization(remaining - 1);
          await readDevice();
          polling = false;
          await refresh();
        });
    }, AUTHORIZATION_POLL_MS);
  }

  /** While the location follows the device and none is known yet: at most once a minute, read the device's place. */
  async function followDevice(): Promise<void> {
    if (!places || !settings.followDevice || settings.location || polling) return;
    if (now() - lastDeviceRead < DEVICE_READ_INTERVAL_MS) return;
    lastDeviceRead = now();
    const authorized = await places.authorized().catch(() => false);
    if (await readDevice()) return;
    if (!authorized) {
      polling = true;
      pollAuthorization(AUTHORIZATION_POLLS);
    }
  }

  return {
    settings: () => settings,
    forecast: () => forecast,
    enabled: () => base !== '',
    refresh,
    followDevice,
    /** Everything a trigger (showing the grid, focus, the hourly timer) does. */
    update: () => followDevice().then(refresh),
    subscribe: (listener: () => void) => {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  };
}

export type WeatherService = ReturnType<typeof createWeatherService>;
