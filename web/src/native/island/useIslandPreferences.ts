// The island's preferences as a page holds them: read once, kept in step with
// the island's own changes, and changed one request at a time.
import { useEffect, useRef, useState } from 'react';
import { invoke, isDesktopShell, listen } from '../../ipc';
import { islandPreferencesClient, type IslandPreferences } from './preferences';

const invokeAny = (command: string, args?: Record<string, unknown>) => invoke<unknown>(command, args ?? {});
const listenAny = (event: string, handler: (event: { payload: unknown }) => void) => listen<unknown>(event, handler);

/** Runs requests one after the other, in the order they were queued. */
export function requestQueue() {
  let tail: Promise<unknown> = Promise.resolve();
  return <T>(request: () => Promise<T>): Promise<T> => {
    const next = tail.then(request, request);
    tail = next.catch(() => undefined);
    return next;
  };
}

/** `onReadFailure` hears a failed first read (not called once unmounted). */
export function useIslandPreferences(onReadFailure?: (error: unknown) => void) {
  const client = useRef(islandPreferencesClient(invokeAny, listenAny, isDesktopShell())).current;
  const queue = useRef(requestQueue()).current;
  const [preferences, setPreferences] = useState<IslandPreferences | null>(null);
  const readFailure = useRef(onReadFailure);
  readFailure.current = onReadFailure;
  useEffect(() => {
    let live = true;
    client.preferences().then(
      (p) => live && setPreferences(p),
      (e: unknown) => live && readFailure.current?.(e),
    );
    const stop = client.subscribePreferences((p) => live && setPreferences(p));
    return () => {
      live = false;
      void stop.then(
        (unlisten) => unlisten(),
        () => undefined,
      );
    };
  }, [client]);
  return { client, queue, preferences, setPreferences };
}
