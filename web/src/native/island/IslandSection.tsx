// The island's page of the settings dialog: the island's own preferences,
// read from the island and changed through it, one request at a time.
import { useEffect, useRef, useState } from 'react';
import { invoke, isDesktopShell, listen } from '../../ipc';
import { fixed, messageText, type Locale } from '../../shell/i18n';
import { islandPreferencesClient, type IslandPreferences } from './preferences';

const texts = {
  title: fixed('Island', '灵动岛'),
  enabled: fixed('Show the island', '显示灵动岛'),
  reset: fixed('Reset island settings', '恢复灵动岛默认设置'),
  unavailable: fixed('The island is not available in this build.', '此版本没有灵动岛。'),
};

export const islandSectionTitle = (locale: Locale) => messageText(texts.title, locale);

const invokeAny = (command: string, args?: Record<string, unknown>) => invoke<unknown>(command, args ?? {});
const listenAny = (event: string, handler: (event: { payload: unknown }) => void) => listen<unknown>(event, handler);

/** Runs requests one after the other, in the order they were queued. */
export function requestQueue() {
  let tail: Promise<unknown> = Promise.resolve();
  return <T,>(request: () => Promise<T>): Promise<T> => {
    const next = tail.then(request, request);
    tail = next.catch(() => undefined);
    return next;
  };
}

export function IslandSection({ locale }: { locale: Locale }) {
  const client = useRef(islandPreferencesClient(invokeAny, listenAny, isDesktopShell())).current;
  const queue = useRef(requestQueue()).current;
  const [preferences, setPreferences] = useState<IslandPreferences | null>(null);
  const [failure, setFailure] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    client.preferences().then(
      (p) => live && setPreferences(p),
      (e: unknown) => live && setFailure(String(e)),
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

  const send = (request: () => Promise<IslandPreferences>) =>
    queue(request).then(
      (p) => {
        setFailure(null);
        setPreferences(p);
      },
      (e: unknown) => {
        setFailure(String(e));
        client.preferences().then(setPreferences, () => undefined);
      },
    );

  const available = preferences?.available === true;
  return (
    <section className="settings-page" data-testid="settings-island">
      <h3>{messageText(texts.title, locale)}</h3>
      {failure && (
        <p className="settings-failure" role="alert">
          {failure}
        </p>
      )}
      {preferences && !available && <p>{messageText(texts.unavailable, locale)}</p>}
      <label>
        <input
          type="checkbox"
          disabled={!available}
          checked={preferences?.enabled === true}
          onChange={(event) => {
            const enabled = event.target.checked;
            if (preferences?.enabled === enabled) return;
            setPreferences({ ...preferences, enabled });
            void send(() => client.setEnabled(enabled));
          }}
        />{' '}
        {messageText(texts.enabled, locale)}
      </label>
      <p>
        <button type="button" disabled={!available} onClick={() => void send(() => client.resetPreferences())}>
          {messageText(texts.reset, locale)}
        </button>
      </p>
    </section>
  );
}
