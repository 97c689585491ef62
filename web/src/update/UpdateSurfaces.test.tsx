import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AboutUpdates } from './AboutUpdates';
import { UPDATE_PREFERENCES_KEY, loadUpdatePreferences } from './preferences';
import type { UpdateState, UpdateStore } from './state';
import { UpdateSurfaces } from './UpdateSurfaces';

// A store whose state the test sets; the actions are recorded.
function fakeStore(initial: Partial<UpdateState>) {
  let state: UpdateState = { phase: 'idle', dismissed: false, ...initial };
  const listeners = new Set<(s: UpdateState) => void>();
  const store = {
    getState: () => state,
    subscribe: (l: (s: UpdateState) => void) => (listeners.add(l), () => listeners.delete(l)),
    check: vi.fn(async () => undefined),
    install: vi.fn(async () => undefined),
    dismiss: vi.fn(() => store.set({ dismissed: true })),
    set(patch: Partial<UpdateState>) {
      state = { ...state, ...patch };
      listeners.forEach((l) => l(state));
    },
  } satisfies UpdateStore & { set(p: Partial<UpdateState>): void };
  return store;
}

beforeEach(() => localStorage.clear());
afterEach(cleanup);

describe('update prompt', () => {
  it('"Download" with "Don’t remind me again" remembers the choice and downloads', () => {
    const store = fakeStore({ phase: 'available', version: '0.2.0' });
    render(<UpdateSurfaces store={store} available locale="en" />);
    expect(screen.getByRole('dialog', { name: 'Version 0.2.0 Is Available' })).toBeTruthy();
    expect(screen.getByText('You can download it later in Settings → About.')).toBeTruthy();
    fireEvent.click(screen.getByLabelText('Don’t remind me again'));
    fireEvent.click(screen.getByRole('button', { name: 'Download' }));
    expect(store.check).toHaveBeenCalledWith(true);
    expect(loadUpdatePreferences()).toMatchObject({ suppressUpdatePrompt: true, downloadAutomatically: true });
  });

  it('"Not Now" dismisses without remembering; Escape dismisses too', () => {
    const store = fakeStore({ phase: 'available', version: '0.2.0' });
    render(<UpdateSurfaces store={store} available locale="zh" />);
    fireEvent.click(screen.getByRole('button', { name: '稍后' }));
    expect(store.dismiss).toHaveBeenCalledTimes(1);
    expect(store.check).not.toHaveBeenCalled();
    expect(localStorage.getItem(UPDATE_PREFERENCES_KEY)).toBeNull();
    expect(screen.queryByRole('dialog')).toBeNull();

    act(() => store.set({ dismissed: false }));
    fireEvent.keyDown(screen.getByRole('dialog', { name: '发现新版本 0.2.0' }), { key: 'Escape' });
    expect(store.dismiss).toHaveBeenCalledTimes(2);
  });

  it('"Not Now" with the box ticked never prompts again and does not download by itself', () => {
    const store = fakeStore({ phase: 'available', version: '0.2.0' });
    render(<UpdateSurfaces store={store} available locale="en" />);
    fireEvent.click(screen.getByLabelText('Don’t remind me again'));
    fireEvent.click(screen.getByRole('button', { name: 'Not Now' }));
    expect(loadUpdatePreferences()).toMatchObject({ suppressUpdatePrompt: true, downloadAutomatically: false });
    act(() => store.set({ dismissed: false }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('progress panel and overlay', () => {
  it('shows the progress, then the restart button; "Later" hides it', () => {
    const store = fakeStore({ phase: 'downloading', version: '0.2.0' });
    render(<UpdateSurfaces store={store} available locale="en" />);
    expect(screen.getByText('Downloading update…')).toBeTruthy();
    act(() => store.set({ progress: 42 }));
    expect(screen.getByText('Downloading update… 42%')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Restart to Update' })).toBeNull();

    act(() => store.set({ phase: 'ready', progress: 100, error: 'busy' }));
    expect(screen.getByText('Version 0.2.0 is ready to install.')).toBeTruthy();
    expect(
      screen.getByText('An AI operation or calendar sync is still running. Try again when it finishes.'),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Restart to Update' }));
    expect(store.install).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    expect(screen.queryByTestId('update-panel')).toBeNull();
  });

  it('covers the window while installing', () => {
    render(<UpdateSurfaces store={fakeStore({ phase: 'installing' })} available locale="zh" />);
    expect(screen.getByRole('alert').textContent).toBe('正在保存内容并安装更新…');
  });

  it('shows nothing where updates are unavailable', () => {
    const { container } = render(
      <UpdateSurfaces store={fakeStore({ phase: 'available', version: '0.2.0' })} available={false} locale="en" />,
    );
    expect(container.innerHTML).toBe('');
  });
});

describe('About section', () => {
  it('checks, downloads and restarts through one button', () => {
    const store = fakeStore({});
    render(<AboutUpdates store={store} available locale="en" />);
    expect(screen.getByRole('heading', { name: 'App updates' })).toBeTruthy();
    expect(screen.getByTestId('update-status').textContent).toBe(
      'Checks at startup and every 4 hours, then asks whether to download a new version.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Check for Updates' }));
    expect(store.check).toHaveBeenLastCalledWith(true);

    act(() => store.set({ phase: 'checking' }));
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Check for Updates' }).disabled).toBe(true);

    act(() => store.set({ phase: 'ready', version: '0.2.0', notes: 'Faster sync', error: 'restart' }));
    expect(screen.getByText('Could not finish the update. Please try again.')).toBeTruthy();
    expect(screen.getByText('Release Notes')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Restart to Update' }));
    expect(store.install).toHaveBeenCalledTimes(1);
  });

  it('the switch turns automatic checks off, and the status line says so', () => {
    render(<AboutUpdates store={fakeStore({})} available locale="zh" />);
    fireEvent.click(screen.getByRole('switch', { name: /自动检查更新/ }));
    expect(loadUpdatePreferences().automatic).toBe(false);
    expect(screen.getByTestId('update-status').textContent).toBe('点击检查更新以获取新版本。');
  });

  it('the error line stands apart only outside the "error" phase', () => {
    render(<AboutUpdates store={fakeStore({ phase: 'error', error: 'check' })} available locale="en" />);
    expect(screen.getAllByText('Could not check for updates. Please try again later.')).toHaveLength(1);
  });

  it('shows nothing where updates are unavailable', () => {
    const { container } = render(<AboutUpdates store={fakeStore({})} available={false} locale="en" />);
    expect(container.innerHTML).toBe('');
  });
});
