import { useEffect, useRef, useState } from 'react';
import { tasksText } from '../texts';
import { hasCoordinate, placeService, type PlaceService, type TaskLocation } from './placeService';

const SEARCH_DELAY_MS = 250;
const MAX_QUERY = 256;
const MAX_RESULTS = 5;

/** A task's place: a button that opens the picker (search, current location) or, without place services, a text address. */
export function PlaceField({
  value,
  onChange,
  service = placeService(),
  emptyLabel = tasksText('place_add'),
}: {
  value: TaskLocation | undefined;
  onChange: (place: TaskLocation | undefined) => void;
  service?: PlaceService;
  emptyLabel?: string;
}) {
  const [open, setOpen] = useState(false);
  const [available, setAvailable] = useState<boolean | null>(null);
  // A place picked in the picker but not saved yet: closing the picker saves it.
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
          onPending={(place) => {
            pending.current = place;
          }}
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

/** Search, current location and the chosen place's card. The map view is not part of this build. */
export function PlacePicker({
  value,
  service,
  onSave,
  onPending,
}: {
  value: TaskLocation | undefined;
  service: PlaceService;
  onSave: (place: TaskLocation | undefined) => void;
  onPending?: (place: TaskLocation) => void;
}) {
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<TaskLocation[]>([]);
  const [searched, setSearched] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [locating, setLocating] = useState(false);
  const [pending, setPending] = useState<TaskLocation | undefined>(value);
  const [here, setHere] = useState<TaskLocation | null>(null);
  const latest = useRef(0);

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
          setPending(place);
          onPending?.(place);
          setError(null);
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
          {pending.address !== pending.name && <span>{pending.address}</span>}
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
