import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeShell, type FakeShell } from '../../ipc/testing/fakeShell';
import { createLocalPluginService, type LocalPlugin, type LocalPluginService } from '../localService';
import { LocalPanel } from './LocalPanel';
import { OfficialPanel } from './OfficialPanel';
import { answerScope, callsOf, countdown, deferred, devPlugin } from './testing/localFixtures';
import { marketText } from './texts';

let shell: FakeShell;
let service: LocalPluginService;

const FAILED = marketText('official_failed', 'en');
const catalog = (...versions: string[]) => ({
  schemaVersion: 1,
  pluginId: 'zarp.countdown',
  expiresAt: 9e12,
  releases: versions.map((version) => ({ version, url: `https://x/${version}`, sha256: '0'.repeat(64) })),
});
const settle = () => act(() => new Promise((r) => setTimeout(r, 0)));

async function scoped(items: () => LocalPlugin[]) {
  answerScope(shell, items);
  await act(() => service.scope('alice', 0));
}

beforeEach(() => {
  shell = installFakeShell();
  service = createLocalPluginService({ now: () => 100_000 });
  service.start();
});
afterEach(() => {
  cleanup();
  shell.uninstall();
});

describe('the official countdown panel', () => {
  it('offers the newest release by version number and installs exactly that one', async () => {
    await scoped(() => []);
    shell.handle('plugin_official_catalog', () => ({ resolve: catalog('1.9.3', '1.10.0', '1.2.0') }));
    render(<OfficialPanel service={service} locale="en" />);
    await settle();
    expect(screen.getByText('1.10.0')).toBeTruthy();

    const answer = deferred<LocalPlugin[]>();
    shell.handle('plugin_official_install', async () => ({ resolve: await answer.promise }));
    fireEvent.click(screen.getByRole('button', { name: 'Install' }));
    const dialog = screen.getByRole('alertdialog', { name: 'Official Countdown' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Install' }));
    await settle();
    expect(callsOf(shell, 'plugin_official_install')[0].args).toEqual({
      version: '1.10.0',
      workspaceEpoch: 0,
      context: 'token-1',
    });
    expect(screen.getByRole('status').textContent).toBe('Verifying and starting plugin…');
    expect(screen.getByRole('button', { name: 'Check for updates' })).toHaveProperty('disabled', true);

    answer.resolve([countdown({ manifest: { ...countdown().manifest, version: '1.10.0' } })]);
    await settle();
    expect(screen.queryByRole('status')).toBeNull();
    // Up to date: no install or update, but open.
    expect(screen.queryByRole('button', { name: 'Update' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Open' })).toBeTruthy();
  });

  it('stays hidden in a build without an official source, and shows an installed countdown with its rollback', async () => {
    shell.handle('plugin_official_catalog', () => ({ resolve: null }));
    await scoped(() => []);
    const { container, unmount } = render(<OfficialPanel service={service} locale="en" />);
    await settle();
    expect(container.innerHTML).toBe('');
    unmount();

    await scoped(() => [countdown({ previousVersion: '0.9.0' })]);
    render(<OfficialPanel service={service} locale="en" />);
    await settle();
    expect(screen.getByText('1.0.0')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Update' })).toBeNull();

    shell.handle('plugin_official_rollback', () => ({ reject: 'plugin_official_unconfigured' }));
    fireEvent.click(screen.getByRole('button', { name: 'Restore previous version' }));
    const dialog = screen.getByRole('alertdialog', { name: 'Restore previous version' });
    expect(dialog.textContent).toContain('Changes made after the update will be replaced.');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Restore previous version' }));
    await settle();
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(screen.getByRole('alert').textContent).toBe(FAILED);
  });

  it.each([
    ['plugin_official_network', true],
    ['plugin_official_signature', true],
    ['plugin_dev_unavailable', false],
  ])('a catalog failure %s marks the panel failed: %s', async (code, shown) => {
    await scoped(() => []);
    shell.handle('plugin_official_catalog', () => ({ reject: code }));
    const { container } = render(<OfficialPanel service={service} locale="en" />);
    await settle();
    expect(screen.queryByText(FAILED) !== null).toBe(shown);
    if (!shown) expect(container.innerHTML).toBe('');
  });

  it('forgets its failure and its dialog when the scope changes, and a late failure of the old scope stays quiet', async () => {
    await scoped(() => []);
    shell.handle('plugin_official_catalog', () => ({ resolve: catalog('1.0.0') }));
    render(<OfficialPanel service={service} locale="en" />);
    await settle();
    const late = deferred<LocalPlugin[]>();
    shell.handle('plugin_official_install', async () => ({ resolve: await late.promise }));
    fireEvent.click(screen.getByRole('button', { name: 'Install' }));
    fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Install' }));
    await settle();
    await act(() => service.scope('bob', 1));
    late.reject('plugin_official_network');
    await settle();
    expect(screen.queryByText(FAILED)).toBeNull();
  });
});

describe('the local plugins panel', () => {
  it('is hidden without items and when the development features are off', async () => {
    await scoped(() => []);
    const { container } = render(<LocalPanel service={service} locale="en" />);
    expect(container.innerHTML).toBe('');
    await scoped(() => [devPlugin('dev.a')]);
    expect(screen.getByRole('heading', { name: 'Local Plugins' })).toBeTruthy();
    shell.handle('plugin_local_enable', () => ({ reject: 'plugin_dev_unavailable' }));
    fireEvent.click(screen.getByRole('button', { name: 'Disable' }));
    await settle();
    expect(container.innerHTML).toBe('');
  });

  it('shows the selected card with its time left and actions, and offers a rebuild for a failed dev plugin', async () => {
    const broken = devPlugin('dev.timer', {
      session: {
        info: { id: 'r2', pluginId: 'dev.timer', version: '0.0.0-dev' },
        lifecycle: 'blocked',
        failure: 'cpu_limit',
        ready: false,
        projections: {},
      },
    });
    await scoped(() => [countdown({}, { deadline: 100_000 + 12_001 }), broken]);
    render(<LocalPanel service={service} locale="en" />);
    const rows = screen.getAllByRole('listitem');
    expect(within(rows[1]).getByRole('alert').textContent).toBe(marketText('local_failed', 'en'));
    expect(within(rows[0]).queryByRole('button', { name: 'Rebuild Plugin' })).toBeNull();

    shell.handle('plugin_local_enable', () => ({ resolve: [countdown({}, { deadline: 100_000 + 12_001 })] }));
    fireEvent.click(within(rows[1]).getByRole('button', { name: 'Rebuild Plugin' }));
    await settle();
    expect(callsOf(shell, 'plugin_local_enable')[0].args).toMatchObject({ id: 'dev.timer', enabled: true });

    fireEvent.click(screen.getByRole('button', { name: 'Open' }));
    await settle();
    const card = screen.getByRole('region', { name: 'Countdown' });
    expect(card.textContent).toContain('Tea is ready soon');
    expect(card.textContent).toContain('13s');
    shell.handle('plugin_local_command', () => ({ resolve: { status: 'dispatched' } }));
    fireEvent.click(within(card).getByRole('button', { name: 'Stop' }));
    await settle();
    expect(callsOf(shell, 'plugin_local_command')[0].args).toMatchObject({ id: 'runtime-1' });
    fireEvent.click(within(card).getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('region', { name: 'Countdown' })).toBeNull();
  });

  it('asks before removing, with Cancel focused, and removes only on Uninstall', async () => {
    await scoped(() => [countdown()]);
    render(<LocalPanel service={service} locale="en" />);
    fireEvent.click(screen.getByRole('button', { name: 'Uninstall' }));
    const dialog = screen.getByRole('alertdialog', { name: 'Uninstall' });
    expect(document.activeElement).toBe(within(dialog).getByRole('button', { name: 'Cancel' }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(callsOf(shell, 'plugin_local_remove')).toHaveLength(0);

    shell.handle('plugin_local_remove', () => ({ resolve: [] }));
    fireEvent.click(screen.getByRole('button', { name: 'Uninstall' }));
    fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Uninstall' }));
    await settle();
    expect(callsOf(shell, 'plugin_local_remove')[0].args).toMatchObject({ id: 'zarp.countdown' });
  });
});
