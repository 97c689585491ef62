// The main window's plugin market, loaded on demand; a plugin opened from it
// shows its page through the host's page opener.
import { lazy, Suspense } from 'react';
import { useOptionalWorkspace } from '../workspace/WorkspaceProvider';
import { createPluginApi } from '../plugins/api';

const MarketPage = lazy(() => import('../plugins/market/MarketPage').then((m) => ({ default: m.MarketPage })));

export function MarketRoute() {
  const workspace = useOptionalWorkspace();
  const openPage = (pluginId: string) =>
    workspace && createPluginApi({ store: workspace.store }).openPluginPage(pluginId);
  return (
    <Suspense fallback={<div className="page-loading" aria-busy="true" />}>
      <MarketPage onOpenPage={openPage} />
    </Suspense>
  );
}
