import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeShell } from '../ipc/testing/fakeShell';
import { FILE_GRAPH_PLUGIN_ID } from '../plugins/builtin/simple';
import { defaultPluginState, installPlugin, setPluginEnabled } from '../plugins/host';
import { localPluginService } from '../plugins/localService';
import { answerScope, countdown, devPlugin } from '../plugins/market/testing/localFixtures';
import type { PluginState } from '../plugins/types';
import { createWorkspace, WorkspaceProvider } from '../workspace';
import { PERMISSION_GUIDE_KEY } from './onboardingGuide';
import { pluginNavEntries } from './pluginNav';
import { providerFuture, routerFuture, routes } from './routes';

const labelOf = (entry: ReturnType<typeof pluginNavEntries>[number]) =>
  entry.kind === 'page' ? entry.to : `local:${entry.id}${entry.active ? '*' : ''}`;

describe('pluginNavEntries', () => {
  const withUsage = (): PluginState =>
    installPlugin(defaultPluginState(), 'zarp.usage', ['storage', 'usage.track'], 'desktop', 1);
  it.each<{ name: string; plugins: PluginState | undefined; has?: string[]; nav?: string[]; want: string[] }>([
    {
      name: 'a new workspace: its three pages in the registry order',
      plugins: defaultPluginState(),
      want: ['/plugin/pomodoro', '/plugin/timeline', '/plugin/graph'],
    },
    {
      name: 'an installed usage plugin takes its place after the timeline',
      plugins: withUsage(),
      want: ['/plugin/pomodoro', '/plugin/timeline', '/plugin/usage', '/plugin/graph'],
    },
    {
      name: 'a disabled plugin has no entry',
      plugins: setPluginEnabled(defaultPluginState(), FILE_GRAPH_PLUGIN_ID, false, 1),
      want: ['/plugin/pomodoro', '/plugin/timeline'],
    },
    {
      name: 'a page the window does not have is not offered',
      plugins: defaultPluginState(),
      has: ['pomodoro', 'graph'],
      want: ['/plugin/pomodoro', '/plugin/graph'],
    },
    {
      name: 'installed plugins the core runs follow the pages, the selected one marked',
      plugins: defaultPluginState(),
      has: [],
      nav: ['dev.a', 'zarp.countdown*'],
      want: ['local:dev.a', 'local:zarp.countdown*'],
    },
    { name: 'no workspace yet: only the installed plugins', plugins: undefined, nav: ['dev.a'], want: ['local:dev.a'] },
  ])('$name', ({ plugins, has, nav = [], want }) => {
    const navigation = nav.map((n) => ({ id: n.replace('*', ''), label: n, active: n.endsWith('*') }));
    const hasPage = (component: string) => (has ? has.includes(component) : true);
    expect(pluginNavEntries(plugins, navigation, hasPage).map(labelOf)).toEqual(want);
  });
});

describe('the navigation in the main window', () => {
  beforeEach(() => {
    localStorage.setItem(PERMISSION_GUIDE_KEY, JSON.stringify({ status: 'completed', version: 2, at: '' }));
  });
  afterEach(() => {
    cleanup();
    delete window.__ZARP_INTERNALS__;
    localPluginService().stop();
  });

  it('names the plugin pages, and an installed plugin selects its card in the market', async () => {
    const shell = installFakeShell();
    const page = { id: 'main', surface: 'page', component: 'board', commands: [] };
    answerScope(shell, () => [
      countdown(),
      devPlugin('dev.board', { manifest: { ...devPlugin('dev.board').manifest, contributions: [page] } }),
    ]);
    const local = localPluginService();
    local.start();
    await local.scope('local', 0);
    const router = createMemoryRouter(routes, { initialEntries: ['/'], future: routerFuture });
    render(
      <WorkspaceProvider workspace={createWorkspace()}>
        <RouterProvider router={router} future={providerFuture} />
      </WorkspaceProvider>,
    );
    await screen.findByTestId('page-calendar');

    const nav = document.querySelector('.workspace-nav')!;
    const board = await screen.findByRole('button', { name: 'dev.board' });
    const texts = [...nav.children].map((c) => c.textContent);
    expect(texts.slice(texts.indexOf('Pomodoro'))).toEqual([
      'Pomodoro',
      'Timeline',
      'File relations',
      'Countdown',
      'dev.board',
      'Nano-cycle',
    ]);

    await act(async () => {
      fireEvent.click(board);
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(router.state.location.pathname).toBe('/market');
    expect(local.getSnapshot().selected).toBe('dev.board');
    expect(board.getAttribute('aria-current')).toBe('true');

    fireEvent.click(screen.getByText('File relations', { selector: '.workspace-nav a' }));
    // The page is a chunk of its own: a loaded machine takes a while to bring it.
    expect(await screen.findByTestId('file-relations-page', undefined, { timeout: 10_000 })).toBeTruthy();
  }, 30_000);
});
