import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeShell, type FakeShell } from '../ipc/testing/fakeShell';
import { createWorkspace } from '../workspace/workspace';
import { WorkspaceProvider } from '../workspace/WorkspaceProvider';
import { ConnectionsDialog } from './ConnectionsDialog';
import { createCalendarController } from './controller';
import { calendarText } from './texts';
import { emptyConnection } from './types';

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
  for (const provider of ['google', 'apple', 'outlook', 'caldav', 'dida'])
    shell.handle(`${provider}_status`, () => ({ resolve: { connected: false, available: true, authorized: false } }));
});
afterEach(() => {
  cleanup();
  shell.uninstall();
});

function open(page: 'google' | 'apple' | 'dida' | 'pick', onClose: () => void = () => undefined) {
  const workspace = createWorkspace();
  workspace.store.setState({ ready: true });
  const controller = createCalendarController(workspace.store);
  render(
    <WorkspaceProvider workspace={workspace}>
      {/* The calendar the dialog opens in, which takes the focus of a click on nothing focusable inside it. */}
      <div data-testid="calendar" tabIndex={-1}>
        <ConnectionsDialog
          workspace={workspace}
          controller={controller}
          page={page}
          onPage={() => undefined}
          onClose={onClose}
        />
      </div>
    </WorkspaceProvider>,
  );
  return workspace;
}

describe('the accounts dialog', () => {
  it('takes the focus when it opens, can hold it itself, and closes on Escape but not while composing', () => {
    let closed = 0;
    open('pick', () => (closed += 1));
    const dialog = screen.getByTestId('calendar-accounts-dialog');
    expect(document.activeElement).toBe(dialog);
    // Focusable itself, the dialog is what a click on its text focuses, not the calendar around it.
    expect(dialog.tabIndex).toBe(-1);
    fireEvent.keyDown(dialog, { key: 'Escape', isComposing: true });
    expect(closed).toBe(0);
    fireEvent.keyDown(dialog.querySelector('button')!, { key: 'Escape' });
    expect(closed).toBe(1);
  });

  it('shows each sign-in stage the core reports while the browser sign-in runs', async () => {
    let finish!: (answer: { resolve: unknown }) => void;
    let channel = -1;
    shell.handle('google_connect', (args) => {
      channel = Number(String(args.onProgress).split(':')[1]);
      return new Promise((resolve) => (finish = resolve));
    });
    const workspace = open('google');
    fireEvent.click(await screen.findByTestId('calendar-connect-submit'));
    await waitFor(() => expect(channel).toBeGreaterThan(0));
    const stages = ['browser_opened', 'authorization_returned', 'credentials_verified', 'calendars_loaded'] as const;
    for (const [index, stage] of stages.entries()) {
      act(() => shell.sendToChannel(channel, index, stage));
      expect(screen.getByTestId('calendar-connect-stage').textContent).toBe(calendarText(`stage_${stage}`));
    }
    await act(async () => finish({ resolve: { account: 'me@example.com', calendars: [], canWrite: true } }));
    await waitFor(() => expect(screen.queryByTestId('calendar-connect-stage')).toBeNull());
    expect(workspace.store.getState().connections.google).toMatchObject({ enabled: true, account: 'me@example.com' });
  });

  it('opens the Apple account page of the guide through the core', async () => {
    shell.handle('open_external', () => ({ resolve: null }));
    open('apple');
    fireEvent.click(await screen.findByTestId('calendar-apple-account-link'));
    await waitFor(() => expect(shell.calls.some((c) => c.cmd === 'open_external')).toBe(true));
    expect(shell.calls.find((c) => c.cmd === 'open_external')?.args).toEqual({ url: 'https://account.apple.com/' });
  });

  it('opens the Dida365 guide through the shell opener, not the link check of calendar data', async () => {
    shell.handle('plugin:opener|open_url', () => ({ resolve: null }));
    open('dida');
    fireEvent.click(await screen.findByTestId('calendar-dida-guide-link'));
    await waitFor(() => expect(shell.calls.some((c) => c.cmd === 'plugin:opener|open_url')).toBe(true));
    expect(shell.calls.find((c) => c.cmd === 'plugin:opener|open_url')?.args).toEqual({
      url: 'https://help.dida365.com/',
    });
    expect(shell.calls.some((c) => c.cmd === 'open_external')).toBe(false);
  });

  it('shows why a re-import was refused and keeps the iCloud blocks', async () => {
    shell.handle('apple_status', () => ({ resolve: { available: true, authorized: true, account: 'me@icloud.com' } }));
    shell.handle('apple_calendars', () => ({ resolve: [] }));
    const workspace = createWorkspace();
    const block = {
      id: 'b',
      title: 'b',
      date: '2026-05-05',
      startMin: 0,
      endMin: 30,
      category: 'meeting',
      status: 'confirmed',
      calendarProvider: 'apple',
      calendarId: 'cal',
      remoteSync: 'pending',
    };
    workspace.store.setState({
      ready: true,
      blocks: [block],
      connections: { apple: { ...emptyConnection(), enabled: true, account: 'me@icloud.com' } },
    });
    const controller = createCalendarController(workspace.store);
    render(
      <WorkspaceProvider workspace={workspace}>
        <ConnectionsDialog
          workspace={workspace}
          controller={controller}
          page="apple"
          onPage={() => undefined}
          onClose={() => undefined}
        />
      </WorkspaceProvider>,
    );
    fireEvent.click(await screen.findByTestId('calendar-reimport'));
    expect(screen.getByTestId('calendar-reimport-confirm').textContent).toContain(calendarText('reimport_body'));
    fireEvent.click(screen.getByTestId('calendar-reimport-confirm-button'));
    expect((await screen.findByTestId('calendar-account-error')).textContent).toBe(calendarText('reimport_pending'));
    expect(workspace.store.getState().blocks).toEqual([block]);
    expect(shell.calls.some((c) => c.cmd === 'apple_reset_local')).toBe(false);
  });

  it('shows a placeholder while a page reads its provider, and reads no Dida365 state before it is connected', async () => {
    let answer!: (a: { resolve: unknown }) => void;
    shell.handle('outlook_status', () => ({ resolve: { connected: false } }));
    shell.handle('google_status', () => new Promise((resolve) => (answer = resolve)));
    open('google');
    expect((await screen.findByTestId('calendar-account-checking')).textContent).toBe(calendarText('checking_account'));
    // The form stays in place while the state is read: a click on it is never lost.
    expect(screen.getByTestId('calendar-connect-submit')).toBeTruthy();
    await act(async () => answer({ resolve: { connected: false } }));
    await waitFor(() => expect(screen.queryByTestId('calendar-account-checking')).toBeNull());
    cleanup();
    open('dida');
    expect(await screen.findByTestId('calendar-connect-submit')).toBeTruthy();
    expect(shell.calls.filter((c) => c.cmd.startsWith('dida_'))).toEqual([]);
  });
});
