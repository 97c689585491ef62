// The place commands the place picker uses; outside the desktop shell every one is unavailable.
import { invoke, isDesktopShell } from '../../ipc';

export interface TaskLocation {
  name: string;
  address: string;
  latitude?: number;
  longitude?: number;
}

export interface PlaceService {
  available: () => Promise<boolean>;
  authorized: () => Promise<boolean>;
  current: () => Promise<TaskLocation>;
  search: (query: string) => Promise<TaskLocation[]>;
  reverse: (latitude: number, longitude: number) => Promise<TaskLocation>;
  open: (location: TaskLocation) => Promise<void>;
}

const unavailable = (text: string) => () => Promise.reject(new Error(text));

export const webPlaceService: PlaceService = {
  available: () => Promise.resolve(false),
  authorized: () => Promise.resolve(false),
  current: unavailable('Current location is unavailable'),
  search: unavailable('Native location search is unavailable'),
  reverse: unavailable('Reverse geocoding is unavailable'),
  open: unavailable('Apple Maps is unavailable'),
};

export const desktopPlaceService: PlaceService = {
  available: () => invoke<boolean>('task_location_available').catch(() => false),
  authorized: () => invoke<boolean>('task_location_authorized').catch(() => false),
  current: () => invoke<TaskLocation>('task_location_current'),
  search: (query) => invoke<TaskLocation[]>('task_location_search', { query }),
  reverse: (latitude, longitude) => invoke<TaskLocation>('task_location_reverse', { latitude, longitude }),
  open: (location) => invoke<null>('task_location_open', { location }).then(() => undefined),
};

export function placeService(): PlaceService {
  return isDesktopShell() ? desktopPlaceService : webPlaceService;
}

export function hasCoordinate(place: TaskLocation | undefined): place is Required<TaskLocation> {
  return typeof place?.latitude === 'number' && typeof place.longitude === 'number';
}
