import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { installFakeShell, type FakeShell } from '../ipc/testing/fakeShell';
import { OnboardingPage } from './OnboardingPage';

let shell: FakeShell | undefined;
afterEach(() => {
  cleanup();
  shell?.uninstall();
});

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

describe('onboarding page', () => {
  it('reports ready, shows the accounts main sends, and asks main to connect or to close', async () => {
    shell = installFakeShell({ label: 'onboarding' });
    const sent: [unknown, unknown][] = [];
    shell.handle('plugin:event|emit_to', (args) => (sent.push([args.event, args.payload]), { resolve: null }));
    for (const op of ['show', 'set_focus', 'destroy']) shell.handle(`plugin:window|${op}`, () => ({ resolve: null }));
    render(<OnboardingPage />);
    await settle();
    expect(sent).toEqual([['onboarding:ready', null]]);

    act(() => shell!.emit('onboarding:accounts', { connected: ['calendar:google'] }));
    expect(screen.getAllByRole('button', { name: 'Connect' })).toHaveLength(9);
    expect(screen.getByText('Connected')).toBeTruthy();

    fireEvent.click(screen.getAllByRole('button', { name: 'Connect' })[0]); // Apple Calendar
    fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    await settle();
    expect(sent.slice(1)).toEqual([
      ['onboarding:connect', 'calendar:apple'],
      ['onboarding:closed', true],
    ]);
    expect(shell.calls.some((c) => c.cmd === 'plugin:window|destroy')).toBe(true);
  });

  it('says in the window when this build cannot connect a provider yet, and asks main only for those it can', async () => {
    shell = installFakeShell({ label: 'onboarding' });
    const sent: [unknown, unknown][] = [];
    shell.handle('plugin:event|emit_to', (args) => (sent.push([args.event, args.payload]), { resolve: null }));
    for (const op of ['show', 'set_focus', 'destroy']) shell.handle(`plugin:window|${op}`, () => ({ resolve: null }));
    render(<OnboardingPage />);
    await settle();
    act(() => shell!.emit('onboarding:accounts', { connected: [], available: ['calendar:google', 'calendar:caldav'] }));
    const buttons = screen.getAllByRole('button', { name: 'Connect' });
    fireEvent.click(buttons[9]); // Dida365 tasks
    expect(screen.getByTestId('onboarding-unavailable').textContent).toBe(
      'Connecting Dida365 Tasks is not available in this build yet.',
    );
    fireEvent.click(buttons[0]); // Google Calendar
    await settle();
    expect(screen.queryByTestId('onboarding-unavailable')).toBeNull();
    expect(sent.slice(1)).toEqual([['onboarding:connect', 'calendar:google']]);
  });
});
