// The market's list of built-in plugins: the tabs, the search, one card per
// plugin with its status, and the "More" menu of an installed one.
import { useState } from 'react';
import type { Locale } from '../../shell/i18n';
import { isPluginCompatible } from '../host';
import { BUILT_IN_PLUGINS } from '../registry';
import { pluginDescription, pluginName } from '../texts';
import type { BuiltInPlugin, PluginPlatform, PluginState } from '../types';
import { PluginIcon } from './PluginIcon';
import { dataRetained, marketSearchMatches, platformText } from './marketModel';
import { DOT, marketText } from './texts';

export type MarketTab = 'discover' | 'installed';

export interface BuiltInActions {
  open: (pluginId: string) => void;
  details: (pluginId: string) => void;
  setEnabled: (pluginId: string, enabled: boolean) => void;
  uninstall: (pluginId: string) => void;
}

interface Props {
  state: PluginState;
  platform: PluginPlatform;
  locale: Locale;
  actions: BuiltInActions;
  plugins?: readonly BuiltInPlugin[];
}

const hasPage = (plugin: BuiltInPlugin) => plugin.manifest.contributions.some((c) => c.surface === 'page');

export function BuiltInList({ state, platform, locale, actions, plugins = BUILT_IN_PLUGINS }: Props) {
  const [tab, setTab] = useState<MarketTab>('discover');
  const [search, setSearch] = useState('');
  const shown = plugins.filter(
    (p) =>
      (tab === 'discover' || state.installations[p.manifest.id] !== undefined) &&
      marketSearchMatches(search, pluginName(p.manifest.id, locale), p.manifest),
  );

  return (
    <>
      <div className="market-tabs" role="tablist">
        {(['discover', 'installed'] as const).map((t) => (
          <button key={t} type="button" role="tab" aria-selected={tab === t} onClick={() => setTab(t)}>
            {marketText(t === 'discover' ? 'tab_discover' : 'tab_installed', locale)}
          </button>
        ))}
        <input
          type="search"
          aria-label={marketText('search_placeholder', locale)}
          placeholder={marketText('search_placeholder', locale)}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
      </div>
      {shown.length === 0 ? (
        search.trim() !== '' ? (
          <p className="market-muted">{marketText('no_results', locale)}</p>
        ) : (
          <div className="market-empty">
            <p>{marketText('none_installed', locale)}</p>
            <p className="market-muted">{marketText('none_installed_hint', locale)}</p>
          </div>
        )
      ) : (
        <ul className="market-grid">
          {shown.map((plugin) => (
            <PluginCard
              key={plugin.manifest.id}
              plugin={plugin}
              state={state}
              platform={platform}
              locale={locale}
              actions={actions}
            />
          ))}
        </ul>
      )}
    </>
  );
}

function PluginCard({
  plugin,
  state,
  platform,
  locale,
  actions,
}: {
  plugin: BuiltInPlugin;
  state: PluginState;
  platform: PluginPlatform;
  locale: Locale;
  actions: BuiltInActions;
}) {
  const [menuOpen, setMenuOpen] = useState(false);
  const { manifest } = plugin;
  const id = manifest.id;
  const installation = state.installations[id];
  const compatible = isPluginCompatible(manifest, platform);
  const name = pluginName(id, locale);
  const opens = !!installation?.enabled && compatible && hasPage(plugin);
  const pick = (run: () => void) => () => {
    setMenuOpen(false);
    run();
  };

  return (
    <li className="market-card" data-plugin-id={id}>
      <button
        type="button"
        className="market-card-main"
        aria-label={`${name}${DOT}${marketText(opens ? 'open' : 'details', locale)}`}
        onClick={() => (opens ? actions.open(id) : actions.details(id))}
      >
        <span className="market-card-head">
          <PluginIcon pluginId={id} />
          <strong>{name}</strong>
          {installation && (
            <span className="market-status">
              {marketText(installation.enabled ? 'status_enabled' : 'status_disabled', locale)}
            </span>
          )}
        </span>
        <p className="market-description">{pluginDescription(id, locale)}</p>
        <span className="market-muted">{platformText(manifest, compatible, locale)}</span>
        {!installation && dataRetained(state, id) && (
          <span className="market-muted">{marketText('data_retained', locale)}</span>
        )}
      </button>
      {installation ? (
        <>
          <button
            type="button"
            aria-haspopup="menu"
            aria-expanded={menuOpen}
            aria-label={`${marketText('more', locale)}${DOT}${name}`}
            onClick={() => setMenuOpen(!menuOpen)}
          >
            {marketText('more', locale)}
          </button>
          {menuOpen && (
            <div className="market-menu" role="menu">
              {hasPage(plugin) && (
                <button
                  type="button"
                  role="menuitem"
                  disabled={!installation.enabled || !compatible}
                  onClick={pick(() => actions.open(id))}
                >
                  {marketText('open', locale)}
                </button>
              )}
              <button type="button" role="menuitem" onClick={pick(() => actions.details(id))}>
                {marketText('details', locale)}
              </button>
              <button
                type="button"
                role="menuitem"
                disabled={!installation.enabled && !compatible}
                onClick={pick(() => actions.setEnabled(id, !installation.enabled))}
              >
                {marketText(installation.enabled ? 'disable' : 'enable', locale)}
              </button>
              <hr />
              <button type="button" role="menuitem" className="destructive" onClick={pick(() => actions.uninstall(id))}>
                {marketText('uninstall', locale)}
              </button>
            </div>
          )}
        </>
      ) : (
        <button type="button" disabled={!compatible} onClick={() => actions.details(id)}>
          {marketText('install', locale)}
        </button>
      )}
    </li>
  );
}
