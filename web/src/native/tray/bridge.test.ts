// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPluginApi } from '../../plugins/api';
import { setPluginEnabled } from '../../plugins/host';
import type { Block } from '../../workspace/records';
import { defaultWorkspaceState } from '../../workspace/state';
import { createWorkspaceStore } from '../../workspace/store';
import { trayAgenda } from './agenda';
import { startTrayBridge } from './bridge';

const TODAY = '2026-12-17';
const at = (h: number, m: number) => new Date(2026, 11, 17, h, m).getTime();

function block(id: string, startMin: number, endMin: number, extra: Partial<Block> = {}): Block {
  return { id, title: id, date: TODAY, startMin, endMin, category: 'focus', status: 'confirmed', ...extra };
}

describe('the tray agenda', () => {
  const agendaAt = (now: number, blocks: Block[], rangeHours = 24) =>
    trayAgenda({ ...defaultWorkspaceState(), blocks, trayRangeHours: rangeHours }, now);
  const ids = (a: ReturnType<typeof agendaAt>) => [a.focus?.id ?? null, ...a.upcoming.map((r) => r.id)];

  it('chooses the focus and the rows after it by the table', () => {
    const now = at(10, 0);
    const cases: [Block[], (string | null)[]][] = [
      [
        [block('started', 590, 650), block('soon', 605, 660)],
        ['started', 'soon'],
      ],
      [[block('soon', 605, 660)], ['soon']],
      [
        [block('later', 700, 720), block('first', 590, 700), block('second', 595, 610)],
        ['first', 'second', 'later'],
      ],
      [[block('ended', 500, 600)], [null]],
      [[block('day', 0, 1440, { allDay: true }), block('draft', 620, 660, { status: 'proposed' })], [null]],
      [[block('far', 25 * 60 + 600, 25 * 60 + 660)], [null]],
      [[block('#deep  work #x', 630, 660)], ['#deep  work #x']],
    ];
    for (const [blocks, expected] of cases) expect(ids(agendaAt(now, blocks))).toEqual(expected);
    expect(agendaAt(now, [block('#deep  work #x', 630, 660)]).focus?.title).toBe('work');
    const meeting = block('m', 630, 660, {
      link: 'see https://example.com',
      location: 'https://meet.google.com/a-b-c.',
    });
    expect(agendaAt(now, [meeting]).focus?.link).toBe('https://meet.google.com/a-b-c');
  });
});

describe('the tray bridge', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(at(9, 50));
  });
  afterEach(() => vi.useRealTimers());

  function bridge(blocks: Block[]) {
    const store = createWorkspaceStore();
    store.setState({ blocks, ready: true });
    const calls: [string, unknown][] = [];
    let failNext = false;
    const invoke = vi.fn((command: string, args?: Record<string, unknown>) => {
      calls.push([command, args]);
      if (failNext) {
        failNext = false;
        return Promise.reject(new Error('refused'));
      }
      return Promise.resolve(null);
    });
    const handlers = new Map<string, (event: { payload: unknown }) => void>();
    const visited: string[] = [];
    const stop = startTrayBridge({
      store,
      invoke,
      listen: (event, handler) => {
        handlers.set(event, handler);
        return Promise.resolve(() => undefined);
      },
      locale: () => 'en',
      epoch: () => 0,
      navigate: (to) => visited.push(to),
      openSettings: () => undefined,
      notify: () => undefined,
      log: () => undefined,
    });
    const sent = (command: string) => calls.filter(([c]) => c === command);
    const emit = (event: string, payload: unknown = null) => handlers.get(event)!({ payload });
    return { store, sent, stop, emit, visited, failNext: () => (failNext = true) };
  }

  it('sends the agenda again only when it changed, for example when an event starts', async () => {
    const { sent, stop } = bridge([block('a', 600, 660), block('b', 620, 680)]);
    expect(sent('set_tray_upcoming')).toHaveLength(1);
    expect(sent('set_tray_preferences')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(30_000); // 09:50:30, nothing moved
    expect(sent('set_tray_upcoming')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(10 * 60_000); // 10:00:30, "a" has started: same order, same rows
    expect(sent('set_tray_upcoming')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(60 * 60_000); // "a" has ended
    const last = sent('set_tray_upcoming').at(-1)![1] as { focus: { id: string } };
    expect(last.focus.id).toBe('b');
    expect(sent('set_tray_preferences')).toHaveLength(1);
    stop();
  });

  it('coalesces changes within 250 ms and retries a failed push on the next pass', async () => {
    const { store, sent, stop, failNext } = bridge([]);
    failNext();
    store.setState({ blocks: [block('x', 650, 700)] });
    await vi.advanceTimersByTimeAsync(100);
    store.setState({ blocks: [block('x', 650, 700), block('y', 710, 720)] });
    await vi.advanceTimersByTimeAsync(249);
    expect(sent('set_tray_upcoming')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent('set_tray_upcoming')).toHaveLength(2); // refused
    await vi.advanceTimersByTimeAsync(30_000);
    expect(sent('set_tray_upcoming')).toHaveLength(3); // the same agenda, sent again
    stop();
  });

  it('pushes a running timer once, and again when it pauses', async () => {
    const { store, sent, stop } = bridge([]);
    const initial = sent('set_plugin_focus').length;
    expect(sent('set_plugin_focus')[0][1]).toEqual({ focus: null });
    createPluginApi({ store }).runPluginContribution(
      'island',
      { pluginId: 'zarp.pomodoro', contributionId: 'island', command: 'start' },
      { minutes: 25 },
    );
    await vi.advanceTimersByTimeAsync(5_000);
    expect(sent('set_plugin_focus')).toHaveLength(initial + 1);
    const running = sent('set_plugin_focus').at(-1)![1] as { focus: { status: string; deadline: number } };
    expect(running.focus.status).toBe('running');
    expect(running.focus.deadline).toBe(at(9, 50) + 25 * 60_000);
    createPluginApi({ store }).runPluginContribution('tray', {
      pluginId: 'zarp.pomodoro',
      contributionId: 'tray',
      command: 'pause',
    });
    expect(sent('set_plugin_focus')).toHaveLength(initial + 2);
    expect(sent('set_plugin_focus').at(-1)![1]).toMatchObject({
      focus: { status: 'paused', deadline: null, remainingMs: 25 * 60_000 - 5_000 },
    });
    stop();
  });

  it('tray actions open the pomodoro page; a tray start links the timer to the event', () => {
    const { store, stop, emit } = bridge([block('m', 600, 660)]);
    const opened: unknown[] = [];
    const onOpen = (event: Event) => opened.push((event as CustomEvent).detail);
    window.addEventListener('zarp-open-plugin', onOpen);
    emit('tray-start-focus', { id: 'm', title: 'm' });
    expect(store.getState().plugins.data['zarp.pomodoro']?.timer).toMatchObject({ target: { id: 'm' } });
    const timerId = (store.getState().plugins.data['zarp.pomodoro'].timer as { id: string }).id;
    emit('tray-plugin', { pluginId: 'zarp.pomodoro', contributionId: 'tray', instanceId: timerId, command: 'pause' });
    expect(store.getState().plugins.data['zarp.pomodoro'].timer).toMatchObject({ status: 'paused' });
    emit('tray-plugin', 'open');
    expect(opened).toEqual(['zarp.pomodoro', 'zarp.pomodoro', 'zarp.pomodoro']);
    window.removeEventListener('zarp-open-plugin', onOpen);
    stop();
  });

  it('a tray start with no plugin to start focus opens the plugin market, and starts nothing', () => {
    const { store, stop, emit, visited } = bridge([block('m', 600, 660)]);
    const plugins = store.getState().plugins;
    store.setState({ plugins: setPluginEnabled(plugins, 'zarp.pomodoro', false, 0) });
    emit('tray-start-focus', { id: 'm', title: 'm' });
    expect(visited).toEqual(['/market']);
    expect(store.getState().plugins.data['zarp.pomodoro']?.timer ?? null).toBeNull();
    stop();
  });

  it('after a wake past the end time, the timer completes before the next push', () => {
    const { store, sent, stop, emit } = bridge([]);
    createPluginApi({ store }).runPluginContribution(
      'island',
      { pluginId: 'zarp.pomodoro', contributionId: 'island', command: 'start' },
      { minutes: 25 },
    );
    const pushes = sent('set_plugin_focus').length;
    // The machine slept: the clock moved on, no interval ran.
    vi.setSystemTime(at(9, 50) + 40 * 60_000);
    emit('plugin-runtime-wake');
    expect(sent('set_plugin_focus')).toHaveLength(pushes + 1);
    expect(sent('set_plugin_focus').at(-1)![1]).toEqual({ focus: null });
    expect(store.getState().plugins.focusRecords).toMatchObject([
      { outcome: 'completed', endedAt: at(9, 50) + 25 * 60_000 },
    ]);
    stop();
  });
});

describe('the tray reminders through the bridge', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(at(9, 0));
  });
  afterEach(() => vi.useRealTimers());

  function bridge(status: string, enabled: { on: boolean }) {
    const store = createWorkspaceStore();
    store.setState({ blocks: [block('a', 600, 660), block('b', 540, 580)], ready: true });
    const calls: [string, unknown][] = [];
    const invoke = vi.fn((command: string, args?: Record<string, unknown>) => {
      calls.push([command, args]);
      return Promise.resolve(command === 'notification_status' ? status : null);
    });
    let changed = () => {};
    const stop = startTrayBridge({
      store,
      invoke,
      listen: () => Promise.resolve(() => undefined),
      locale: () => 'en',
      epoch: () => 0,
      noticesEnabled: () => enabled.on,
      onNoticesChange: (listener) => {
        changed = listener;
        return () => undefined;
      },
      navigate: () => undefined,
      openSettings: () => undefined,
      notify: () => undefined,
      log: () => undefined,
    });
    const sent = (command: string) => calls.filter(([c]) => c === command);
    return { sent, stop, toggle: () => changed() };
  }

  it('sends the reminders of rows not yet started, and none when switched off', async () => {
    const enabled = { on: true };
    const { sent, stop, toggle } = bridge('authorized', enabled);
    const first = sent('notification_schedule')[0][1] as { notices: { key: string; at: number }[] };
    expect(first.notices.map((n) => n.key)).toEqual([`a@${at(10, 0)}`]);
    expect(first.notices[0].at).toBe(at(9, 50));
    await vi.advanceTimersByTimeAsync(30_000);
    expect(sent('notification_schedule')).toHaveLength(1); // unchanged: not sent again
    enabled.on = false;
    toggle();
    expect(sent('notification_schedule').at(-1)![1]).toEqual({ notices: [] });
    await Promise.resolve();
    expect(sent('notification_request')).toHaveLength(0);
    stop();
  });

  it('asks for the permission at start only while it is not determined and reminders are on', async () => {
    for (const [status, on, asked] of [
      ['notDetermined', true, 1],
      ['authorized', true, 0],
      ['notDetermined', false, 0],
    ] as const) {
      const { sent, stop } = bridge(status, { on });
      await vi.advanceTimersByTimeAsync(0);
      expect(sent('notification_request'), `${status} ${on}`).toHaveLength(asked);
      stop();
    }
  });
});
