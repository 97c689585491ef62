// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  PERMISSION_GUIDE_FINISHED_EVENT,
  PERMISSION_GUIDE_KEY,
  appearanceOfTheme,
  createOnboardingGuide,
  readPermissionGuide,
  type OnboardingAccounts,
} from './onboardingGuide';
import type { OnboardingRequestHandlers, OnboardingWindowService } from './onboardingWindow';

// The onboarding window as main sees it: the test plays the other window.
function setup() {
  let handlers: OnboardingRequestHandlers | undefined;
  const log: unknown[] = [];
  const service = {
    open: vi.fn(async (appearance: unknown) => void log.push(['open', appearance])),
    setVisible: vi.fn(async (visible: boolean) => void log.push(['visible', visible])),
    onRequest: vi.fn((h: OnboardingRequestHandlers) => {
      handlers = h;
      return () => {
        if (handlers === h) handlers = undefined;
        log.push('stopped');
      };
    }),
    sendAccounts: vi.fn(async (state: unknown) => void log.push(['accounts', state])),
    onAccounts: vi.fn(),
    ready: vi.fn(),
    connect: vi.fn(),
    close: vi.fn(),
  } satisfies OnboardingWindowService;
  let state = { connected: [] as string[] };
  const accountListeners = new Set<() => void>();
  const accounts: OnboardingAccounts = {
    state: () => state,
    subscribe: (l) => (accountListeners.add(l), () => accountListeners.delete(l)),
    connect: vi.fn(async (provider) => {
      log.push(['connect flow', provider]);
      state = { connected: [...state.connected, provider] };
    }),
  };
  const finished = vi.fn();
  window.addEventListener(PERMISSION_GUIDE_FINISHED_EVENT, finished);
  const guide = createOnboardingGuide({ service, accounts, now: () => new Date(Date.UTC(2026, 11, 16, 9, 30)) });
  return {
    guide,
    service,
    log,
    finished,
    handlers: () => handlers!,
    changeAccounts(connected: string[]) {
      state = { connected };
      accountListeners.forEach((l) => l());
    },
    accountListeners,
  };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => localStorage.clear());

describe("main's side of the onboarding guide", () => {
  it('opens with the appearance of the theme', async () => {
    const s = setup();
    await s.guide.open('auto');
    await s.guide.open('default-dark');
    await s.guide.open('default');
    expect(s.service.open.mock.calls.map(([a]) => a)).toEqual([null, 'dark', 'light']);
    // Each open first stops the listeners of the one before.
    expect(s.log.filter((e) => e === 'stopped')).toHaveLength(2);
    expect(appearanceOfTheme('auto')).toBeNull();
  });

  it('sends the accounts on ready and on every change while open', async () => {
    const s = setup();
    await s.guide.open('auto');
    s.handlers().ready();
    s.changeAccounts(['calendar:google']);
    expect(s.log.filter((e) => Array.isArray(e) && e[0] === 'accounts')).toEqual([
      ['accounts', { connected: [] }],
      ['accounts', { connected: ['calendar:google'] }],
    ]);
  });

  it('hides the guide while a connection runs in main, then shows it with the new accounts', async () => {
    const s = setup();
    await s.guide.open('auto');
    s.handlers().connect('calendar:caldav');
    await settle();
    expect(s.log.slice(1)).toEqual([
      ['visible', false],
      ['connect flow', 'calendar:caldav'],
      ['visible', true],
      ['accounts', { connected: ['calendar:caldav'] }],
    ]);
  });

  it.each([
    [false, 'skipped'],
    [true, 'completed'],
  ])('closed with %s stores "%s", tells the page and stops listening', async (completed, status) => {
    const s = setup();
    await s.guide.open('auto');
    s.handlers().ready();
    s.handlers().closed(completed);
    expect(JSON.parse(localStorage.getItem(PERMISSION_GUIDE_KEY)!)).toEqual({
      status,
      version: 2,
      at: '2026-12-16T09:30:00.000Z',
    });
    expect(readPermissionGuide()?.status).toBe(status);
    expect(s.finished).toHaveBeenCalledTimes(1);
    expect(s.log[s.log.length - 1]).toBe('stopped');
    expect(s.accountListeners.size).toBe(0);
    expect(s.guide.isOpen()).toBe(false);
  });

  it('a failing open stops the listeners and passes the failure on', async () => {
    const s = setup();
    s.service.open.mockRejectedValueOnce(new Error('a window labelled onboarding exists'));
    await expect(s.guide.open('auto')).rejects.toThrow('a window labelled onboarding exists');
    expect(s.log).toEqual(['stopped']);
  });

  it.each([
    ['missing', null],
    ['damaged', '{oops'],
    ['of the first version', '{"status":"completed","version":1,"at":"2026-01-01T00:00:00.000Z"}'],
    ['without a version', '{"status":"skipped"}'],
    ['with an unknown outcome', '{"status":"maybe","version":2}'],
  ])('reads a record %s as none: the guide has not run', (_, stored) => {
    if (stored !== null) localStorage.setItem(PERMISSION_GUIDE_KEY, stored);
    expect(readPermissionGuide()).toBeNull();
  });
});
