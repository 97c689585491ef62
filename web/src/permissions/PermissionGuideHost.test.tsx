import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  PERMISSION_GUIDE_FINISHED_EVENT,
  PERMISSION_GUIDE_KEY,
  readPermissionGuide,
  setOnboardingAccounts,
} from '../shell/onboardingGuide';
import type { PermissionClient, PermissionStates } from './permissionClient';
import { FIRST_RUN_DELAY_MS, openPermissionGuide, PermissionGuideHost } from './PermissionGuideHost';

const allGranted: PermissionStates = {
  notifications: 'granted',
  reminders: 'notDetermined',
  microphone: 'granted',
  'system-audio': 'unsupported',
  location: 'granted',
  accessibility: 'granted',
  'screen-recording': 'granted',
};

function client(states: PermissionStates): PermissionClient {
  return {
    available: true,
    status: () => Promise.resolve(states),
    request: () => Promise.resolve('guiding'),
    subscribe: () => () => undefined,
  };
}

const noIsland = { islandPreferences: () => Promise.resolve({ available: false }) };
const flush = () => act(async () => undefined);

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  setOnboardingAccounts({
    state: () => ({ connected: ['calendar:google'] }),
    subscribe: () => () => undefined,
    connect: () => Promise.resolve(),
  });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the main window opens the guide', () => {
  it('a first run with every step settled records "completed" and shows nothing; a later run shows the overview', async () => {
    const finished = vi.fn();
    window.addEventListener(PERMISSION_GUIDE_FINISHED_EVENT, finished);
    render(<PermissionGuideHost client={client(allGranted)} deps={noIsland} />);
    await act(async () => vi.advanceTimersByTime(FIRST_RUN_DELAY_MS));
    await flush();
    expect(readPermissionGuide()?.status).toBe('completed');
    expect(finished).toHaveBeenCalledTimes(1);
    expect(screen.queryByTestId('permission-guide')).toBeNull();

    act(() => openPermissionGuide());
    await flush();
    await flush();
    expect(screen.getByTestId('permission-guide').dataset.page).toBe('-1');
    expect(screen.getByText('A Few Permissions for Zarp')).toBeTruthy();
    window.removeEventListener(PERMISSION_GUIDE_FINISHED_EVENT, finished);
  });

  it('without the onboarding window a first run falls back to the dialog at the welcome page; dismissing it skips', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    render(<PermissionGuideHost client={client({ ...allGranted, microphone: 'notDetermined' })} deps={noIsland} />);
    await act(async () => vi.advanceTimersByTime(FIRST_RUN_DELAY_MS));
    await flush();
    await flush();
    expect(errors.mock.calls[0][0]).toBe('permission guide window');
    expect(screen.getByTestId('permission-guide').dataset.page).toBe('-2');
    act(() => screen.getByRole('dialog').parentElement!.click());
    expect(JSON.parse(localStorage.getItem(PERMISSION_GUIDE_KEY)!)).toMatchObject({ status: 'skipped', version: 2 });
    expect(screen.queryByTestId('permission-guide')).toBeNull();
  });

  it('nothing outside the desktop shell', async () => {
    const { container } = render(
      <PermissionGuideHost client={{ ...client(allGranted), available: false }} deps={noIsland} />,
    );
    await act(async () => vi.advanceTimersByTime(FIRST_RUN_DELAY_MS * 2));
    expect(container.innerHTML).toBe('');
    expect(readPermissionGuide()).toBeNull();
  });
});
