// For repositories that other writers share: look for outside changes when the
// user comes back to the window, when the repository says so, and every 30 s.
import type { WorkspaceRepository } from './repository';

export const EXTERNAL_REFRESH_INTERVAL_MS = 30_000;

export function refreshOnReturn(repository: WorkspaceRepository, refresh: () => Promise<void>): () => void {
  if (!repository.unchangedSinceBaseline) return () => undefined;
  const check = () => {
    void refresh();
  };
  const onVisibility = () => {
    if (document.visibilityState === 'visible') check();
  };
  window.addEventListener('focus', check);
  document.addEventListener('visibilitychange', onVisibility);
  const interval = setInterval(check, EXTERNAL_REFRESH_INTERVAL_MS);
  const unsubscribe = repository.subscribeChanges?.(check);
  return () => {
    window.removeEventListener('focus', check);
    document.removeEventListener('visibilitychange', onVisibility);
    clearInterval(interval);
    unsubscribe?.();
  };
}
