import { act, renderHook } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { DAY_LAYOUT_KEY, useBlocksLayout } from '../../calendar/BlocksDay';
import type { CalendarView } from '../../calendar/dates';
import { createWorkspace } from '../../workspace/workspace';
import { createPluginApi } from '../api';
import { installPlugin, pluginData, setPluginEnabled } from '../host';

beforeEach(() => localStorage.clear());

describe('Time Blocks', () => {
  it('offers the Blocks view once installed; the chosen layout and the sleep hours go through the plugin', () => {
    const workspace = createWorkspace();
    const { store } = workspace;
    const { result, rerender } = renderHook(({ view }) => useBlocksLayout(workspace, view), {
      initialProps: { view: 'day' as CalendarView },
    });
    expect(result.current.offered).toBe(false);

    act(() =>
      store.setState({ plugins: installPlugin(store.getState().plugins, 'zarp.blocks', ['storage'], 'web', 0) }),
    );
    expect(result.current).toMatchObject({ offered: true, active: false, sleep: { start: 23, end: 7 } });
    act(() => result.current.choose(true));
    expect(result.current.active).toBe(true);
    expect(JSON.parse(localStorage.getItem(DAY_LAYOUT_KEY)!)).toEqual({ blocks: true });
    rerender({ view: 'week' });
    expect(result.current.active).toBe(false);

    act(() => result.current.setSleep({ start: 22, end: 6 }));
    expect(pluginData(store.getState().plugins, 'zarp.blocks').sleep).toEqual({ start: 22, end: 6 });
    expect(result.current.sleep).toEqual({ start: 22, end: 6 });

    act(() => store.setState({ plugins: setPluginEnabled(store.getState().plugins, 'zarp.blocks', false, 1) }));
    expect(result.current.offered).toBe(false);
  });

  it('takes whole hours from 0 to 23 only', () => {
    const workspace = createWorkspace();
    const { store } = workspace;
    store.setState({ plugins: installPlugin(store.getState().plugins, 'zarp.blocks', ['storage'], 'web', 0) });
    const api = createPluginApi({ store });
    for (const args of [{ start: 24, end: 7 }, { start: 1.5, end: 7 }, { start: '23', end: 7 }, { start: 23 }])
      expect(() => api.runPluginCommand('zarp.blocks', 'sleep', args)).toThrow('plugin_invalid_command');
    api.runPluginCommand('zarp.blocks', 'sleep', { start: 22, end: 22 });
    expect(pluginData(store.getState().plugins, 'zarp.blocks').sleep).toEqual({ start: 22, end: 22 });
  });
});
