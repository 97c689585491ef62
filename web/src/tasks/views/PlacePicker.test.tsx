import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PlaceField, PlacePicker, type MapSetup } from './PlaceField';
import type { Coordinate, PlaceMapEvents, PlaceMapView } from './placeMap';
import type { PlaceService, TaskLocation } from './placeService';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

/** A map renderer that draws nothing and records what the picker asked of it. */
class TestMap implements PlaceMapView {
  start: { center: Coordinate; zoom: number; styleUrl: string } | null = null;
  events: PlaceMapEvents | null = null;
  pin: Coordinate | null = null;
  current: Coordinate | null = null;
  moves: string[] = [];
  destroyed = false;
  setPin = (at: Coordinate | null) => void (this.pin = at);
  setCurrent = (at: Coordinate | null) => void (this.current = at);
  jumpTo = (c: Coordinate, zoom: number) => void this.moves.push(`jump ${c.latitude},${c.longitude} z${zoom}`);
  flyTo = (c: Coordinate, zoom: number, ms: number) =>
    void this.moves.push(`fly ${c.latitude},${c.longitude} z${zoom} ${ms}ms`);
  zoom = () => 16;
  destroy = () => void (this.destroyed = true);
  setup(styleUrl = 'http://127.0.0.1:9/style.json'): MapSetup {
    return {
      styleUrl,
      factory: async (_box, start, events) => {
        this.start = start;
        this.events = events;
        return this;
      },
    };
  }
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function service(overrides: Partial<PlaceService> = {}): PlaceService {
  return {
    available: async () => true,
    authorized: async () => false,
    current: async () => Promise.reject(new Error('Current location is unavailable')),
    search: async () => [],
    reverse: async () => Promise.reject(new Error('Reverse geocoding is unavailable')),
    open: async () => undefined,
    ...overrides,
  };
}

const flush = () => act(async () => undefined);
const SHANGHAI: TaskLocation = { name: 'Bund', address: 'Zhongshan Rd', latitude: 31.24, longitude: 121.49 };

describe('the place picker map', () => {
  it('shows no map when the build has no map style', async () => {
    render(
      <PlacePicker value={undefined} service={service()} onSave={() => undefined} map={new TestMap().setup('')} />,
    );
    await flush();
    expect(screen.queryByTestId('place-map')).toBeNull();
    expect(screen.queryByText(/OpenFreeMap/)).toBeNull();
  });

  it.each([
    ['a place with a coordinate', SHANGHAI, { latitude: 31.24, longitude: 121.49 }, 15],
    ['no place', undefined, { latitude: 30, longitude: 105 }, 1.6],
    ['a text address', { name: 'Home', address: 'Home' }, { latitude: 30, longitude: 105 }, 1.6],
  ])('starts on %s', async (_name, value, center, zoom) => {
    const map = new TestMap();
    render(<PlacePicker value={value} service={service()} onSave={() => undefined} map={map.setup()} />);
    await flush();
    expect(map.start).toMatchObject({ center, zoom, styleUrl: 'http://127.0.0.1:9/style.json' });
    expect(map.pin).toEqual(value && 'latitude' in value ? value : null);
  });

  it('goes to the current position when allowed, unless the user picked a spot first', async () => {
    const here = { name: 'Here', address: 'Here', latitude: 39.9, longitude: 116.4 };
    const map = new TestMap();
    render(
      <PlacePicker
        value={undefined}
        service={service({ authorized: async () => true, current: async () => here })}
        onSave={() => undefined}
        map={map.setup()}
      />,
    );
    await flush();
    expect(map.current).toEqual(here);
    expect(map.moves).toEqual(['jump 39.9,116.4 z13']);

    const late = deferred<TaskLocation>();
    const second = new TestMap();
    cleanup();
    render(
      <PlacePicker
        value={undefined}
        service={service({ authorized: async () => true, current: () => late.promise })}
        onSave={() => undefined}
        map={second.setup()}
      />,
    );
    await flush();
    act(() => second.events!.onPick({ latitude: 1, longitude: 2 }));
    await act(async () => late.resolve(here));
    expect(second.current).toEqual(here);
    expect(second.moves).toEqual([]);
  });

  it('a click makes the spot the pending place at once, and the latest reverse answer names it', async () => {
    const answers = [deferred<TaskLocation>(), deferred<TaskLocation>()];
    let call = 0;
    const map = new TestMap();
    render(
      <PlacePicker
        value={undefined}
        service={service({ reverse: () => answers[call++].promise })}
        onSave={() => undefined}
        map={map.setup()}
      />,
    );
    await flush();
    fireEvent.change(screen.getByRole('textbox'), { target: { value: 'caf' } });
    act(() => map.events!.onPick({ latitude: 31.230001, longitude: 121.47 }));
    expect(screen.getByTestId('place-address').textContent).toBe('31.23000, 121.47000');
    expect(screen.getByText(/Place on the map|地图上的位置/)).toBeTruthy();
    expect(screen.getByRole<HTMLInputElement>('textbox').value).toBe('');
    expect(map.pin).toMatchObject({ latitude: 31.230001, longitude: 121.47 });
    expect(screen.getByRole('progressbar')).toBeTruthy();
    // The pin dragged on: the first answer arrives late and is not taken.
    act(() => map.events!.onPick({ latitude: 31.5, longitude: 121.5 }));
    await act(async () => answers[0].resolve({ name: 'Old', address: 'Old', latitude: 31.23, longitude: 121.47 }));
    expect(screen.queryByText('Old')).toBeNull();
    await act(async () =>
      answers[1].resolve({ name: 'Jing An', address: 'Nanjing Rd', latitude: 31.5, longitude: 121.5 }),
    );
    expect(screen.getByText('Jing An')).toBeTruthy();
    expect(screen.queryByRole('progressbar')).toBeNull();
  });

  it('a failed reverse lookup keeps the coordinate text', async () => {
    const map = new TestMap();
    render(<PlacePicker value={undefined} service={service()} onSave={() => undefined} map={map.setup()} />);
    await flush();
    await act(async () => map.events!.onPick({ latitude: -33.8568, longitude: 151.2153 }));
    expect(screen.getByTestId('place-address').textContent).toBe('-33.85680, 151.21530');
    expect(screen.queryByRole('progressbar')).toBeNull();
  });

  it('the current location becomes the pending place and the map flies there', async () => {
    const map = new TestMap();
    const here = { name: 'Office', address: 'Main St 1', latitude: 48.1, longitude: 11.6 };
    render(
      <PlacePicker
        value={SHANGHAI}
        service={service({ current: async () => here })}
        onSave={() => undefined}
        map={map.setup()}
      />,
    );
    await flush();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /current location|使用当前位置/i })));
    expect(screen.getByText('Office')).toBeTruthy();
    expect(map.moves).toEqual(['fly 48.1,11.6 z16 600ms']);
  });

  it.each([
    ['a tile or style error', (map: TestMap) => act(() => map.events!.onFailure())],
    ['a style that has not loaded after 6 seconds', () => act(() => void vi.advanceTimersByTime(6000))],
  ])('%s shows the map message, and search goes on working', async (_name, fail) => {
    vi.useFakeTimers();
    const map = new TestMap();
    const search = vi.fn(async () => [SHANGHAI]);
    const onSave = vi.fn();
    render(<PlacePicker value={undefined} service={service({ search })} onSave={onSave} map={map.setup()} />);
    await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
    expect(screen.queryByRole('status')).toBeNull();
    fail(map);
    expect(screen.getByRole('status').textContent).toMatch(
      /地图暂时无法加载，搜索和保存不受影响。|The map cannot load/,
    );
    fireEvent.change(screen.getByRole('textbox'), { target: { value: 'bund' } });
    await act(async () => void (await vi.advanceTimersByTimeAsync(250)));
    expect(search).toHaveBeenCalledWith('bund');
    fireEvent.click(screen.getByRole('button', { name: /Bund/ }));
    expect(onSave).toHaveBeenCalledWith(SHANGHAI);
  });

  it('a style that loads in time shows no message', async () => {
    vi.useFakeTimers();
    const map = new TestMap();
    render(<PlacePicker value={undefined} service={service()} onSave={() => undefined} map={map.setup()} />);
    await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
    act(() => map.events!.onStyleLoaded());
    await act(async () => void (await vi.advanceTimersByTimeAsync(7000)));
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('the attribution shows while no result list is open', async () => {
    const map = new TestMap();
    render(
      <PlacePicker
        value={undefined}
        service={service({ search: async () => [SHANGHAI] })}
        onSave={() => undefined}
        map={map.setup()}
      />,
    );
    await flush();
    expect(screen.getByText('OpenFreeMap © OpenMapTiles © OpenStreetMap')).toBeTruthy();
    fireEvent.change(screen.getByRole('textbox'), { target: { value: 'bund' } });
    await screen.findByRole('button', { name: /Bund/ });
    expect(screen.queryByText('OpenFreeMap © OpenMapTiles © OpenStreetMap')).toBeNull();
  });

  it('closing the pop-over after dropping a pin saves the pin, even while its name is still looked up', async () => {
    const map = new TestMap();
    const onChange = vi.fn();
    const never = deferred<TaskLocation>();
    render(
      <PlaceField
        value={undefined}
        onChange={onChange}
        service={service({ reverse: () => never.promise })}
        map={map.setup()}
      />,
    );
    await act(async () => fireEvent.click(screen.getByTestId('place-field')));
    await flush();
    act(() => map.events!.onPick({ latitude: 52.52, longitude: 13.405 }));
    fireEvent.click(screen.getByTestId('place-field'));
    expect(onChange).toHaveBeenCalledWith({
      name: expect.stringMatching(/Place on the map|地图上的位置/),
      address: '52.52000, 13.40500',
      latitude: 52.52,
      longitude: 13.405,
    });
    expect(map.destroyed).toBe(true);
  });
});
