import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createWorkspace } from '../../workspace/workspace';
import type { PluginPlatform } from '../types';
import { PluginSettings } from './PluginSettings';
import { parseMinutes } from './PluginSettingsFields';
import { settingsSearchMatches } from './marketModel';
import { installFakeShell } from '../../ipc/testing/fakeShell';
import { callsOf } from './testing/localFixtures';

afterEach(cleanup);

function renderSettings(platform: PluginPlatform, initialPluginId?: string) {
  const workspace = createWorkspace();
  const onOpenMarket = vi.fn();
  render(
    <PluginSettings
      store={workspace.store}
      locale="en"
      platform={platform}
      initialPluginId={initialPluginId}
      onOpenMarket={onOpenMarket}
      onOpenPage={() => undefined}
    />,
  );
  const plugins = () => workspace.store.getState().plugins;
  const row = (id: string) => document.querySelector(`[data-plugin-id="${id}"]`) as HTMLElement;
  return { workspace, plugins, row, onOpenMarket };
}

describe('the "All plugins" settings', () => {
  it('installs with the default grants, turns off and on again, and cannot turn on what this device cannot run', () => {
    const { plugins, row } = renderSettings('macos');
    expect(screen.getByText(/^3 enabled · Turning one off keeps its data/)).toBeTruthy();

    fireEvent.click(within(row('zarp.blocks')).getByRole('switch', { name: 'Enable Time Blocks' }));
    expect(plugins().installations['zarp.blocks']).toMatchObject({ enabled: true, grants: ['storage'] });
    expect(screen.getByText(/^4 enabled/)).toBeTruthy();
    expect(within(row('zarp.blocks')).getByRole('button', { name: 'Time Blocks settings and guide' })).toBeTruthy();

    fireEvent.click(within(row('zarp.pomodoro')).getByRole('switch', { name: 'Enable Pomodoro' }));
    expect(plugins().installations['zarp.pomodoro'].enabled).toBe(false);
    expect(within(row('zarp.pomodoro')).queryByRole('button', { name: /settings and guide/ })).toBeNull();
    fireEvent.click(within(row('zarp.pomodoro')).getByRole('switch', { name: 'Enable Pomodoro' }));
    expect(plugins().installations['zarp.pomodoro'].enabled).toBe(true);
  });

  it('keeps the desktop-only switches off on the web', () => {
    const { row, plugins } = renderSettings('web');
    const usage = within(row('zarp.usage')).getByRole('switch', { name: 'Enable Usage Tracking' });
    expect(usage).toHaveProperty('disabled', true);
    expect(row('zarp.usage').textContent).toContain('Unavailable on this device');
    expect(plugins().installations['zarp.usage']).toBeUndefined();
  });

  it('finds plugins by every word in name, description or id, and Escape clears the search', () => {
    renderSettings('macos');
    const search = screen.getByRole('searchbox', { name: 'Search plugins' });
    fireEvent.change(search, { target: { value: 'FOCUS timebox' } });
    expect([...document.querySelectorAll('[data-plugin-id]')].map((e) => e.getAttribute('data-plugin-id'))).toEqual([
      'zarp.pomodoro',
    ]);
    fireEvent.change(search, { target: { value: 'focus banana' } });
    expect(screen.getByText('No plugins found')).toBeTruthy();
    fireEvent.keyDown(search, { key: 'Escape' });
    expect((search as HTMLInputElement).value).toBe('');
    expect(settingsSearchMatches('graph zarp', ['File relations', '', 'zarp.file-graph'])).toBe(true);
  });
});

describe('the island plugins', () => {
  it("lists the island's tabs with their switches, counts the shown ones, and switches one through the island", async () => {
    const shell = installFakeShell();
    try {
      const preferences: Record<string, unknown> = { available: true, enabled: true, showGit: false, showCat: false };
      shell.handle('island_preferences', (args) => {
        Object.assign(preferences, (args.preferences as Record<string, unknown> | undefined) ?? {});
        return { resolve: { ...preferences } };
      });
      renderSettings('macos');
      await act(() => new Promise((r) => setTimeout(r, 0)));
      const island = screen.getByRole('region', { name: 'Island plugins' });
      expect(within(island).getAllByRole('switch')).toHaveLength(9);
      expect(within(island).getByRole('switch', { name: 'Enable Git' })).toHaveProperty('checked', false);
      // Three built-in plugins and seven shown tabs.
      expect(screen.getByText(/^10 enabled/)).toBeTruthy();

      fireEvent.click(within(island).getByRole('switch', { name: 'Enable Git' }));
      await act(() => new Promise((r) => setTimeout(r, 0)));
      expect(callsOf(shell, 'island_preferences').at(-1)?.args).toEqual({ preferences: { showGit: true } });
      expect(screen.getByText(/^11 enabled/)).toBeTruthy();

      fireEvent.change(screen.getByRole('searchbox', { name: 'Search plugins' }), { target: { value: 'calendar' } });
      expect(within(screen.getByRole('region', { name: 'Island plugins' })).getAllByRole('switch')).toHaveLength(1);
    } finally {
      shell.uninstall();
    }
  });

  it('is absent without an island', () => {
    renderSettings('web');
    expect(screen.queryByRole('region', { name: 'Island plugins' })).toBeNull();
  });
});

describe("a built-in plugin's settings page", () => {
  it('refuses a focus length of 0 or 181 and keeps the old value; a valid one runs the settings command', () => {
    const { plugins } = renderSettings('macos', 'zarp.pomodoro');
    const focus = screen.getByRole('spinbutton', { name: /^Focus/ });
    for (const bad of ['0', '181', '2.5']) {
      fireEvent.change(focus, { target: { value: bad } });
      fireEvent.blur(focus);
      expect(screen.getByRole('alert').textContent).toBe('Enter a whole number from 1 to 180 minutes.');
      expect((focus as HTMLInputElement).value).toBe('25');
    }
    expect(plugins().data['zarp.pomodoro']?.settings).toBeUndefined();
    fireEvent.change(focus, { target: { value: '50' } });
    fireEvent.keyDown(focus, { key: 'Enter' });
    expect(plugins().data['zarp.pomodoro'].settings).toEqual({ focus: 50, shortBreak: 5, longBreak: 15 });
    expect(screen.queryByRole('alert')).toBeNull();
    expect([parseMinutes(' 180 '), parseMinutes('1e2'), parseMinutes('')]).toEqual([180, null, null]);
  });

  it('turns the sleep hours off with two equal hours', () => {
    const { plugins } = renderSettings('macos', 'zarp.blocks');
    expect(screen.getByRole('combobox', { name: 'Bedtime' })).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByRole('switch', { name: 'Enable Time Blocks' }));
    fireEvent.change(screen.getByRole('combobox', { name: 'Bedtime' }), { target: { value: '7' } });
    expect(plugins().data['zarp.blocks'].sleep).toEqual({ start: 7, end: 7 });
  });

  it('changes an optional permission through an install, and uninstalls with erase from the data section', () => {
    const { plugins } = renderSettings('macos', 'zarp.pomodoro');
    fireEvent.click(
      screen.getByRole('switch', { name: 'Read titles and dates from visible calendars to link focus sessions' }),
    );
    expect(plugins().installations['zarp.pomodoro'].grants).not.toContain('calendar.read');
    expect(plugins().lifecycle.at(-1)?.action).toBe('permissions');

    fireEvent.click(screen.getByRole('button', { name: 'Uninstall…' }));
    fireEvent.click(screen.getByLabelText(/Delete this plugin’s settings/));
    expect(screen.getByText('Deleted data cannot be restored.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Uninstall' }));
    expect(plugins().installations['zarp.pomodoro']).toBeUndefined();
    expect(screen.getByRole('heading', { name: 'All plugins' })).toBeTruthy();
  });

  it('says what a plugin without permissions needs', () => {
    renderSettings('macos', 'zarp.outline');
    expect(screen.getByText('Needs no permissions')).toBeTruthy();
    expect(
      screen.getByText('Not installed yet. Turn on the switch to install it with the default permissions.'),
    ).toBeTruthy();
  });
});
