// The island's page of the settings dialog: the island's own preferences,
// read from the island and changed through it, one request at a time.
import { useState } from 'react';
import { fixed, messageText, type Locale } from '../../shell/i18n';
import { type IslandPreferences } from './preferences';
import { useIslandPreferences } from './useIslandPreferences';

const texts = {
  title: fixed('Island', '灵动岛'),
  enabled: fixed('Show the island', '显示灵动岛'),
  reset: fixed('Reset island settings', '恢复灵动岛默认设置'),
  unavailable: fixed('The island is not available in this build.', '此版本没有灵动岛。'),
};

export const islandSectionTitle = (locale: Locale) => messageText(texts.title, locale);

export function IslandSection({ locale }: { locale: Locale }) {
  const [failure, setFailure] = useState<string | null>(null);
  const { client, queue, preferences, setPreferences } = useIslandPreferences((e) => setFailure(String(e)));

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
