import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { tasksText } from '../texts';
import { PlaceField } from './PlaceField';
import type { PlaceService, TaskLocation } from './placeService';

const CAFE: TaskLocation = { name: 'Cafe', address: 'Road 1', latitude: 48.1, longitude: 11.5 };
const HOME: TaskLocation = { name: 'Home', address: 'Street 2', latitude: 52.5, longitude: 13.4 };

/** A place service whose answers the test releases one by one. */
function heldService(authorized = true) {
  const searches: { query: string; resolve: (found: TaskLocation[]) => void; reject: (e: Error) => void }[] = [];
  const service: PlaceService = {
    available: () => Promise.resolve(true),
    authorized: vi.fn(() => Promise.resolve(authorized)),
    current: vi.fn(() => Promise.resolve(HOME)),
    search: vi.fn(
      (query: string) =>
        new Promise<TaskLocation[]>((resolve, reject) => {
          searches.push({ query, resolve, reject });
        }),
    ),
    reverse: () => Promise.reject(new Error('Reverse geocoding is unavailable')),
    open: () => Promise.resolve(),
  };
  return { service, searches };
}

const settle = () => act(async () => {});
const advance = (ms: number) =>
  act(async () => {
    vi.advanceTimersByTime(ms);
  });

async function openPicker(service: PlaceService, value?: TaskLocation) {
  const onChange = vi.fn();
  render(<PlaceField value={value} onChange={onChange} service={service} />);
  fireEvent.click(screen.getByTestId('place-field'));
  await settle();
  return onChange;
}

function type(text: string) {
  fireEvent.change(screen.getByLabelText(tasksText('place_search')), { target: { value: text } });
}

describe('place picker', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it('searches 250 ms after the last keystroke, with the trimmed text, and never for a text deleted in time', async () => {
    const { service, searches } = heldService();
    await openPicker(service);
    type('ca');
    await advance(200);
    type('');
    await advance(1000);
    expect(service.search).not.toHaveBeenCalled();
    type('  cafe ');
    await advance(249);
    expect(service.search).not.toHaveBeenCalled();
    await advance(1);
    expect(searches.map((each) => each.query)).toEqual(['cafe']);
  });

  it('keeps only the answer to the latest search', async () => {
    const { service, searches } = heldService();
    const onChange = await openPicker(service);
    type('caf');
    await advance(250);
    type('cafe');
    await advance(250);
    searches[1].resolve([CAFE]);
    await settle();
    searches[0].resolve([HOME]);
    await settle();
    expect(screen.queryByText('Home')).toBeNull();
    fireEvent.click(screen.getByText('Cafe'));
    expect(onChange).toHaveBeenCalledWith(CAFE);
  });

  it('shows the search message for a refused query and offers the text address', async () => {
    const { service, searches } = heldService();
    const onChange = await openPicker(service);
    type('a');
    await advance(250);
    expect(searches.map((each) => each.query)).toEqual(['a']);
    searches[0].reject(new Error('Location query must contain 2–256 characters'));
    await settle();
    expect(screen.getByText(tasksText('place_search_failed'))).toBeTruthy();
    expect(screen.queryByText('Location query must contain 2–256 characters')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: tasksText('place_save_text') }));
    expect(onChange).toHaveBeenCalledWith({ name: 'a', address: 'a' });
  });

  it('shows where the user is when allowed, and saves the current place when the picker closes', async () => {
    const { service } = heldService();
    const onChange = await openPicker(service);
    expect(service.current).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId('place-here').textContent).toContain('Home');

    fireEvent.click(screen.getByRole('button', { name: tasksText('place_current') }));
    await settle();
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId('place-field'));
    expect(onChange).toHaveBeenCalledWith(HOME);
  });

  it('asks for the current place only without a starting coordinate and with access granted', async () => {
    const denied = heldService(false);
    await openPicker(denied.service);
    expect(denied.service.authorized).toHaveBeenCalled();
    expect(denied.service.current).not.toHaveBeenCalled();
    cleanup();

    const placed = heldService();
    await openPicker(placed.service, CAFE);
    expect(placed.service.authorized).not.toHaveBeenCalled();
    expect(screen.queryByTestId('place-here')).toBeNull();
  });
});
