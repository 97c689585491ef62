// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { isUnsupportedCapability } from './errors';
import { emitTo, listen, type ZarpEvent } from './events';
import { installFakeShell, type FakeShell } from './testing/fakeShell';

describe('events inside the desktop shell', () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell({ label: 'main' });
  });
  afterEach(() => shell.uninstall());

  it('registers with a numeric handler id and the own label as default target', async () => {
    await listen('tray-open', () => undefined);
    await listen('onboarding:accounts', () => undefined, { target: 'onboarding' });

    const [first, second] = shell.calls;
    expect(first.cmd).toBe('plugin:event|listen');
    expect(first.args).toEqual({ event: 'tray-open', target: 'main', handler: expect.any(Number) });
    expect(second.args).toMatchObject({ event: 'onboarding:accounts', target: 'onboarding' });
    expect(second.args.handler).not.toBe(first.args.handler);
    expect(typeof shell.bridge.onEvent).toBe('function');
  });

  it('delivers each event to the handlers registered for its name only', async () => {
    const menu = vi.fn();
    const tray = vi.fn();
    const trayAgain = vi.fn();
    await listen('menu-command', menu);
    await listen('tray-open', tray);
    await listen('tray-open', trayAgain);

    shell.emit('tray-open', { taskId: 't1' });

    expect(menu).not.toHaveBeenCalled();
    expect(tray).toHaveBeenCalledTimes(1);
    expect(trayAgain).toHaveBeenCalledTimes(1);
    const delivered = tray.mock.calls[0][0] as ZarpEvent<unknown>;
    expect(delivered).toMatchObject({ event: 'tray-open', payload: { taskId: 't1' } });
    const trayId = shell.calls[1].args.handler;
    expect(delivered.id).toBe(trayId);
  });

  it('ignores deliveries whose listener id and event name do not match', async () => {
    const handler = vi.fn();
    await listen('menu-command', handler);
    const id = shell.calls[0].args.handler as number;

    shell.bridge.onEvent?.('tray-open', id, null);
    shell.bridge.onEvent?.('menu-command', id + 1000, null);
    expect(handler).not.toHaveBeenCalled();

    shell.bridge.onEvent?.('menu-command', id, 'zoom-in');
    expect(handler).toHaveBeenCalledWith({ event: 'menu-command', id, payload: 'zoom-in' });
  });

  it('stops delivery at unlisten and unregisters once', async () => {
    const handler = vi.fn();
    const unlisten = await listen('app-exit-requested', handler);
    const id = shell.calls[0].args.handler as number;

    unlisten();
    unlisten();
    // A delivery already on its way when the page unlistens is dropped too.
    shell.bridge.onEvent?.('app-exit-requested', id, null);

    expect(handler).not.toHaveBeenCalled();
    await vi.waitFor(() => expect(shell.registrations.size).toBe(0));
    const unlistens = shell.calls.filter((c) => c.cmd === 'plugin:event|unlisten');
    expect(unlistens).toHaveLength(1);
    expect(unlistens[0].args).toEqual({ event: 'app-exit-requested', eventId: id });
  });

  it('rejects and keeps no handler when the shell refuses the registration', async () => {
    shell.handle('plugin:event|listen', () => ({
      reject: 'Command plugin:event|listen not allowed by ACL',
    }));
    const handler = vi.fn();
    await expect(listen('tray-open', handler)).rejects.toBe('Command plugin:event|listen not allowed by ACL');
    shell.bridge.onEvent?.('tray-open', shell.calls[0].args.handler as number, null);
    expect(handler).not.toHaveBeenCalled();
  });

  it('keeps delivering to other listeners when one handler throws', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const healthy = vi.fn();
    await listen('plugin-runtime-wake', () => {
      throw new Error('boom');
    });
    await listen('plugin-runtime-wake', healthy);

    expect(() => shell.emit('plugin-runtime-wake', null)).not.toThrow();
    expect(healthy).toHaveBeenCalledTimes(1);
  });

  it('emits to a window label through plugin:event|emit_to', async () => {
    shell.handle('plugin:event|emit_to', () => ({ resolve: null }));
    await emitTo('main', 'onboarding:connect', 'calendar:google');
    await emitTo('main', 'onboarding:ready');

    expect(shell.calls.map((c) => [c.cmd, c.args])).toEqual([
      ['plugin:event|emit_to', { target: 'main', event: 'onboarding:connect', payload: 'calendar:google' }],
      ['plugin:event|emit_to', { target: 'main', event: 'onboarding:ready', payload: null }],
    ]);
  });
});

describe('events as a plain web page', () => {
  it('fails listen and emitTo with the unsupported-capability error for "events"', async () => {
    const fetchSpy = vi.fn();
    vi.stubGlobal('fetch', fetchSpy);

    for (const attempt of [listen('tray-open', () => undefined), emitTo('main', 'x', 1)]) {
      const failure = await attempt.catch((e: unknown) => e);
      expect(isUnsupportedCapability(failure)).toBe(true);
      expect((failure as Error).message).toBe('Unsupported system capability: events');
    }
    expect(fetchSpy).not.toHaveBeenCalled();
  });
});
