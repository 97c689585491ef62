import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { createWorkspace } from '../workspace/workspace';
import { WorkspaceProvider } from '../workspace/WorkspaceProvider';
import { calendarControllerOf } from './controller';
import { weekDays } from './dates';
import { TimeGrid } from './TimeGrid';

afterEach(cleanup);

function renderWeek(comparison: unknown[]) {
  const workspace = createWorkspace();
  workspace.store.setState({ calendarTimeZones: comparison });
  calendarControllerOf(workspace.store).navigation.setAnchor('2026-03-04');
  const dates = weekDays('2026-03-04');
  render(
    <WorkspaceProvider workspace={workspace}>
      <TimeGrid
        dates={dates}
        days={new Map()}
        hourPx={112}
        zone="America/New_York"
        selectedId={null}
        selection={new Set()}
        onSelect={() => {}}
        onOpen={() => {}}
        onCreate={() => {}}
        onMove={() => {}}
      />
    </WorkspaceProvider>,
  );
  return workspace;
}

const rulerZones = () =>
  [...screen.getByTestId('zone-ruler').querySelectorAll<HTMLElement>('[data-zone]')].map((e) => e.dataset.zone);

describe('the zone ruler of the time grid', () => {
  it('adds a zone from the picker and removes it with its close button', () => {
    const workspace = renderWeek([]);
    expect(rulerZones()).toEqual(['America/New_York']);
    fireEvent.click(screen.getByRole('button', { name: 'Add or Remove Comparison Time Zones' }));
    const picker = screen.getByTestId('zone-picker');
    expect(within(picker).getByText('Local: New York · times based on 2026-03-04')).toBeTruthy();
    fireEvent.click(within(screen.getByTestId('zone-group-popular')).getByText('Kolkata'));
    expect(workspace.store.getState().calendarTimeZones).toEqual(['Asia/Kolkata']);
    expect(rulerZones()).toEqual(['Asia/Kolkata', 'America/New_York']);
    // 09:00 in New York is 19:30 in Kolkata that day.
    const kolkata = screen.getByTestId('zone-ruler').querySelector('[data-zone="Asia/Kolkata"]')!;
    expect(kolkata.querySelectorAll('.zone-hour-label')[9].textContent).toBe('19:30');
    expect(within(screen.getByTestId('zone-group-added')).getByText('Kolkata')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Close GMT+5:30' }));
    expect(workspace.store.getState().calendarTimeZones).toEqual([]);
    expect(rulerZones()).toEqual(['America/New_York']);
    // Its button closes the picker again; a press elsewhere closes it too.
    const button = screen.getByTestId('zone-picker-button');
    fireEvent.pointerDown(button);
    fireEvent.click(button);
    expect(screen.queryByTestId('zone-picker')).toBeNull();
    fireEvent.click(button);
    fireEvent.pointerDown(document.body);
    expect(screen.queryByTestId('zone-picker')).toBeNull();
  });

  it('searches and tells when nothing matches', () => {
    renderWeek(['Asia/Calcutta', 'nowhere']);
    expect(rulerZones()).toEqual(['Asia/Kolkata', 'America/New_York']);
    fireEvent.click(screen.getByTestId('zone-picker-button'));
    const search = screen.getByRole('searchbox', { name: 'Search time zones' });
    expect(search.getAttribute('placeholder')).toBe('Search city, time zone, or GMT…');
    fireEvent.change(search, { target: { value: 'no such place' } });
    expect(screen.getByText('No matching time zones')).toBeTruthy();
    expect(screen.getByText('Try a city name or GMT offset.')).toBeTruthy();
  });
});
