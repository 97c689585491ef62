// Keeps the window's local plugin list fresh while it shows a workspace: a
// scope for the workspace's owner (again at every owner change) and a list
// refresh every second; the scope is given back when the window lets go.
import type { Workspace } from '../../workspace/workspace';
import type { LocalPluginService } from './localPluginService';

export const REFRESH_MS = 1000;

export function followLocalPlugins(
  workspace: Pick<Workspace, 'store' | 'scope'>,
  service: LocalPluginService,
  timers: { setInterval: typeof setInterval; clearInterval: typeof clearInterval } = globalThis,
): () => void {
  let asked: string | null = null;
  const rescope = () => {
    if (!workspace.scope.bound()) return;
    const key = `${workspace.scope.epoch()}\u0000${workspace.scope.id()}`;
    if (key === asked) return;
    asked = key;
    // The service keeps the failure in its snapshot; the panels show it.
    service.scope(workspace.scope.id(), workspace.scope.epoch()).catch(() => undefined);
  };
  service.start();
  rescope();
  const unsubscribe = workspace.store.subscribe(rescope);
  const tick = timers.setInterval(() => void service.refresh(), REFRESH_MS);
  let done = false;
  return () => {
    if (done) return;
    done = true;
    timers.clearInterval(tick);
    unsubscribe();
    void service.stop();
  };
}
