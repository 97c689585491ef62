// The window-title and site switches, shared by the usage page's settings
// card and the plugin's settings panel.
import type { Locale } from '../shell/i18n';
import { requestWithGuide } from '../permissions/permissionClient';
import { usageText } from './texts';
import type { UsageConfig, UsagePreferences, UsageStatus } from './usageService';

interface Props {
  locale: Locale;
  status: UsageStatus | null;
  granted: boolean;
  configure: (changes: Partial<UsagePreferences>) => Promise<UsageStatus | undefined>;
  reload: () => void;
}

export function UsageRecordingControls({ locale, status, granted, configure, reload }: Props) {
  const preferences = status?.preferences;
  const disabled = !granted || !preferences?.allowed;
  const askAccessibility = async () => {
    await requestWithGuide('accessibility').catch(() => undefined);
    reload();
  };
  const missingAccessibility = preferences?.titles === true && status?.accessibility === false;
  return (
    <div className="usage-switches">
      <label className="usage-switch">
        <input
          type="checkbox"
          role="switch"
          checked={preferences?.titles ?? false}
          disabled={disabled}
          onChange={(e) => {
            const on = e.target.checked;
            void configure({ titles: on }).then((next) =>
              on && next && !next.accessibility ? askAccessibility() : undefined,
            );
          }}
        />
        <span>{usageText('usage_record_titles', locale)}</span>
      </label>
      {missingAccessibility ? (
        <p className="usage-hint">
          {usageText('usage_accessibility_missing', locale)}{' '}
          <button type="button" onClick={() => void askAccessibility()}>
            {usageText('usage_grant_accessibility', locale)}
          </button>
        </p>
      ) : (
        <p className="usage-hint">{usageText('usage_record_titles_hint', locale)}</p>
      )}
      <label className="usage-switch">
        <input
          type="checkbox"
          role="switch"
          checked={preferences?.sites ?? false}
          disabled={disabled}
          onChange={(e) => void configure({ sites: e.target.checked })}
        />
        <span>{usageText('usage_record_sites', locale)}</span>
      </label>
      <p className="usage-hint">{usageText('usage_record_sites_hint', locale)}</p>
    </div>
  );
}

export type { UsageConfig };
