// Keeps the tracker's `enabled` flag in step with the usage plugin while the
// main window shows a workspace: at start, on every change of the plugin
// state and when the window gains focus; false when the window goes away.
// Failures are ignored: the next occasion sends the flag again.
import type { WorkspaceStore } from '../workspace/store';
import { usageGranted } from './usagePlugin';
import type { UsageService } from './usageService';

export function followUsageTracker(
  store: WorkspaceStore,
  service: UsageService,
  target: Pick<Window, 'addEventListener' | 'removeEventListener'> = window,
): () => void {
  if (!service.available) return () => undefined;
  const send = (enabled: boolean) => void service.configure({ enabled }).catch(() => undefined);
  let plugins = store.getState().plugins;
  send(usageGranted(store.getState()));
  const stopStore = store.subscribe(() => {
    const state = store.getState();
    if (state.plugins === plugins) return;
    plugins = state.plugins;
    send(usageGranted(state));
  });
  const onFocus = () => send(usageGranted(store.getState()));
  target.addEventListener('focus', onFocus);
  return () => {
    stopStore();
    target.removeEventListener('focus', onFocus);
    send(false);
  };
}
