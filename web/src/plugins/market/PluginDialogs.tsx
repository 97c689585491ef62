// The market's dialogs for one built-in plugin: details with its permissions
// (which installs it or saves changed permissions), and the uninstall question
// with the choice to keep or erase its data.
import { useState } from 'react';
import type { Locale } from '../../shell/i18n';
import { permissionLabel, pluginDescription, pluginFailureText, pluginName } from '../texts';
import type { BuiltInPlugin, PluginPermission, PluginPlatform, PluginState } from '../types';
import { isPluginCompatible } from '../host';
import { defaultGrants, historyAction, installHistory, offeredPermissions, platformText } from './marketModel';
import { DOT, marketText } from './texts';
import { openPrivacyPage, privacyPageUrl } from './privacy';

export function PermissionsHint({ locale }: { locale: Locale }) {
  return <p className="market-muted">{marketText('permissions_hint', locale)}</p>;
}

/** What the plugin does with its data: a plugin that reads the screen sends it to the chosen AI when asked. */
export function DataNote({ plugin, locale }: { plugin: BuiltInPlugin; locale: Locale }) {
  const sends = plugin.manifest.permissions.includes('screen.read');
  return (
    <p className="market-muted">
      {marketText(sends ? 'data_text_screen' : 'data_text', locale)}{' '}
      {privacyPageUrl() && (
        <button type="button" className="link-button" onClick={() => openPrivacyPage()}>
          {marketText('privacy', locale)}
        </button>
      )}
    </p>
  );
}

/** The folded install history: local date and time, action and the grants after it. */
export function InstallHistory({ state, pluginId, locale }: { state: PluginState; pluginId: string; locale: Locale }) {
  const entries = installHistory(state, pluginId);
  if (entries.length === 0) return null;
  return (
    <details className="market-history">
      <summary>{marketText('history', locale)}</summary>
      <ol>
        {entries.map((entry) => (
          <li key={entry.id}>
            {[
              new Date(entry.createdAt).toLocaleString(locale === 'zh' ? 'zh-CN' : 'en'),
              historyAction(entry, locale),
              ...(entry.after?.grants ?? []).map((g) => permissionLabel(g, locale)),
            ].join(DOT)}
          </li>
        ))}
      </ol>
    </details>
  );
}

interface DetailsProps {
  plugin: BuiltInPlugin;
  state: PluginState;
  platform: PluginPlatform;
  locale: Locale;
  /** Stores the choice; throws the plugin failure when the host refuses it. */
  onConfirm: (grants: string[], aiEnabled: boolean) => void;
  onClose: () => void;
}

export function DetailsDialog({ plugin, state, platform, locale, onConfirm, onClose }: DetailsProps) {
  const { manifest } = plugin;
  const installation = state.installations[manifest.id];
  const compatible = isPluginCompatible(manifest, platform);
  const [grants, setGrants] = useState(() => defaultGrants(manifest, installation, platform));
  const [aiEnabled, setAiEnabled] = useState(installation?.aiEnabled ?? false);
  const [error, setError] = useState<string | null>(null);
  const name = pluginName(manifest.id, locale);
  const description = pluginDescription(manifest.id, locale);
  const { required, optional } = offeredPermissions(manifest, platform);
  const toggle = (permission: string, on: boolean) =>
    setGrants((current) => (on ? [...current, permission] : current.filter((g) => g !== permission)));
  const row = (permission: PluginPermission, isRequired: boolean) => (
    <label key={permission} className="market-permission">
      <input
        type="checkbox"
        checked={isRequired || grants.includes(permission)}
        disabled={isRequired}
        onChange={(e) => toggle(permission, e.target.checked)}
      />
      <span>{permissionLabel(permission, locale)}</span>
      <span className="market-muted">{marketText(isRequired ? 'required' : 'optional', locale)}</span>
    </label>
  );

  return (
    <div className="dialog-backdrop" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div className="dialog market-dialog" role="dialog" aria-modal="true" aria-label={name}>
        <h3>{name}</h3>
        <p>{description}</p>
        <dl className="market-facts">
          <dt>{marketText('publisher', locale)}</dt>
          <dd>{`${manifest.publisher}${DOT}${marketText('official', locale)}`}</dd>
          <dt>{marketText('version', locale)}</dt>
          <dd>{manifest.version}</dd>
        </dl>
        <p className="market-muted">{platformText(manifest, compatible, locale)}</p>
        {required.length + optional.length > 0 && (
          <section>
            <h4>{marketText('permissions', locale)}</h4>
            <PermissionsHint locale={locale} />
            {required.map((p) => row(p, true))}
            {optional.map((p) => row(p, false))}
          </section>
        )}
        <DataNote plugin={plugin} locale={locale} />
        {/* Only a plugin that offers the AI a tool has records to share. */}
        {manifest.contributions.some((c) => c.surface === 'ai-tool') && (
          <>
            <label className="market-permission">
              <input type="checkbox" checked={aiEnabled} onChange={(e) => setAiEnabled(e.target.checked)} />
              <span>{marketText('ai_allow', locale)}</span>
            </label>
            <p className="market-muted">{marketText('ai_hint', locale)}</p>
          </>
        )}
        <h4>{marketText('changelog', locale)}</h4>
        <p className="market-muted">{`1.0.0${DOT}${description}`}</p>
        <InstallHistory state={state} pluginId={manifest.id} locale={locale} />
        {error && (
          <p className="market-error" role="alert">
            {error}
          </p>
        )}
        <div className="market-confirm-buttons">
          <button type="button" onClick={onClose}>
            {marketText('cancel', locale)}
          </button>
          <button
            type="button"
            className="primary"
            disabled={!installation && !compatible}
            onClick={() => {
              try {
                onConfirm([...new Set([...required, ...grants])], aiEnabled);
              } catch (failure) {
                setError(pluginFailureText(failure, locale));
              }
            }}
          >
            {marketText(installation ? 'save_permissions' : 'confirm_install', locale)}
          </button>
        </div>
      </div>
    </div>
  );
}

/** Keep or erase: the choice the uninstall confirmation offers (keep by default). */
export function UninstallChoice({
  erase,
  onErase,
  locale,
}: {
  erase: boolean;
  onErase: (erase: boolean) => void;
  locale: Locale;
}) {
  return (
    <fieldset className="market-uninstall-choice">
      <label>
        <input type="radio" name="uninstall-data" checked={!erase} onChange={() => onErase(false)} />
        {marketText('uninstall_keep', locale)}
      </label>
      <label>
        <input type="radio" name="uninstall-data" checked={erase} onChange={() => onErase(true)} />
        {marketText('uninstall_erase', locale)}
      </label>
      {erase && (
        <p className="market-error" role="alert">
          {marketText('erase_warning', locale)}
        </p>
      )}
    </fieldset>
  );
}

export function UninstallDialog({
  pluginId,
  locale,
  onConfirm,
  onClose,
}: {
  pluginId: string;
  locale: Locale;
  onConfirm: (erase: boolean) => void;
  onClose: () => void;
}) {
  const [erase, setErase] = useState(false);
  return (
    <div className="dialog-backdrop" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div
        className="dialog market-dialog"
        role="alertdialog"
        aria-modal="true"
        aria-label={`${marketText('uninstall', locale)}${DOT}${pluginName(pluginId, locale)}`}
      >
        <h3>{marketText('uninstall', locale)}</h3>
        <p>{marketText('uninstall_text', locale)}</p>
        <UninstallChoice erase={erase} onErase={setErase} locale={locale} />
        <div className="market-confirm-buttons">
          <button type="button" onClick={onClose}>
            {marketText('cancel', locale)}
          </button>
          <button type="button" className={erase ? 'destructive' : undefined} onClick={() => onConfirm(erase)}>
            {marketText('uninstall', locale)}
          </button>
        </div>
      </div>
    </div>
  );
}
