// The main window's plugin market, loaded on demand.
import { lazy, Suspense } from 'react';

const MarketPage = lazy(() => import('../plugins/market/MarketPage').then((m) => ({ default: m.MarketPage })));

export function MarketRoute() {
  return (
    <Suspense fallback={<div className="page-loading" aria-busy="true" />}>
      <MarketPage />
    </Suspense>
  );
}
