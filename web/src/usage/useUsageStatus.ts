// The tracker's status as the usage views keep it: loaded when shown, when
// the window gains focus and when the plugin state changes; while it names
// no scope yet, again a second after each arrival. A failed load keeps the
// last status.
import { useCallback, useEffect, useState, useSyncExternalStore } from 'react';
import type { WorkspaceState } from '../workspace/state';
import type { WorkspaceStore } from '../workspace/store';
import type { UsageService, UsageStatus } from './usageService';

export const SCOPE_RETRY_MS = 1000;

export function useWorkspacePlugins(store: WorkspaceStore | undefined): WorkspaceState['plugins'] | undefined {
  const subscribe = useCallback((listener: () => void) => store?.subscribe(listener) ?? (() => {}), [store]);
  return useSyncExternalStore(subscribe, () => store?.getState().plugins);
}

export function useUsageStatus(service: UsageService, plugins: unknown) {
  const [status, setStatus] = useState<UsageStatus | null>(null);
  const [tick, setTick] = useState(0);
  const reload = useCallback(() => setTick((t) => t + 1), []);
  useEffect(() => {
    if (!service.available) return;
    let live = true;
    let retry: ReturnType<typeof setTimeout> | undefined;
    service.status().then(
      (next) => {
        if (!live) return;
        setStatus(next);
        if (next.scope === null) retry = setTimeout(reload, SCOPE_RETRY_MS);
      },
      () => undefined,
    );
    return () => {
      live = false;
      if (retry) clearTimeout(retry);
    };
  }, [service, plugins, tick, reload]);
  useEffect(() => {
    window.addEventListener('focus', reload);
    return () => window.removeEventListener('focus', reload);
  }, [reload]);
  return { status, setStatus, reload };
}
