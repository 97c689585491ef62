// The first index of a large owner takes a while: the core reports how far a
// large update has got, and this keeps the latest report for one owner while
// items are still being indexed (null otherwise, and outside the desktop shell).
import { useEffect, useState } from 'react';
import { isDesktopShell } from '../ipc';
import { watchSearchIndexProgress, type SearchIndexProgress } from './searchIndex';

export function useSearchIndexProgress(owner: string): SearchIndexProgress | null {
  const [progress, setProgress] = useState<SearchIndexProgress | null>(null);
  useEffect(() => {
    setProgress(null);
    if (!isDesktopShell()) return undefined;
    return watchSearchIndexProgress((report) => {
      if (report.owner !== owner) return;
      setProgress(report.indexed < report.total ? report : null);
    });
  }, [owner]);
  return progress;
}
