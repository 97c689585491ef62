// Keeps the tracker's `enabled` flag in step with the usage plugin while the
// main window shows a workspace (the same rule as the other native-backed plugins).
import { followNativePlugin } from '../plugins/nativeServices';
import type { WorkspaceStore } from '../workspace/store';
import { USAGE_PLUGIN_ID } from './usagePlugin';
import type { UsageService } from './usageService';

export function followUsageTracker(
  store: WorkspaceStore,
  service: UsageService,
  target: Pick<Window, 'addEventListener' | 'removeEventListener'> = window,
): () => void {
  return followNativePlugin(store, USAGE_PLUGIN_ID, service, target);
}
