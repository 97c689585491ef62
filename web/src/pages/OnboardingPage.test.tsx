import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { installFakeShell, type FakeShell } from '../ipc/testing/fakeShell';
import { OnboardingPage } from './OnboardingPage';

let shell: FakeShell | undefined;
afterEach(() => {
  cleanup();
  shell?.uninstall();
});

// The page reads the states and waits two frames before it reports ready.
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 50)));

function windowShell() {
  const fake = installFakeShell({ label: 'onboarding' });
  const sent: [unknown, unknown][] = [];
  fake.handle('plugin:event|emit_to', (args) => (sent.push([args.event, args.payload]), { resolve: null }));
  for (const op of ['show', 'set_focus', 'destroy']) fake.handle(`plugin:window|${op}`, () => ({ resolve: null }));
  fake.handle('permission_status', () => ({ resolve: { notifications: 'notDetermined', microphone: 'granted' } }));
  fake.handle('island_preferences', () => ({ resolve: { available: false } }));
  return { fake, sent };
}

function openAccountsStep() {
  fireEvent.click(screen.getByRole('button', { name: 'Calendar and To-Do Accounts' }));
}

describe('onboarding page', () => {
  it('reports ready, shows the guide from its welcome page with the accounts main sends, and reports connect and close', async () => {
    const { fake, sent } = windowShell();
    shell = fake;
    render(<OnboardingPage />);
    await screen.findByTestId('permission-guide');
    expect(sent).toEqual([['onboarding:ready', null]]);
    expect(screen.getByText('Welcome to Zarp Calendar', { selector: 'h1' })).toBeTruthy();

    act(() => shell!.emit('onboarding:accounts', { connected: ['calendar:google'] }));
    openAccountsStep();
    expect(screen.getAllByRole('button', { name: /^Connect / })).toHaveLength(9);
    expect(screen.getByRole('button', { name: 'Google Calendar, Connected' })).toBeTruthy();
    expect(screen.getByText('1 connected')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Connect iCloud Calendar' }));
    fireEvent.keyDown(screen.getByTestId('permission-guide'), { key: 'Escape' });
    await waitFor(() =>
      expect(sent.slice(1)).toEqual([
        ['onboarding:connect', 'calendar:apple'],
        ['onboarding:closed', false],
      ]),
    );
    expect(shell.calls.some((c) => c.cmd === 'plugin:window|destroy')).toBe(true);
  });

  it('says in the window when this build cannot connect a provider yet, and asks main only for those it can', async () => {
    const { fake, sent } = windowShell();
    shell = fake;
    render(<OnboardingPage />);
    await screen.findByTestId('permission-guide');
    act(() => shell!.emit('onboarding:accounts', { connected: [], available: ['calendar:google', 'calendar:caldav'] }));
    openAccountsStep();
    fireEvent.click(screen.getByRole('button', { name: 'Connect Dida365' }));
    expect(screen.getByTestId('onboarding-unavailable').textContent).toBe(
      'Connecting Dida365 Tasks is not available in this build yet.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Connect Google Calendar' }));
    await settle();
    expect(screen.queryByTestId('onboarding-unavailable')).toBeNull();
    expect(sent.slice(1)).toEqual([['onboarding:connect', 'calendar:google']]);
  });
});
