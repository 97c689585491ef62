import { act, cleanup, render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeShell, type FakeShell } from '../ipc/testing/fakeShell';
import { PERMISSION_GUIDE_KEY } from './onboardingGuide';
import { providerFuture, routerFuture, routes } from './routes';
import { PAGE_ZOOM_KEY } from './zoom';

let shell: FakeShell | undefined;
const root = document.documentElement;

function desktop(options: { guideDone?: boolean } = {}) {
  shell = installFakeShell();
  if (options.guideDone ?? true)
    localStorage.setItem(PERMISSION_GUIDE_KEY, JSON.stringify({ status: 'skipped', version: 2, at: '' }));
  shell.handle('plugin:webview|set_webview_zoom', () => ({ resolve: null }));
  shell.handle('reduce_transparency', () => ({ resolve: true }));
  shell.handle('plugin:app|version', () => ({ resolve: '0.1.0' }));
  return shell;
}

async function renderAt(path: string, testId: string) {
  const router = createMemoryRouter(routes, { initialEntries: [path], future: routerFuture });
  render(<RouterProvider router={router} future={providerFuture} />);
  await screen.findByTestId(testId);
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

const zoomCalls = () =>
  shell!.calls.filter((c) => c.cmd === 'plugin:webview|set_webview_zoom').map((c) => c.args.value);

function pressZoomIn() {
  const event = new KeyboardEvent('keydown', { key: '=', ctrlKey: true, bubbles: true, cancelable: true });
  document.body.dispatchEvent(event);
  return event;
}

beforeEach(() => {
  localStorage.clear();
  for (const name of ['data-desktop', 'data-reduce-transparency', 'lang', 'style']) root.removeAttribute(name);
});

afterEach(() => {
  cleanup();
  shell?.uninstall();
  shell = undefined;
});

describe('root of every page', () => {
  it('in main: restores the zoom, takes the zoom keys and menu commands, marks the document', async () => {
    desktop();
    localStorage.setItem(PAGE_ZOOM_KEY, '1.5');
    await renderAt('/', 'page-calendar');
    expect(zoomCalls()).toEqual([1.5]);
    expect(root.style.getPropertyValue('--page-zoom')).toBe('1.5');
    expect(root.dataset.desktop).toBe('true');
    expect(root.dataset.reduceTransparency).toBe('true');
    expect(root.lang).toBe('en');
    expect(root.dir).toBe('ltr');

    expect(pressZoomIn().defaultPrevented).toBe(true);
    act(() => shell!.emit('menu-command', 'zoom-out'));
    act(() => shell!.emit('menu-command', 'zoom-reset'));
    act(() => shell!.emit('reduce-transparency-changed', false));
    expect(zoomCalls()).toEqual([1.5, 1.75, 1.5, 1]);
    expect(localStorage.getItem(PAGE_ZOOM_KEY)).toBe('1');
    expect(root.dataset.reduceTransparency).toBe('false');
  });

  it.each([
    ['/tray', 'page-tray'],
    ['/onboarding', 'page-onboarding'],
  ])('on %s neither restores the zoom nor takes the keys', async (path, testId) => {
    desktop();
    for (const op of ['show', 'set_focus']) shell!.handle(`plugin:window|${op}`, () => ({ resolve: null }));
    shell!.handle('plugin:event|emit_to', () => ({ resolve: null }));
    localStorage.setItem(PAGE_ZOOM_KEY, '1.5');
    await renderAt(path, testId);
    expect(pressZoomIn().defaultPrevented).toBe(false);
    expect(zoomCalls()).toEqual([]);
    expect(root.dataset.desktop).toBe('true');
  });

  it('as a plain web page: no zoom, no desktop mark', async () => {
    localStorage.setItem(PAGE_ZOOM_KEY, '1.5');
    await renderAt('/', 'page-calendar');
    expect(pressZoomIn().defaultPrevented).toBe(false);
    expect(root.dataset.desktop).toBeUndefined();
    expect(root.style.getPropertyValue('--page-zoom')).toBe('');
  });
});

describe('first-run guide', () => {
  function windows(s: FakeShell) {
    s.handle('plugin:window|get_all_windows', () => ({ resolve: ['main'] }));
    s.handle('plugin:window|outer_position', () => ({ resolve: { x: 0, y: 0 } }));
    s.handle('plugin:window|outer_size', () => ({ resolve: { width: 1440, height: 900 } }));
    s.handle('plugin:window|scale_factor', () => ({ resolve: 1 }));
    s.handle('plugin:webview|create_webview_window', () => ({ resolve: null }));
  }
  const creates = () => shell!.calls.filter((c) => c.cmd === 'plugin:webview|create_webview_window');

  it('main opens the onboarding window until the guide has ended once', async () => {
    const s = desktop({ guideDone: false });
    windows(s);
    s.handle('permission_status', () => ({ resolve: { notifications: 'notDetermined' } }));
    s.handle('island_preferences', () => ({ resolve: { available: false } }));
    await renderAt('/', 'page-calendar');
    // The guide waits a moment after the workspace is ready, then reads the states.
    await act(() => new Promise((resolve) => setTimeout(resolve, 700)));
    expect(creates()).toHaveLength(1);
    expect(creates()[0].args.options).toMatchObject({ label: 'onboarding', x: 420, y: 130 });
  });

  it('stays closed once the guide was completed or skipped', async () => {
    windows(desktop({ guideDone: true }));
    await renderAt('/', 'page-calendar');
    expect(creates()).toHaveLength(0);
  });
});
