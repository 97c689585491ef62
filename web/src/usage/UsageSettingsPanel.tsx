// The usage plugin's settings panel in the settings dialog: the recording
// switch (which also gives the agreement), the title and site switches, and
// the way to the page. Installing the plugin counts as agreement.
import { useCallback } from 'react';
import type { Locale } from '../shell/i18n';
import { useOptionalWorkspace } from '../workspace/WorkspaceProvider';
import { UsageRecordingControls } from './UsageRecordingControls';
import { pluginFailureText, usageText } from './texts';
import { installUsagePlugin, usageGranted, usageInstalled } from './usagePlugin';
import { usageService as sharedService, type UsagePreferences, type UsageService } from './usageService';
import { useUsageStatus, useWorkspacePlugins } from './useUsageStatus';
import './usage.css';

interface Props {
  locale: Locale;
  onOpenPage: () => void;
  service?: UsageService;
  onFailure?: (text: string) => void;
}

export function UsageSettingsPanel({ locale, onOpenPage, service = sharedService(), onFailure }: Props) {
  const store = useOptionalWorkspace()?.store;
  const plugins = useWorkspacePlugins(store);
  const state = store?.getState();
  const granted = state ? usageGranted(state) : false;
  const { status, setStatus, reload } = useUsageStatus(service, plugins);
  const fail = useCallback((e: unknown) => onFailure?.(pluginFailureText(e, locale)), [onFailure, locale]);
  const configure = useCallback(
    async (changes: Partial<UsagePreferences>) => {
      try {
        const next = await service.configure({ enabled: granted, ...changes });
        setStatus(next);
        return next;
      } catch (e) {
        fail(e);
        return undefined;
      }
    },
    [service, granted, setStatus, fail],
  );
  if (!service.available) return <p>{usageText('usage_web_unavailable', locale)}</p>;
  const preferences = status?.preferences;
  const on = !!preferences && preferences.allowed && !preferences.paused && granted;
  return (
    <div className="usage-settings">
      <h3>{usageText('plugin_usage', locale)}</h3>
      {store && state && !usageInstalled(state) && (
        <p>
          {usageText('plugin_not_installed', locale)}{' '}
          <button type="button" onClick={() => void installUsagePlugin(store, service).then(reload, fail)}>
            {usageText('plugin_install', locale)}
          </button>
        </p>
      )}
      <label className="usage-switch">
        <input
          type="checkbox"
          role="switch"
          checked={on}
          disabled={!granted || !status}
          onChange={(e) =>
            void configure(
              preferences?.allowed ? { paused: !e.target.checked } : { paused: !e.target.checked, allowed: true },
            )
          }
        />
        <span>{usageText('usage_recording', locale)}</span>
      </label>
      <p className="usage-hint">{usageText(on ? 'usage_pause_tip' : 'usage_paused_toast', locale)}</p>
      <UsageRecordingControls locale={locale} status={status} granted={granted} configure={configure} reload={reload} />
      <p>
        {usageText('usage_rules_edit', locale)}{' '}
        <span className="usage-muted">{usageText('usage_rules_in_page', locale)}</span>{' '}
        <button type="button" onClick={onOpenPage}>
          {usageText('plugin_open', locale)}
        </button>
      </p>
    </div>
  );
}
