// The place picker's map: a small interface over the map renderer, so that the
// picker's rules do not depend on how (or whether) a map is drawn.

declare const __ZARP_MAP_STYLE_URL__: string;

/** The map style of this build; empty when the build has none (then no map is shown). */
export const MAP_STYLE_URL: string = typeof __ZARP_MAP_STYLE_URL__ === 'string' ? __ZARP_MAP_STYLE_URL__ : '';

export interface Coordinate {
  latitude: number;
  longitude: number;
}

export const WORLD_CENTER: Coordinate = { latitude: 30, longitude: 105 };
export const WORLD_ZOOM = 1.6;
export const PLACE_ZOOM = 15;
export const CURRENT_ZOOM = 13;
export const FLY_MS = 600;
/** A style that has not loaded after this long counts as a failed map. */
export const STYLE_DEADLINE_MS = 6000;

export interface PlaceMapEvents {
  /** A click on the map, or the pin dragged to a new spot. */
  onPick: (at: Coordinate) => void;
  /** A tile or style error with an HTTP status, or a renderer that could not start. */
  onFailure: () => void;
  onStyleLoaded: () => void;
}

export interface PlaceMapView {
  setPin: (at: Coordinate | null) => void;
  setCurrent: (at: Coordinate | null) => void;
  jumpTo: (center: Coordinate, zoom: number) => void;
  flyTo: (center: Coordinate, zoom: number, durationMs: number) => void;
  zoom: () => number;
  destroy: () => void;
}

export type PlaceMapFactory = (
  container: HTMLElement,
  start: { center: Coordinate; zoom: number; styleUrl: string },
  events: PlaceMapEvents,
) => Promise<PlaceMapView>;

/** Where the map starts: on the place at street zoom, else the whole world. */
export function startView(place: { latitude?: number; longitude?: number } | undefined): {
  center: Coordinate;
  zoom: number;
} {
  if (typeof place?.latitude === 'number' && typeof place.longitude === 'number') {
    return { center: { latitude: place.latitude, longitude: place.longitude }, zoom: PLACE_ZOOM };
  }
  return { center: WORLD_CENTER, zoom: WORLD_ZOOM };
}

/** The MapLibre map, loaded only when a map is shown. */
export const mapLibreFactory: PlaceMapFactory = async (container, start, events) => {
  const { createMapLibreView } = await import('./mapLibreView');
  return createMapLibreView(container, start, events);
};
