// The built-in plugin state of the open workspace, and the host operations
// the market and the settings run on it: each change is stored in the
// workspace at once, so both views always show the same state.
import { useCallback, useMemo, useSyncExternalStore } from 'react';
import type { WorkspaceStore } from '../../workspace/store';
import { createPluginApi, type PluginApi } from '../api';
import type { PluginPlatform, PluginState } from '../types';

export function usePluginState(store: WorkspaceStore): PluginState {
  const subscribe = useCallback((listener: () => void) => store.subscribe(listener), [store]);
  return useSyncExternalStore(subscribe, () => store.getState().plugins);
}

export function usePluginApi(store: WorkspaceStore, platform: PluginPlatform): PluginApi {
  return useMemo(() => createPluginApi({ store, platform }), [store, platform]);
}
