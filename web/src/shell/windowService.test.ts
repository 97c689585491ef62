// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { UNSUPPORTED_CAPABILITY_CODE } from '../ipc';
import { installFakeShell, type FakeShell } from '../ipc/testing/fakeShell';
import { applySidebarGlass, windowService } from './windowService';

let shell: FakeShell | undefined;
afterEach(() => {
  shell?.uninstall();
  shell = undefined;
});

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('window service inside the desktop shell', () => {
  it('allows the exit after the save, also when the save fails', async () => {
    shell = installFakeShell();
    const order: string[] = [];
    shell.handle('app_exit_ready', () => (order.push('exit ready'), { resolve: null }));
    await windowService().onExitRequested(async () => {
      order.push('save');
      throw new Error('disk full');
    });
    shell.emit('app-exit-requested', null);
    await flush();
    expect(order).toEqual(['save', 'exit ready']);
  });

  it('passes on only the menu commands of the application menu', async () => {
    shell = installFakeShell();
    const seen: string[] = [];
    const stop = await windowService().onMenuCommand((c) => seen.push(c));
    for (const payload of ['zoom-in', 'reload', 'quit', 42, 'settings', 'Settings'])
      shell.emit('menu-command', payload);
    stop();
    shell.emit('menu-command', 'search');
    expect(seen).toEqual(['zoom-in', 'settings']);
  });

  it('reads reduced transparency once and then follows its changes', async () => {
    shell = installFakeShell();
    shell.handle('reduce_transparency', () => ({ resolve: true }));
    const seen: boolean[] = [];
    await windowService().onReduceTransparency((r) => seen.push(r));
    await flush();
    shell.emit('reduce-transparency-changed', false);
    shell.emit('reduce-transparency-changed', 'true'); // only the payload true counts
    shell.emit('reduce-transparency-changed', true);
    expect(seen).toEqual([true, false, false, true]);
  });

  it('ignores a failing first transparency call', async () => {
    shell = installFakeShell();
    shell.handle('reduce_transparency', () => ({ reject: 'Command reduce_transparency not found' }));
    const seen: boolean[] = [];
    await windowService().onReduceTransparency((r) => seen.push(r));
    await flush();
    shell.emit('reduce-transparency-changed', true);
    expect(seen).toEqual([true]);
  });

  it('sends title, appearance, header zoom and glass to the shell and the core', async () => {
    shell = installFakeShell();
    for (const cmd of ['plugin:window|set_title', 'plugin:window|set_theme', 'toggle_header_zoom'])
      shell.handle(cmd, () => ({ resolve: null }));
    shell.handle('plugin:liquid-glass|set_liquid_glass_effect', () => ({ reject: 'window glass is not supported' }));
    const service = windowService();
    await service.setTitle('Inbox');
    await service.setAppearance('dark');
    await service.setAppearance(null);
    await service.toggleHeaderZoom();
    await service.setSidebarGlass(true); // the refusal is ignored
    await service.setSidebarGlass(false);
    expect(shell.calls.map((c) => [c.cmd, c.args])).toEqual([
      ['plugin:window|set_title', { label: 'main', value: 'Inbox' }],
      ['plugin:window|set_theme', { label: 'main', value: 'dark' }],
      ['plugin:window|set_theme', { label: 'main', value: null }],
      ['toggle_header_zoom', {}],
      ['plugin:liquid-glass|set_liquid_glass_effect', { label: 'main', config: { enabled: true, material: 16 } }],
      ['plugin:liquid-glass|set_liquid_glass_effect', { label: 'main', config: { enabled: false } }],
    ]);
  });

  it('turns the sidebar glass off with the class removed and the effect disabled', async () => {
    shell = installFakeShell();
    shell.handle('plugin:liquid-glass|set_liquid_glass_effect', () => ({ resolve: null }));
    const root = document.createElement('div');
    await applySidebarGlass(true, root, false);
    expect(root.classList.contains('sidebar-glass')).toBe(true);
    await applySidebarGlass(false, root, false);
    expect(root.classList.contains('sidebar-glass')).toBe(false);
    expect(shell.calls[shell.calls.length - 1]?.args).toEqual({ label: 'main', config: { enabled: false } });
    // The app-store distribution has no glass and calls nothing.
    await applySidebarGlass(true, root, true);
    expect(root.classList.contains('sidebar-glass')).toBe(false);
    expect(shell.calls).toHaveLength(2);
  });
});

describe('window service as a plain web page', () => {
  function press(init: KeyboardEventInit) {
    const event = new KeyboardEvent('keydown', { cancelable: true, ...init });
    window.dispatchEvent(event);
    return event;
  }

  it('gives menu commands from the keyboard', async () => {
    const seen: string[] = [];
    const stop = await windowService(false).onMenuCommand((c) => seen.push(c));
    const slash = press({ key: '/', code: 'Slash', ctrlKey: true });
    press({ key: '?', code: 'Slash', ctrlKey: true, shiftKey: true });
    press({ key: '[', code: 'BracketLeft', metaKey: true });
    press({ key: ']', code: 'BracketRight', ctrlKey: true });
    press({ key: '\\', code: 'Backslash', ctrlKey: true });
    press({ key: '{', code: 'BracketLeft', ctrlKey: true, shiftKey: true }); // with Shift: nothing
    press({ key: '[', code: 'BracketLeft', ctrlKey: true, altKey: true }); // with Alt: nothing
    press({ key: '[', code: 'BracketLeft' });
    stop();
    press({ key: '/', code: 'Slash', ctrlKey: true });
    expect(slash.defaultPrevented).toBe(true);
    expect(seen).toEqual(['toggle-ai', 'toggle-editor-sidebar', 'back', 'forward', 'toggle-sidebar']);
  });

  it('sets the document title and refuses what needs the window', async () => {
    const fetchSpy = vi.spyOn(globalThis, 'fetch');
    const service = windowService(false);
    await service.setTitle('Projects');
    expect(document.title).toBe('Projects');
    for (const call of [service.toggleHeaderZoom(), service.setAppearance('light'), service.setSidebarGlass(true)]) {
      await expect(call).rejects.toMatchObject({
        code: UNSUPPORTED_CAPABILITY_CODE,
        message: 'Unsupported system capability: window',
      });
    }
    expect(fetchSpy).not.toHaveBeenCalled();
  });
});
