// The place picker's map drawn by MapLibre GL: a draggable pin, a blue dot
// for the current position, and failures reported once.
import * as maplibregl from 'maplibre-gl';
import 'maplibre-gl/dist/maplibre-gl.css';
// The worker is bundled as a file of the application: the pages' policy allows no blob: workers.
import workerUrl from 'maplibre-gl/dist/maplibre-gl-worker.mjs?worker&url';
import type { Coordinate, PlaceMapEvents, PlaceMapView } from './placeMap';

const lngLat = (at: Coordinate): [number, number] => [at.longitude, at.latitude];
const coordinate = (at: { lng: number; lat: number }): Coordinate => ({ latitude: at.lat, longitude: at.lng });

export function createMapLibreView(
  container: HTMLElement,
  start: { center: Coordinate; zoom: number; styleUrl: string },
  events: PlaceMapEvents,
): PlaceMapView {
  maplibregl.setWorkerUrl(workerUrl);
  let failed = false;
  const fail = () => {
    if (failed) return;
    failed = true;
    events.onFailure();
  };
  let map: maplibregl.Map;
  try {
    map = new maplibregl.Map({
      container,
      style: start.styleUrl,
      center: lngLat(start.center),
      zoom: start.zoom,
      attributionControl: false,
    });
  } catch {
    // No WebGL, or a renderer that could not start: the picker works on without its map.
    fail();
    return { setPin() {}, setCurrent() {}, jumpTo() {}, flyTo() {}, zoom: () => start.zoom, destroy() {} };
  }
  // Tile and style failures carry the HTTP status of the answer.
  map.on('error', (event) => {
    if (typeof (event.error as { status?: unknown } | undefined)?.status === 'number') fail();
  });
  map.on('load', () => events.onStyleLoaded());
  map.on('click', (event: maplibregl.MapMouseEvent) => events.onPick(coordinate(event.lngLat)));

  let pin: maplibregl.Marker | null = null;
  let dot: maplibregl.Marker | null = null;
  return {
    setPin(at) {
      if (!at) {
        pin?.remove();
        pin = null;
        return;
      }
      if (!pin) {
        pin = new maplibregl.Marker({ draggable: true, color: '#e44332' }).setLngLat(lngLat(at)).addTo(map);
        pin.on('dragend', () => pin && events.onPick(coordinate(pin.getLngLat())));
      } else pin.setLngLat(lngLat(at));
    },
    setCurrent(at) {
      if (!at) {
        dot?.remove();
        dot = null;
        return;
      }
      if (!dot) {
        const element = document.createElement('div');
        element.className = 'place-current-dot';
        dot = new maplibregl.Marker({ element }).setLngLat(lngLat(at)).addTo(map);
      } else dot.setLngLat(lngLat(at));
    },
    jumpTo: (center, zoom) => void map.jumpTo({ center: lngLat(center), zoom }),
    flyTo: (center, zoom, durationMs) => void map.flyTo({ center: lngLat(center), zoom, duration: durationMs }),
    zoom: () => map.getZoom(),
    destroy: () => map.remove(),
  };
}
