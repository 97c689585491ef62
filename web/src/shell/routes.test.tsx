import { cleanup, render, screen } from '@testing-library/react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { createBrowserRouter, createMemoryRouter, RouterProvider } from 'react-router-dom';
import { act, fireEvent } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeShell } from '../ipc/testing/fakeShell';
import { PERMISSION_GUIDE_KEY } from './onboardingGuide';
import { ENTRY_DOCUMENT_PATH, openEntryOnRoot, providerFuture, routerFuture, routes } from './routes';

function renderAt(path: string) {
  const router = createMemoryRouter(routes, { initialEntries: [path], future: routerFuture });
  render(<RouterProvider router={router} future={providerFuture} />);
  return router;
}

beforeEach(() => {
  // The first-run guide has been seen: these tests are about the main window.
  localStorage.setItem(PERMISSION_GUIDE_KEY, JSON.stringify({ status: 'completed', version: 2, at: '' }));
});

afterEach(() => {
  cleanup();
  delete window.__ZARP_INTERNALS__;
});

describe('route table', () => {
  it.each([
    ['/', 'page-calendar', true],
    ['/projects', 'page-projects', true],
    ['/mcp', 'page-mcp', true],
    ['/onboarding', 'page-onboarding', false],
    ['/tray', 'page-tray', false],
  ])('%s renders %s (inside the workspace layout: %s)', async (path, testId, inWorkspace) => {
    renderAt(path);
    // Pages other than the calendar are chunks of their own: a loaded machine takes a while to bring them.
    expect(await screen.findByTestId(testId, undefined, { timeout: 5000 })).toBeTruthy();
    const pages = ['page-calendar', 'page-projects', 'page-mcp', 'page-onboarding', 'page-tray'];
    for (const other of pages.filter((p) => p !== testId)) {
      expect(screen.queryByTestId(other)).toBeNull();
    }
    expect(document.getElementById('app-root') !== null).toBe(inWorkspace);
  });

  it('sends an unknown path to the calendar', async () => {
    const router = renderAt('/no-such-page');
    expect(await screen.findByTestId('page-calendar')).toBeTruthy();
    expect(router.state.location.pathname).toBe('/');
  });
});

describe('the entry document', () => {
  afterEach(() => window.history.replaceState(null, '', '/'));

  // The first commit, as the shell's window gets it: no act(), which would
  // also run the navigation the catch-all route starts.
  function firstCommit(): HTMLElement {
    const container = document.createElement('div');
    document.body.append(container);
    const root = createRoot(container);
    const router = createBrowserRouter(routes, { future: routerFuture });
    flushSync(() => root.render(<RouterProvider router={router} future={providerFuture} />));
    const shown = container.cloneNode(true) as HTMLElement;
    root.unmount();
    container.remove();
    router.dispose();
    return shown;
  }

  it.each([
    [`${ENTRY_DOCUMENT_PATH}?day=2026-12-18#now`, '/?day=2026-12-18#now'],
    [ENTRY_DOCUMENT_PATH, '/'],
    ['/projects?tab=2', '/projects?tab=2'],
    ['/onboarding', '/onboarding'],
  ])('%s opens as %s', (opened, expected) => {
    window.history.replaceState({ kept: true }, '', opened);
    openEntryOnRoot();
    const { pathname, search, hash } = window.location;
    expect(`${pathname}${search}${hash}`).toBe(expected);
    expect(window.history.state).toEqual({ kept: true });
  });

  it('shows the calendar in the first commit of a window opened on it', () => {
    window.history.replaceState(null, '', ENTRY_DOCUMENT_PATH);
    openEntryOnRoot();
    expect(firstCommit().querySelector('[data-testid="page-calendar"]')).not.toBeNull();
  });
});

describe('main page', () => {
  it('shows the product name and the version the shell reports', async () => {
    const shell = installFakeShell();
    shell.handle('plugin:app|version', () => ({ resolve: '2.7.1' }));
    renderAt('/');

    expect(screen.getByRole('heading', { name: 'Zarp Calendar' })).toBeTruthy();
    expect(screen.getByTestId('app-version').textContent).toBe('—');
    await screen.findByText('2.7.1');
    expect(screen.getByTestId('app-version').textContent).toBe('2.7.1');
    expect(shell.calls.map((c) => c.cmd)).toContain('plugin:app|version');
  });

  it('keeps "—" when the version call fails', async () => {
    const shell = installFakeShell();
    let answered = false;
    shell.handle('plugin:app|version', () => {
      answered = true;
      return { reject: 'Command plugin:app|version not allowed by ACL' };
    });
    renderAt('/');

    await screen.findByTestId('page-calendar');
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(answered).toBe(true);
    expect(screen.getByTestId('app-version').textContent).toBe('—');
  });

  it('keeps "—" as a plain web page', async () => {
    renderAt('/');
    await screen.findByTestId('page-calendar');
    expect(screen.getByTestId('app-version').textContent).toBe('—');
  });
});

describe('settings dialog', () => {
  it('opens from the header and from the menu, shows About with the version, closes with Escape', async () => {
    const shell = installFakeShell();
    shell.handle('plugin:app|version', () => ({ resolve: '2.7.1' }));
    renderAt('/');
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    // The dialog is a chunk of its own, loaded after the first paint.
    const dialog = await screen.findByRole('dialog', { name: 'Settings' });
    expect(screen.getByRole('button', { name: 'About' }).getAttribute('aria-current')).toBe('page');
    await screen.findByText('2.7.1', { selector: '[data-testid="about-version"]' });
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();

    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    act(() => shell.emit('menu-command', 'settings'));
    expect(await screen.findByRole('dialog', { name: 'Settings' })).toBeTruthy();
  });

  it('menu commands move between the workspace pages', async () => {
    const shell = installFakeShell();
    const router = renderAt('/');
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    act(() => shell.emit('menu-command', 'go-projects'));
    expect(await screen.findByTestId('page-projects')).toBeTruthy();
    act(() => shell.emit('menu-command', 'back'));
    expect(await screen.findByTestId('page-calendar')).toBeTruthy();
    act(() => shell.emit('menu-command', 'forward'));
    expect(await screen.findByTestId('page-projects')).toBeTruthy();
    expect(router.state.location.pathname).toBe('/projects');
  });
});
