import { useEffect, useRef, useState } from 'react';
import { tasksText } from '../texts';
import { hasCoordinate, placeService, type PlaceService, type TaskLocation } from './placeService';
import {
  CURRENT_ZOOM,
  FLY_MS,
  MAP_STYLE_URL,
  PLACE_ZOOM,
  STYLE_DEADLINE_MS,
  mapLibreFactory,
  startView,
  type Coordinate,
  type PlaceMapFactory,
  type PlaceMapView,
} from './placeMap';

const SEARCH_DELAY_MS = 250;
const MAX_QUERY = 256;
const MAX_RESULTS = 5;

/** A task's place: a button that opens the picker (search, current location) or, without place services, a text address. */
export function PlaceField({
  value,
  onChange,
  service = placeService(),
  emptyLabel = tasksText('place_add'),
  map,
}: {
  value: TaskLocation | undefined;
  onChange: (place: TaskLocation | undefined) => void;
  service?: PlaceService;
  emptyLabel?: string;
  map?: MapSetup;
}) {
  const [open, setOpen] = useState(false);
  const [available, setAvailable] = useState<boolean | null>(null);
  // A place picked on the map but not saved yet; closing the pop-over saves it.
  const pending = useRef<TaskLocation | undefined>(undefined);

  const toggle = () => {
    if (!open && available === null) void service.available().then(setAvailable);
    if (open && pending.current && pending.current !== value) onChange(pending.current);
    pending.current = undefined;
    setOpen(!open);
  };
  const save = (place: TaskLocation | undefined) => {
    pending.current = undefined;
    onChange(place);
    setOpen(false);
  };

  return (
    <div className="place-field">
      <button type="button" title={tasksText('place')} onClick={toggle} data-testid="place-field">
        {value?.name || value?.address || emptyLabel}
      </button>
      {open && available === true && (
        <PlacePicker
          value={value}
          service={service}
          onSave={save}
          map={map}
          onPending={(place) => (pending.current = place)}
        />
      )}
      {open && available === false && <TextAddress value={value} onSave={save} />}
    </div>
  );
}

function TextAddress({
  value,
  onSave,
}: {
  value: TaskLocation | undefined;
  onSave: (place: TaskLocation | undefined) => void;
}) {
  const [text, setText] = useState(value?.address || value?.name || '');
  const saveText = () => text.trim() !== '' && onSave({ name: text.trim(), address: text.trim() });
  return (
    <div className="place-popover" role="dialog">
      <input
        autoFocus
        maxLength={MAX_QUERY}
        placeholder={tasksText('place_text_placeholder')}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => e.key === 'Enter' && !e.nativeEvent.isComposing && saveText()}
      />
      <button type="button" disabled={text.trim() === ''} onClick={saveText}>
        {tasksText('place_save_text')}
      </button>
      {value && (
        <button type="button" onClick={() => onSave(undefined)}>
          {tasksText('place_remove')}
        </button>
      )}
    </div>
  );
}

/** How the picker draws its map: the style (none: no map) and the renderer. */
export interface MapSetup {
  styleUrl: string;
  factory: PlaceMapFactory;
}

const defaultMap: MapSetup = { styleUrl: MAP_STYLE_URL, factory: mapLibreFactory };

function mapPlace(at: Coordinate): TaskLocation {
  const address = `${at.latitude.toFixed(5)}, ${at.longitude.toFixed(5)}`;
  return { name: tasksText('place_on_map'), address, latitude: at.latitude, longitude: at.longitude };
}

/** Search, the map, current location and the chosen place's card. */
export function PlacePicker({
  value,
  service,
  onSave,
  map = defaultMap,
  onPending,
}: {
  value: TaskLocation | undefined;
  service: PlaceService;
  onSave: (place: TaskLocation | undefined) => void;
  map?: MapSetup;
  /** A place picked on the map or found by the current location, not saved yet. */
  onPending?: (place: TaskLocation | undefined) => void;
}) {
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<TaskLocation[]>([]);
  const [searched, setSearched] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [locating, setLocating] = useState(false);
  const [pending, setPendingState] = useState<TaskLocation | undefined>(value);
  const [resolving, setResolving] = useState(false);
  const [mapFailed, setMapFailed] = useState(false);
  const [here, setHere] = useState<TaskLocation | null>(null);
  const latest = useRef(0);
  const latestReverse = useRef(0);
  const pickedByUser = useRef(false);
  const mapView = useRef<PlaceMapView | null>(null);
  const mapBox = useRef<HTMLDivElement>(null);
  const showMap = map.styleUrl !== '';

  const setPending = (place: TaskLocation | undefined) => {
    setPendingState(place);
    onPending?.(place);
    mapView.current?.setPin(hasCoordinate(place) ? place : null);
  };

  // A click on the map or a dragged pin: the spot at once, its name when the reverse lookup answers.
  const pickOnMap = (at: Coordinate) => {
    pickedByUser.current = true;
    setPending(mapPlace(at));
    setQuery('');
    const request = (latestReverse.current += 1);
    setResolving(true);
    service.reverse(at.latitude, at.longitude).then(
      (place) => {
        if (request !== latestReverse.current) return;
        setPending(place);
        setResolving(false);
      },
      () => request === latestReverse.current && setResolving(false),
    );
  };
  const pickRef = useRef(pickOnMap);
  pickRef.current = pickOnMap;

  useEffect(() => {
    const box = mapBox.current;
    if (!showMap || !box) return undefined;
    let alive = true;
    let loaded = false;
    const deadline = setTimeout(() => alive && !loaded && setMapFailed(true), STYLE_DEADLINE_MS);
    const start = startView(value);
    void map
      .factory(
        box,
        { ...start, styleUrl: map.styleUrl },
        {
          onPick: (at) => alive && pickRef.current(at),
          onFailure: () => alive && setMapFailed(true),
          onStyleLoaded: () => (loaded = true),
        },
      )
      .then(
        (view) => {
          if (!alive) return view.destroy();
          mapView.current = view;
          if (hasCoordinate(value)) view.setPin(value);
          if (hasCoordinate(value)) return undefined;
          // Without a place to show, the map goes to where the user is, when allowed.
          return service.authorized().then(async (granted) => {
            if (!granted || !alive) return;
            const here = await service.current();
            if (!alive || !hasCoordinate(here)) return;
            view.setCurrent(here);
            if (!pickedByUser.current) view.jumpTo(here, CURRENT_ZOOM);
          });
        },
        () => alive && setMapFailed(true),
      )
      .catch(() => undefined);
    return () => {
      alive = false;
      clearTimeout(deadline);
      mapView.current?.destroy();
      mapView.current = null;
    };
    // The map is made once per opened picker.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Without a starting coordinate, the user's current place is shown when location access is granted.
  const startsWithCoordinate = hasCoordinate(value);
  useEffect(() => {
    if (startsWithCoordinate) return undefined;
    let live = true;
    void service
      .authorized()
      .then((granted) => (granted ? service.current() : null))
      .then((place) => live && place && setHere(place))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [service, startsWithCoordinate]);

  useEffect(() => {
    const text = query.trim();
    setSearched(false);
    if (text === '') {
      setResults([]);
      return undefined;
    }
    const timer = setTimeout(() => {
      const request = (latest.current += 1);
      service.search(text).then(
        (found) => {
          if (request !== latest.current) return;
          setResults(found.slice(0, MAX_RESULTS));
          setError(null);
          setSearched(true);
        },
        () => {
          if (request !== latest.current) return;
          setResults([]);
          setError(tasksText('place_search_failed'));
          setSearched(true);
        },
      );
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [query, service]);

  const textAddress = () => onSave({ name: query.trim(), address: query.trim() });
  const useCurrent = () => {
    setLocating(true);
    service
      .current()
      .then(
        (place) => {
          pickedByUser.current = true;
          setPending(place);
          setError(null);
          if (hasCoordinate(place)) {
            mapView.current?.setCurrent(place);
            mapView.current?.flyTo(place, Math.max(PLACE_ZOOM, mapView.current.zoom()), FLY_MS);
          }
        },
        () => setError(tasksText('place_current_failed')),
      )
      .finally(() => setLocating(false));
  };

  return (
    <div className="place-popover place-picker" role="dialog">
      {pending && (
        <div className="place-card">
          <strong>{pending.name}</strong>
          {pending.address !== pending.name && <span data-testid="place-address">{pending.address}</span>}
          {resolving && <span className="place-spinner" role="progressbar" aria-label={tasksText('place_on_map')} />}
          {hasCoordinate(pending) && (
            <button type="button" onClick={() => void service.open(pending).catch(() => undefined)}>
              {tasksText('place_open_maps')}
            </button>
          )}
          <button type="button" onClick={() => onSave(pending)}>
            {tasksText('save')}
          </button>
          <button type="button" onClick={() => onSave(undefined)}>
            {tasksText('place_remove')}
          </button>
        </div>
      )}
      <input
        autoFocus
        maxLength={MAX_QUERY}
        aria-label={tasksText('place_search')}
        placeholder={tasksText('place_text_placeholder')}
        value={query}
        onChange={(e) => setQuery(e.target.value)}
        onKeyDown={(e) => {
          if (e.key !== 'Enter' || e.nativeEvent.isComposing || query.trim() === '') return;
          if (results[0]) onSave(results[0]);
          else if (searched) textAddress();
        }}
      />
      {here && (
        <p className="place-here" data-testid="place-here">
          {tasksText('place_here')}: {here.name}
        </p>
      )}
      <button type="button" disabled={locating} onClick={useCurrent}>
        {tasksText('place_current')}
      </button>
      {/* An empty search shows its message with the text-address choice below. */}
      {error && !(searched && results.length === 0) && <p className="place-error">{error}</p>}
      <ul className="place-results">
        {results.map((place) => (
          <li key={`${place.name}|${place.latitude}|${place.longitude}`}>
            <button type="button" onClick={() => onSave(place)}>
              {place.name}
              {place.address !== place.name && <small>{place.address}</small>}
            </button>
          </li>
        ))}
      </ul>
      {showMap && (
        <div className="place-map" data-testid="place-map">
          <div ref={mapBox} className="place-map-canvas" />
          {mapFailed && (
            <p className="place-map-failed" role="status">
              {tasksText('map_unavailable')}
            </p>
          )}
        </div>
      )}
      {showMap && results.length === 0 && <p className="place-attribution">{tasksText('map_attribution')}</p>}
      {searched && results.length === 0 && (
        <p>
          {error ?? tasksText('place_none_found')}{' '}
          <button type="button" onClick={textAddress}>
            {tasksText('place_save_text')}
          </button>
        </p>
      )}
    </div>
  );
}
