import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createWorkspace } from '../../workspace/workspace';
import { WorkspaceProvider } from '../../workspace/WorkspaceProvider';
import { createPluginApi, desktopSystemName } from '../api';
import { builtInPlugin } from '../registry';
import type { PluginPlatform } from '../types';
import { MarketPage } from './MarketPage';
import { DetailsDialog } from './PluginDialogs';
import { createLocalPluginService } from '../localService';
import { dataRetained, defaultGrants, platformLine } from './marketModel';
import { installFakeShell } from '../../ipc/testing/fakeShell';
import { clipboardService, screenCatService, type NativeServices } from '../nativeServices';
import { createUsageService } from '../../usage/usageService';
import { callsOf } from './testing/localFixtures';

afterEach(cleanup);

function renderMarket(platform: PluginPlatform, nativeServices?: NativeServices) {
  const workspace = createWorkspace();
  const onOpenPage = vi.fn();
  render(
    <WorkspaceProvider workspace={workspace}>
      <MarketPage
        onOpenPage={onOpenPage}
        locale="en"
        platform={platform}
        service={createLocalPluginService()}
        nativeServices={nativeServices}
      />
    </WorkspaceProvider>,
  );
  const plugins = () => workspace.store.getState().plugins;
  const card = (name: string) => screen.getByText(name, { selector: 'strong' }).closest('li') as HTMLElement;
  return { workspace, plugins, card, onOpenPage };
}

describe('the built-in plugins in the market', () => {
  it('on the web offers no menu bar and marks the desktop-only plugins unavailable', () => {
    const { card } = renderMarket('web');
    for (const name of ['Usage Tracking', 'Clipboard History', 'Screen Cat']) {
      expect(card(name).textContent).toContain('macOS only · Unavailable on this device');
      expect(within(card(name)).getByRole('button', { name: 'Install' })).toHaveProperty('disabled', true);
    }
    expect(card('Pomodoro').textContent).toContain('Web · macOS · Windows · Linux');
    const pomodoro = builtInPlugin('zarp.pomodoro')!.manifest;
    expect(defaultGrants(pomodoro, undefined, 'web')).toEqual(['storage', 'focus.record', 'calendar.read']);
    expect(defaultGrants(pomodoro, undefined, 'macos')).toEqual([
      'storage',
      'focus.record',
      'calendar.read',
      'menu-bar',
    ]);

    fireEvent.click(within(card('Pomodoro')).getByRole('button', { name: 'More · Pomodoro' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Details & Permissions' }));
    const dialog = screen.getByRole('dialog', { name: 'Pomodoro' });
    expect(dialog.textContent).not.toContain('Show the timer in the desktop menu bar');
    expect(dialog.textContent).toContain('Create focus records you can undo');
  });

  it('says in each install dialog what that plugin does with its data and offers AI access only where it has records', () => {
    const { card } = renderMarket('macos');
    // The install dialog of a plugin not installed, the details of one that is.
    const details = (name: string) => {
      const install = within(card(name)).queryByRole('button', { name: 'Install' });
      if (install) fireEvent.click(install);
      else {
        fireEvent.click(within(card(name)).getByRole('button', { name: `More · ${name}` }));
        fireEvent.click(screen.getByRole('menuitem', { name: 'Details & Permissions' }));
      }
      return screen.getByRole('dialog', { name });
    };
    const cases = [
      { name: 'Screen Cat', says: 'Only when you ask does it send what you ask about to the AI you chose', ai: false },
      { name: 'Clipboard History', says: 'This plugin does not connect to external services.', ai: false },
      { name: 'Pomodoro', says: 'This plugin does not connect to external services.', ai: true },
    ];
    for (const { name, says, ai } of cases) {
      const dialog = details(name);
      expect(dialog.textContent).toContain(says);
      if (name === 'Screen Cat') expect(dialog.textContent).not.toContain('does not connect to external services');
      expect(within(dialog).queryByRole('checkbox', { name: 'Allow AI to read focus records' }) !== null).toBe(ai);
      fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    }
  });

  it('records a permission change as "Save Permissions" in the install history', () => {
    const { card, plugins } = renderMarket('macos');
    fireEvent.click(within(card('Pomodoro')).getByRole('button', { name: 'More · Pomodoro' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Details & Permissions' }));
    let dialog = screen.getByRole('dialog', { name: 'Pomodoro' });
    const menuBar = within(dialog).getByRole('checkbox', { name: /Show the timer in the desktop menu bar/ });
    expect(menuBar).toHaveProperty('checked', true);
    fireEvent.click(menuBar);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save Permissions' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(plugins().installations['zarp.pomodoro'].grants).not.toContain('menu-bar');
    expect(plugins().lifecycle.at(-1)).toMatchObject({ pluginId: 'zarp.pomodoro', action: 'permissions' });

    fireEvent.click(within(card('Pomodoro')).getByRole('button', { name: 'More · Pomodoro' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Details & Permissions' }));
    dialog = screen.getByRole('dialog', { name: 'Pomodoro' });
    const history = within(dialog).getByText('Installation & permission history').closest('details')!;
    expect(history.querySelector('li')?.textContent).toMatch(
      / · Save Permissions · Save plugin settings and timer progress · Create focus records you can undo · Read titles/,
    );
  });

  it('keeps the data on uninstall with keep, erases data, records and history with erase', () => {
    const { card, plugins, workspace } = renderMarket('macos');
    const api = createPluginApi({ store: workspace.store, platform: 'macos' });
    const uninstall = (erase: boolean) => {
      fireEvent.click(within(card('Pomodoro')).getByRole('button', { name: 'More · Pomodoro' }));
      fireEvent.click(screen.getByRole('menuitem', { name: 'Uninstall' }));
      const dialog = screen.getByRole('alertdialog');
      expect(dialog.textContent).toContain('Uninstalling pauses the current timer and removes the plugin entry.');
      if (erase) {
        fireEvent.click(within(dialog).getByLabelText(/Delete this plugin’s settings/));
        expect(dialog.textContent).toContain('Deleted data cannot be restored.');
      }
      fireEvent.click(within(dialog).getByRole('button', { name: 'Uninstall' }));
    };
    act(() => {
      api.runPluginCommand('zarp.pomodoro', 'start', { title: 'Write' }, 1_000);
      api.runPluginCommand('zarp.pomodoro', 'finish', {}, 120_000);
    });
    expect(plugins().focusRecords).toHaveLength(1);

    uninstall(false);
    expect(plugins().installations['zarp.pomodoro']).toBeUndefined();
    expect(card('Pomodoro').textContent).toContain('Previous data retained');
    expect(plugins().focusRecords).toHaveLength(1);

    fireEvent.click(within(card('Pomodoro')).getByRole('button', { name: 'Install' }));
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Confirm Installation' }));
    expect(plugins().installations['zarp.pomodoro']).toBeDefined();
    uninstall(true);
    expect(card('Pomodoro').textContent).not.toContain('Previous data retained');
    expect(dataRetained(plugins(), 'zarp.pomodoro')).toBe(false);
    expect(plugins().focusRecords.filter((r) => r.pluginId === 'zarp.pomodoro')).toEqual([]);
    expect(plugins().operations.filter((o) => o.pluginId === 'zarp.pomodoro')).toEqual([]);
  });

  it('opens an enabled plugin with a page, else its details; a disabled desktop-only plugin cannot be enabled on the web', () => {
    const { card, onOpenPage, workspace } = renderMarket('web');
    fireEvent.click(screen.getByRole('button', { name: 'Pomodoro · Open' }));
    expect(onOpenPage).toHaveBeenCalledWith('zarp.pomodoro');
    fireEvent.click(screen.getByRole('button', { name: 'Outline · Details & Permissions' }));
    expect(screen.getByRole('dialog', { name: 'Outline' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));

    // A usage installation brought over from the desktop, switched off.
    act(() => {
      const macos = createPluginApi({ store: workspace.store, platform: 'macos' });
      macos.installPlugin('zarp.usage', ['storage', 'usage.track']);
      macos.setPluginEnabled('zarp.usage', false);
    });
    fireEvent.click(within(card('Usage Tracking')).getByRole('button', { name: 'More · Usage Tracking' }));
    expect(screen.getByRole('menuitem', { name: 'Enable' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('menuitem', { name: 'Open' })).toHaveProperty('disabled', true);
  });

  it('says what is missing when a search or the installed tab finds nothing', () => {
    const { workspace } = renderMarket('macos');
    const search = screen.getByRole('searchbox', { name: 'Search plugins' });
    fireEvent.change(search, { target: { value: '  ZARP.BLOCKS ' } });
    expect(screen.getAllByRole('listitem').map((li) => li.getAttribute('data-plugin-id'))).toEqual(['zarp.blocks']);
    fireEvent.change(search, { target: { value: 'nothing like it' } });
    expect(screen.getByText('No plugins found')).toBeTruthy();

    fireEvent.change(search, { target: { value: '' } });
    act(() => {
      const api = createPluginApi({ store: workspace.store, platform: 'macos' });
      for (const id of Object.keys(workspace.store.getState().plugins.installations)) api.uninstallPlugin(id, true);
    });
    fireEvent.click(screen.getByRole('tab', { name: 'Installed' }));
    expect(screen.getByText('No plugins installed')).toBeTruthy();
    expect(screen.getByText('Install Pomodoro from Discover to start focusing.')).toBeTruthy();
  });

  it('keeps the details dialog open with the failure text when the host refuses the install', () => {
    const workspace = createWorkspace();
    const onClose = vi.fn();
    render(
      <DetailsDialog
        plugin={builtInPlugin('timeline')!}
        state={workspace.store.getState().plugins}
        platform="macos"
        locale="en"
        onClose={onClose}
        onConfirm={() => {
          throw new Error('plugin_permission_denied');
        }}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Save Permissions' }));
    expect(screen.getByRole('alert').textContent).toBe('Required permission is missing. Check plugin permissions.');
    expect(onClose).not.toHaveBeenCalled();
  });

  it('switches the usage recorder on after an install and off (erasing its records) after an uninstall; a failing recorder shows on the page', async () => {
    // The shell comes after the page, so the workspace does not try to load; the recorder is reached through it.
    const { card, plugins } = renderMarket('macos', {
      usage: createUsageService(true),
      clipboard: clipboardService(true),
      screenCat: screenCatService(true),
    });
    const shell = installFakeShell();
    try {
      shell.handle('usage_configure', () => ({ reject: 'usage_unavailable' }));
      shell.handle('usage_clear', () => ({ resolve: null }));
      fireEvent.click(within(card('Usage Tracking')).getByRole('button', { name: 'Install' }));
      const dialog = screen.getByRole('dialog', { name: 'Usage Tracking' });
      fireEvent.click(within(dialog).getByRole('button', { name: 'Confirm Installation' }));
      await act(() => new Promise((r) => setTimeout(r, 0)));
      expect(plugins().installations['zarp.usage']).toMatchObject({
        enabled: true,
        grants: ['storage', 'usage.track'],
      });
      expect(callsOf(shell, 'usage_configure')[0].args).toEqual({ config: { enabled: true, allowed: true } });
      expect(screen.getByText('Plugin operation failed. Try again.').getAttribute('role')).toBe('alert');

      shell.handle('usage_configure', () => ({ resolve: {} }));
      fireEvent.click(within(card('Usage Tracking')).getByRole('button', { name: 'More · Usage Tracking' }));
      fireEvent.click(screen.getByRole('menuitem', { name: 'Uninstall' }));
      fireEvent.click(within(screen.getByRole('alertdialog')).getByLabelText(/Delete this plugin’s settings/));
      fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Uninstall' }));
      await act(() => new Promise((r) => setTimeout(r, 0)));
      expect(plugins().installations['zarp.usage']).toBeUndefined();
      expect(callsOf(shell, 'usage_configure').at(-1)?.args).toEqual({
        config: { enabled: false, allowed: false, paused: false, titles: false, sites: false },
      });
      expect(callsOf(shell, 'usage_clear')).toHaveLength(1);
      expect(screen.queryByText('Plugin operation failed. Try again.')).toBeNull();
    } finally {
      shell.uninstall();
    }
  });

  it.each([
    ['zarp.pomodoro', 'macOS', 'en', 'Web · macOS · Windows · Linux'],
    ['zarp.pomodoro', 'Linux', 'en', 'Web · macOS · Windows · Linux'],
    ['zarp.usage', 'macOS', 'en', 'macOS only'],
    // The desktop program on Linux is the desktop these plugins run on.
    ['zarp.usage', 'Linux', 'en', 'Linux only'],
    ['zarp.usage', 'Linux', 'zh', '仅限 Linux'],
  ] as const)('names the platforms of %s on %s (%s) as "%s"', (id, system, locale, line) => {
    expect(platformLine(builtInPlugin(id)!.manifest, locale, system)).toBe(line);
  });

  it('names the system the desktop program runs on', () => {
    const shell = installFakeShell();
    const platform = vi.spyOn(navigator, 'platform', 'get');
    try {
      platform.mockReturnValue('Linux x86_64');
      expect(desktopSystemName()).toBe('Linux');
      platform.mockReturnValue('MacIntel');
      expect(desktopSystemName()).toBe('macOS');
      shell.uninstall();
      platform.mockReturnValue('Linux x86_64');
      // A browser on Linux is not the desktop program.
      expect(desktopSystemName()).toBe('macOS');
    } finally {
      platform.mockRestore();
      shell.uninstall();
    }
  });
});
