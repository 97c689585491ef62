// The local plugin service's snapshot as a React value.
import { useCallback, useSyncExternalStore } from 'react';
import type { LocalPluginService, LocalPluginSnapshot } from '../localService';

export function useLocalPlugins(service: LocalPluginService): LocalPluginSnapshot {
  const subscribe = useCallback((listener: () => void) => service.subscribe(listener), [service]);
  return useSyncExternalStore(
    subscribe,
    () => service.getSnapshot(),
    () => service.getServerSnapshot(),
  );
}
