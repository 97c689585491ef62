// The main window's plugin market, loaded on demand; a plugin opened from it
// shows its page.
import { lazy, Suspense } from 'react';
import { useNavigate } from 'react-router-dom';
import { useOptionalWorkspace } from '../workspace/WorkspaceProvider';
import { pluginPageComponent } from '../plugins/api';

const MarketPage = lazy(() => import('../plugins/market/MarketPage').then((m) => ({ default: m.MarketPage })));

export function MarketRoute() {
  const navigate = useNavigate();
  const workspace = useOptionalWorkspace();
  const openPage = (pluginId: string) => {
    const component = workspace && pluginPageComponent(workspace.store.getState().plugins, pluginId);
    if (component) navigate(`/plugin/${component}`);
  };
  return (
    <Suspense fallback={<div className="page-loading" aria-busy="true" />}>
      <MarketPage onOpenPage={openPage} />
    </Suspense>
  );
}
