// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { UNSUPPORTED_CAPABILITY_CODE } from '../ipc';
import { installFakeShell, type FakeShell } from '../ipc/testing/fakeShell';
import {
  CLOSE_REQUESTED_EVENT,
  centredOverMain,
  createOnboardingWindowService,
  onboardingWindowOptions,
} from './onboardingWindow';

let shell: FakeShell | undefined;
afterEach(() => {
  shell?.uninstall();
  shell = undefined;
});

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const operations = (s: FakeShell) =>
  s.calls
    .filter((c) => !['plugin:event|listen', 'plugin:window|get_all_windows'].includes(c.cmd))
    .map((c) => [c.cmd, c.args]);

/** `main` with a set of windows; creating "onboarding" adds it. */
function mainShell(windows = ['main']) {
  const s = installFakeShell({ label: 'main' });
  const open = new Set(windows);
  s.handle('plugin:window|get_all_windows', () => ({ resolve: [...open] }));
  s.handle('plugin:window|outer_position', () => ({ resolve: { x: 200, y: 100 } }));
  s.handle('plugin:window|outer_size', () => ({ resolve: { width: 2880, height: 1800 } }));
  s.handle('plugin:window|scale_factor', () => ({ resolve: 2 }));
  s.handle('plugin:webview|create_webview_window', async (args) => {
    await flush(); // the shell answers once the window exists
    open.add((args.options as { label: string }).label);
    return { resolve: null };
  });
  for (const op of ['show', 'hide', 'set_focus']) s.handle(`plugin:window|${op}`, () => ({ resolve: null }));
  s.handle('plugin:event|emit_to', () => ({ resolve: null }));
  return { shell: s, open };
}

describe('placing the onboarding window', () => {
  it.each([
    [{ x: 200, y: 100 }, { width: 2880, height: 1800 }, 2, { x: 520, y: 180 }],
    [{ x: 0, y: 0 }, { width: 1440, height: 900 }, 1, { x: 420, y: 130 }],
    // Halves round upwards: 1 + (601 - 600) / 2 = 1.5 and 0 + (641 - 640) / 2 = 0.5.
    [{ x: 1, y: 0 }, { width: 601, height: 641 }, 1, { x: 2, y: 1 }],
    [{ x: 3, y: 1 }, { width: 1200, height: 1280 }, 2, { x: 2, y: 1 }], // 1.5 and 0.5
  ])('main at %o, size %o, scale %s: %o', (position, size, scale, expected) => {
    expect(centredOverMain(position, size, scale)).toEqual(expected);
  });
});

describe('onboarding window, main side', () => {
  it('opens hidden, centred over main, with the window options', async () => {
    ({ shell } = mainShell());
    await createOnboardingWindowService().open('dark');
    const create = shell.calls.find((c) => c.cmd === 'plugin:webview|create_webview_window');
    expect(create?.args.options).toMatchObject({
      label: 'onboarding',
      url: '/onboarding',
      parent: 'main',
      title: 'Zarp Calendar',
      width: 600,
      height: 640,
      x: 520,
      y: 180,
      resizable: false,
      visible: false,
      focus: true,
      theme: 'dark',
      transparent: true,
      windowEffects: { effects: ['hudWindow'], state: 'active' },
    });
  });

  it('has no glass in the app-store distribution', () => {
    const options = onboardingWindowOptions(null, null, true);
    expect(options).toMatchObject({ center: true, theme: null });
    expect(options).not.toHaveProperty('transparent');
    expect(options).not.toHaveProperty('windowEffects');
  });

  it('centres on the screen without main', async () => {
    ({ shell } = mainShell([]));
    await createOnboardingWindowService().open(null);
    const create = shell.calls.find((c) => c.cmd === 'plugin:webview|create_webview_window');
    expect(create?.args.options).toMatchObject({ center: true, theme: null });
    expect(create?.args.options).not.toHaveProperty('x');
  });

  it('makes one window for two opens; the second only shows and focuses it', async () => {
    ({ shell } = mainShell());
    const service = createOnboardingWindowService();
    await Promise.all([service.open(null), service.open(null)]); // at the same time
    await service.open(null);
    const creates = shell.calls.filter((c) => c.cmd === 'plugin:webview|create_webview_window');
    expect(creates).toHaveLength(1);
    expect(operations(shell).slice(-2)).toEqual([
      ['plugin:window|show', { label: 'onboarding' }],
      ['plugin:window|set_focus', { label: 'onboarding' }],
    ]);
  });

  it('rejects with the creation error as its message', async () => {
    ({ shell } = mainShell());
    shell.handle('plugin:webview|create_webview_window', () => ({ reject: 'a window labelled onboarding exists' }));
    await expect(createOnboardingWindowService().open(null)).rejects.toThrow('a window labelled onboarding exists');
  });

  it('hides the window and focuses main, shows and focuses it again; nothing without the window', async () => {
    let open: Set<string>;
    ({ shell, open } = mainShell(['main', 'onboarding']));
    const service = createOnboardingWindowService();
    await service.setVisible(false);
    await service.setVisible(true);
    await service.sendAccounts({ connected: ['calendar:google'] });
    expect(operations(shell)).toEqual([
      ['plugin:window|hide', { label: 'onboarding' }],
      ['plugin:window|set_focus', { label: 'main' }],
      ['plugin:window|show', { label: 'onboarding' }],
      ['plugin:window|set_focus', { label: 'onboarding' }],
      [
        'plugin:event|emit_to',
        { target: 'onboarding', event: 'onboarding:accounts', payload: { connected: ['calendar:google'] } },
      ],
    ]);
    open.delete('onboarding');
    shell.calls.length = 0;
    await service.setVisible(true);
    await service.sendAccounts({});
    expect(operations(shell)).toEqual([]);
  });

  it('passes on ready, accepted providers and the completed flag; one stop ends all three', async () => {
    ({ shell } = mainShell());
    const seen: unknown[] = [];
    const stop = createOnboardingWindowService().onRequest({
      ready: () => seen.push('ready'),
      connect: (provider) => seen.push(provider),
      closed: (completed) => seen.push(completed),
    });
    await flush();
    shell.emit('onboarding:ready', null);
    shell.emit('onboarding:connect', 'calendar:caldav');
    shell.emit('onboarding:connect', 'calendar:myspace');
    shell.emit('onboarding:connect', 7);
    shell.emit('onboarding:closed', 'yes');
    shell.emit('onboarding:closed', true);
    stop();
    shell.emit('onboarding:ready', null);
    expect(seen).toEqual(['ready', 'calendar:caldav', false, true]);
    expect(shell.registrations.size).toBe(0);
  });

  it('a stop before the listeners are registered still stops them', async () => {
    ({ shell } = mainShell());
    const seen: unknown[] = [];
    const stop = createOnboardingWindowService().onRequest({
      ready: () => seen.push('ready'),
      connect: () => undefined,
      closed: () => undefined,
    });
    stop();
    await flush();
    shell.emit('onboarding:ready', null);
    expect(seen).toEqual([]);
    expect(shell.registrations.size).toBe(0);
  });
});

describe('onboarding window, its own page', () => {
  function onboardingShell() {
    const s = installFakeShell({ label: 'onboarding' });
    const sent: [string, unknown][] = [];
    s.handle('plugin:event|emit_to', (args) => {
      sent.push([args.event as string, args.payload]);
      return { resolve: null };
    });
    for (const op of ['show', 'set_focus', 'destroy']) s.handle(`plugin:window|${op}`, () => ({ resolve: null }));
    return { shell: s, sent };
  }

  it('reports ready, then shows and focuses its own window', async () => {
    let sent: [string, unknown][];
    ({ shell, sent } = onboardingShell());
    await createOnboardingWindowService().ready();
    expect(sent).toEqual([['onboarding:ready', null]]);
    expect(operations(shell).slice(-2)).toEqual([
      ['plugin:window|show', {}],
      ['plugin:window|set_focus', {}],
    ]);
  });

  it('the user closing the window sends "closed" with false once and destroys the window', async () => {
    let sent: [string, unknown][];
    ({ shell, sent } = onboardingShell());
    await createOnboardingWindowService().ready();
    shell.emit(CLOSE_REQUESTED_EVENT, null);
    shell.emit(CLOSE_REQUESTED_EVENT, null);
    await flush();
    expect(sent.filter(([event]) => event === 'onboarding:closed')).toEqual([['onboarding:closed', false]]);
    expect(shell.calls.filter((c) => c.cmd === 'plugin:window|destroy').length).toBeGreaterThan(0);
  });

  it('close(true) sends true once; a close request afterwards sends nothing more', async () => {
    let sent: [string, unknown][];
    ({ shell, sent } = onboardingShell());
    const service = createOnboardingWindowService();
    await service.ready();
    await service.close(true);
    shell.emit(CLOSE_REQUESTED_EVENT, null);
    await service.close(false);
    await flush();
    expect(sent.filter(([event]) => event === 'onboarding:closed')).toEqual([['onboarding:closed', true]]);
    expect(shell.calls.some((c) => c.cmd === 'plugin:window|destroy')).toBe(true);
  });

  it('asks main to connect a provider and hears the accounts', async () => {
    let sent: [string, unknown][];
    ({ shell, sent } = onboardingShell());
    const service = createOnboardingWindowService();
    const accounts: unknown[] = [];
    service.onAccounts((state) => accounts.push(state));
    await flush();
    await service.connect('todo:todoist');
    shell.emit('onboarding:accounts', { connected: ['todo:todoist'] });
    expect(sent).toEqual([['onboarding:connect', 'todo:todoist']]);
    expect(accounts).toEqual([{ connected: ['todo:todoist'] }]);
  });
});

describe('onboarding window as a plain web page', () => {
  it('refuses open and connect, and does nothing else', async () => {
    const service = createOnboardingWindowService(false);
    for (const call of [service.open(null), service.connect('calendar:google')]) {
      await expect(call).rejects.toMatchObject({
        code: UNSUPPORTED_CAPABILITY_CODE,
        message: 'Unsupported system capability: window',
      });
    }
    await expect(service.setVisible(true)).resolves.toBeUndefined();
    await expect(service.close(true)).resolves.toBeUndefined();
  });
});
