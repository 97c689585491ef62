import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useEffect } from 'react';
import type { PermissionClient, PermissionState, PermissionStates, RequestAnswer } from './permissionClient';
import { guideTexts, requestWithGuide } from './permissionClient';
import { snapshotOf, stepButtonState, type GuideAccounts } from './guideSteps';
import { PermissionGuideFlow } from './PermissionGuideFlow';
import {
  MOVE_ON_MS,
  WAIT_POLL_LIMIT,
  WAIT_POLL_MS,
  usePermissionGuide,
  type PermissionGuide,
} from './usePermissionGuide';

/** A core that answers from a table the test changes, and records what it was asked. */
function fakeCore(initial: PermissionStates) {
  const states: PermissionStates = { ...initial };
  let listener: ((kind: string, status: PermissionState) => void) | null = null;
  const requests: { kind: string; title: string }[] = [];
  let answer: RequestAnswer | Error = 'guiding';
  const status = vi.fn(() => Promise.resolve({ ...states }));
  const client: PermissionClient = {
    available: true,
    status,
    request: vi.fn((kind: string, texts: { title: string }) => {
      requests.push({ kind, title: texts.title });
      return answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer);
    }),
    subscribe: (callback) => {
      listener = callback;
      return () => (listener = null);
    },
  };
  return {
    client,
    status,
    states,
    requests,
    answerWith: (next: RequestAnswer | Error) => (answer = next),
    emit: (kind: string, status: PermissionState) => listener?.(kind, status),
  };
}

const everything = (state: PermissionState): PermissionStates => ({
  notifications: state,
  reminders: state,
  microphone: state,
  'system-audio': state,
  location: state,
  accessibility: state,
  'screen-recording': state,
});

let guide: PermissionGuide;
const onClose = vi.fn();

function Harness(props: {
  core: ReturnType<typeof fakeCore>;
  accounts: GuideAccounts;
  home: number;
  variant?: 'window' | 'dialog';
  island?: boolean;
}) {
  guide = usePermissionGuide(true, props.accounts, {
    client: props.core.client,
    islandPreferences: () => Promise.resolve({ available: props.island ?? false, agentHooks: false }),
  });
  const { refresh, start } = guide;
  useEffect(() => {
    void refresh().then(() => start(props.home));
  }, [refresh, start, props.home]);
  return <PermissionGuideFlow variant={props.variant ?? 'dialog'} guide={guide} onClose={onClose} />;
}

const noAccounts: GuideAccounts = { snapshot: snapshotOf({ connected: [] }), connect: vi.fn() };
const flush = () => act(async () => undefined);
const page = () => Number(screen.getByTestId('permission-guide').dataset.page);

async function mount(states: PermissionStates, home = -1, extra: Partial<Parameters<typeof Harness>[0]> = {}) {
  const core = fakeCore(states);
  render(<Harness core={core} accounts={noAccounts} home={home} {...extra} />);
  await flush();
  await flush();
  return core;
}

beforeEach(() => {
  vi.useFakeTimers();
  onClose.mockReset();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the permission guide', () => {
  it('system audio reads unknown: Allow, then I Turned It On, which grants it and moves on after 900 ms', async () => {
    const core = await mount({ ...everything('granted'), 'system-audio': 'unknown' });
    // Steps without the island: notifications, accounts, location, accessibility, screen, microphone, system-audio.
    act(() => {
      guide.go(6);
    });
    fireEvent.click(screen.getByRole('button', { name: 'Allow' }));
    await flush();
    expect(core.requests).toEqual([{ kind: 'system-audio', title: guideTexts('system-audio', 'en').title }]);
    expect(guide.waiting).toBe('system-audio');
    expect(screen.getByText('Continues by itself once you turn it on in Settings')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'I Turned It On' }));
    await flush();
    expect(guide.statuses['system-audio']).toBe('granted');
    expect(guide.waiting).toBeNull();
    act(() => {
      vi.advanceTimersByTime(MOVE_ON_MS - 1);
    });
    expect(page()).toBe(6);
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(page()).toBe(7); // the summary; no account is connected yet
    expect(screen.getByText("1 left off; you'll be asked when a feature needs them")).toBeTruthy();
  });

  it('moves on by itself once when a step turns granted under the user, and not again after Back', async () => {
    const core = await mount({ ...everything('notDetermined') }, -1);
    act(() => {
      guide.go(2);
    }); // location
    act(() => {
      core.emit('location', 'granted');
    });
    act(() => {
      vi.advanceTimersByTime(MOVE_ON_MS);
    });
    expect(page()).toBe(3);
    fireEvent.click(screen.getByRole('button', { name: /Back/ }));
    expect(page()).toBe(2);
    act(() => {
      vi.advanceTimersByTime(MOVE_ON_MS * 3);
    });
    expect(page()).toBe(2);
    // Leaving the page before the delay cancels the move.
    act(() => {
      guide.go(4);
    });
    act(() => {
      core.emit('screen-recording', 'granted');
    });
    act(() => {
      guide.go(5);
    });
    act(() => {
      vi.advanceTimersByTime(MOVE_ON_MS * 2);
    });
    expect(page()).toBe(5);
  });

  it('ignores changes of reminders, which are no step of their own', async () => {
    const core = await mount(everything('notDetermined'));
    const before = { ...guide.statuses };
    act(() => {
      core.emit('reminders', 'granted');
    });
    expect(guide.statuses).toEqual(before);
    expect(guide.statuses.reminders).toBeUndefined();
    act(() => {
      core.emit('microphone', 'denied');
    });
    expect(guide.statuses.microphone).toBe('denied');
  });

  it('polls every 2 s while waiting and gives up after the 90th read', async () => {
    const core = await mount(everything('denied'));
    act(() => {
      guide.go(5);
    }); // microphone
    fireEvent.click(screen.getByRole('button', { name: 'Open Settings' }));
    await flush();
    expect(guide.waiting).toBe('microphone');
    const reads = core.status.mock.calls.length;
    await act(async () => vi.advanceTimersByTime(WAIT_POLL_MS * 3));
    expect(core.status.mock.calls.length).toBe(reads + 3);
    await act(async () => vi.advanceTimersByTime(WAIT_POLL_MS * (WAIT_POLL_LIMIT - 3)));
    expect(guide.waiting).toBeNull();
    await act(async () => vi.advanceTimersByTime(WAIT_POLL_MS * 5));
    expect(core.status.mock.calls.length).toBe(reads + WAIT_POLL_LIMIT);
  });

  it('Continue from the overview skips settled steps, and Back stops at the home page', async () => {
    await mount({ ...everything('granted'), microphone: 'notDetermined' }, -1);
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    expect(page()).toBe(1); // accounts: nothing connected
    act(() => {
      guide.goNext(1);
    });
    expect(page()).toBe(5); // microphone
    act(() => {
      guide.goNext(5);
    });
    expect(page()).toBe(guide.steps.length);
    for (let i = 0; i < 12; i += 1)
      act(() => {
        guide.back();
      });
    expect(page()).toBe(-1);
  });

  it('a failed request shows its text and keeps the state', async () => {
    const core = await mount(everything('notDetermined'));
    core.answerWith(new Error('通知请求失败'));
    act(() => {
      guide.go(0);
    });
    fireEvent.click(screen.getByRole('button', { name: 'Allow' }));
    await flush();
    expect(screen.getByRole('alert').textContent).toBe('通知请求失败');
    expect(guide.statuses.notifications).toBe('notDetermined');
    expect(guide.busy).toBeNull();
  });

  it('keys: Escape closes only the window variant; Enter on a button presses that button only', async () => {
    await mount(everything('notDetermined'), -2, { variant: 'dialog' });
    const root = screen.getByTestId('permission-guide');
    fireEvent.keyDown(root, { key: 'Escape' });
    expect(onClose).not.toHaveBeenCalled();
    const later = screen.getByRole('button', { name: 'Later' });
    fireEvent.keyDown(later, { key: 'Enter' });
    expect(page()).toBe(-2);
    fireEvent.keyDown(root, { key: 'Enter' });
    expect(page()).toBe(0); // Get Started
    cleanup();
    await mount(everything('notDetermined'), -1, { variant: 'window' });
    fireEvent.keyDown(screen.getByTestId('permission-guide'), { key: 'Escape' });
    expect(onClose).toHaveBeenCalledWith(false);
  });

  it('the agents step exists only with the island', async () => {
    await mount(everything('granted'), -1, { island: true });
    expect(guide.steps).toContain('agents');
    expect(guide.statuses.agents).toBe('notDetermined');
    expect(guide.remaining).toBe(2); // accounts and agents
  });
});

describe('permission rules', () => {
  it.each([
    ['granted', false, 'granted'],
    ['unsupported', true, 'granted'],
    ['unknown', false, 'allow'],
    ['unknown', true, 'confirm'],
    ['denied', false, 'settings'],
    ['denied', true, 'waiting'],
    ['notDetermined', false, 'allow'],
  ] as const)('state %s, waiting %s: the button is %s', (state, waiting, button) => {
    expect(stepButtonState(state, waiting)).toBe(button);
  });

  it.each([
    ['accessibility', 'Drag Zarp Calendar to the list above to allow Accessibility'],
    ['screen-recording', 'Drag Zarp Calendar to the list above to allow Screen Recording'],
    ['notifications', 'Turn on Allow Notifications'],
    ['microphone', 'Turn on Zarp Calendar above'],
    ['location', 'Turn on Zarp Calendar above'],
  ] as const)('the guide texts of %s', async (kind, title) => {
    const request = vi.fn((_kind: string, _texts: unknown) => Promise.resolve<RequestAnswer>('guiding'));
    const client = { available: true, status: vi.fn(), request, subscribe: vi.fn() } as unknown as PermissionClient;
    await expect(requestWithGuide(kind, client, 'en')).resolves.toBe('guiding');
    const texts = request.mock.calls[0][1] as ReturnType<typeof guideTexts>;
    expect(texts.title).toBe(title);
    expect(texts.appName).toBe('Zarp Calendar');
    expect(texts.granted).toBe('Allowed, returning to Zarp Calendar');
    expect(Object.keys(texts).sort()).toEqual(['appName', 'close', 'done', 'granted', 'hint', 'permission', 'title']);
  });
});
