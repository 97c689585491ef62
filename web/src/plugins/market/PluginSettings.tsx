// The settings dialog's plugin pages: "All plugins" (switches for the
// built-in plugins, the local plugins panel) and one page per built-in plugin
// (how it works, its settings, its permissions, its data).
import { useState, type KeyboardEvent } from 'react';
import type { Locale } from '../../shell/i18n';
import type { WorkspaceStore } from '../../workspace/store';
import { UsageSettingsPanel } from '../../usage/UsageSettingsPanel';
import { currentPluginPlatform, pluginPageComponent, type PluginApi } from '../api';
import { isPluginCompatible, pluginData, PLUGIN_INCOMPATIBLE } from '../host';
import { BUILT_IN_PLUGINS, builtInPlugin } from '../registry';
import { permissionLabel, pluginDescription, pluginFailureText, pluginManual, pluginName } from '../texts';
import type { BuiltInPlugin, PluginPlatform, PluginState } from '../types';
import { PluginIcon } from './PluginIcon';
import { localPluginService } from '../localService';
import { LocalPanel } from './LocalPanel';
import { useIslandTabs } from './islandTabs';
import { installBuiltIn, uninstallBuiltIn } from './builtInSteps';
import { dataRetained, defaultGrants, offeredPermissions, platformLine, settingsSearchMatches } from './marketModel';
import { DataNote, InstallHistory, PermissionsHint, UninstallChoice } from './PluginDialogs';
import { PomodoroSettings, SleepSettings } from './PluginSettingsFields';
import { showsPackagedPanels } from './platform';
import { DOT, marketText } from './texts';
import { usePluginApi, usePluginState } from './usePluginState';
import './market.css';

interface Props {
  store: WorkspaceStore;
  locale: Locale;
  /** The plugin whose page shows first; the list when absent. */
  initialPluginId?: string;
  platform?: PluginPlatform;
  /** Leaves the dialog for the market or a plugin's page. */
  onOpenMarket: () => void;
  onOpenPage: (pluginId: string) => void;
}

/** Turning the switch: install with the default grants, or enable or disable the installation. */
export function togglePlugin(
  store: WorkspaceStore,
  api: PluginApi,
  plugin: BuiltInPlugin,
  platform: PluginPlatform,
): Promise<void> {
  const id = plugin.manifest.id;
  const installation = store.getState().plugins.installations[id];
  const compatible = isPluginCompatible(plugin.manifest, platform);
  if (!installation?.enabled && !compatible) throw new Error(PLUGIN_INCOMPATIBLE);
  if (!installation) return installBuiltIn(store, platform, id, defaultGrants(plugin.manifest, undefined, platform));
  api.setPluginEnabled(id, !installation.enabled);
  return Promise.resolve();
}

export function PluginSettings({
  store,
  locale,
  initialPluginId,
  platform = currentPluginPlatform(),
  onOpenMarket,
  onOpenPage,
}: Props) {
  const state = usePluginState(store);
  const api = usePluginApi(store, platform);
  const [open, setOpen] = useState<string | undefined>(initialPluginId);
  const [notice, setNotice] = useState<string | null>(null);
  const showFailure = (failure: unknown) => setNotice(pluginFailureText(failure, locale));
  const attempt = (work: () => void | Promise<void>) => {
    setNotice(null);
    try {
      void work()?.catch(showFailure);
    } catch (failure) {
      showFailure(failure);
    }
  };
  const plugin = open ? builtInPlugin(open) : undefined;
  const common = { store, state, platform, locale, attempt, api };

  return (
    <section className="settings-page plugin-settings" data-testid="settings-plugins">
      {notice && (
        <p className="settings-failure" role="alert">
          {notice}
        </p>
      )}
      {plugin ? (
        <PluginPage
          {...common}
          plugin={plugin}
          onBack={() => setOpen(undefined)}
          onOpenPage={onOpenPage}
          onUninstalled={() => setOpen(undefined)}
        />
      ) : (
        <AllPlugins {...common} onOpenMarket={onOpenMarket} onOpenPlugin={setOpen} />
      )}
    </section>
  );
}

interface CommonProps {
  store: WorkspaceStore;
  state: PluginState;
  platform: PluginPlatform;
  locale: Locale;
  api: PluginApi;
  attempt: (work: () => void | Promise<void>) => void;
}

function PluginSwitch({
  plugin,
  store,
  state,
  platform,
  locale,
  api,
  attempt,
}: CommonProps & { plugin: BuiltInPlugin }) {
  const id = plugin.manifest.id;
  const compatible = isPluginCompatible(plugin.manifest, platform);
  const installation = state.installations[id];
  return (
    <label className="plugin-switch" title={compatible ? undefined : marketText('unavailable', locale)}>
      <input
        type="checkbox"
        role="switch"
        aria-label={marketText('plugin_toggle', locale, { name: pluginName(id, locale) })}
        checked={installation?.enabled === true}
        disabled={!compatible}
        onChange={() => attempt(() => togglePlugin(store, api, plugin, platform))}
      />
      {!compatible && <span className="market-muted">{marketText('unavailable', locale)}</span>}
    </label>
  );
}

function AllPlugins(props: CommonProps & { onOpenMarket: () => void; onOpenPlugin: (id: string) => void }) {
  const { state, platform, locale, onOpenMarket, onOpenPlugin } = props;
  const [search, setSearch] = useState('');
  const island = useIslandTabs(locale);
  const enabled =
    BUILT_IN_PLUGINS.filter((p) => state.installations[p.manifest.id]?.enabled).length +
    island.tabs.filter((t) => t.enabled).length;
  const shown = BUILT_IN_PLUGINS.filter((p) =>
    settingsSearchMatches(search, [
      pluginName(p.manifest.id, locale),
      pluginDescription(p.manifest.id, locale),
      p.manifest.id,
    ]),
  );
  const shownTabs = island.tabs.filter((t) => settingsSearchMatches(search, [t.name, t.key]));
  const clearOnEscape = (e: KeyboardEvent) => {
    if (e.key !== 'Escape' || search === '') return;
    e.stopPropagation();
    setSearch('');
  };

  return (
    <>
      <h3>{marketText('all_plugins', locale)}</h3>
      <p className="market-muted">{marketText('plugins_summary', locale, { count: enabled })}</p>
      <button type="button" onClick={onOpenMarket}>
        {marketText('add_from_market', locale)}
      </button>
      {showsPackagedPanels(platform) && <LocalPanel service={localPluginService()} locale={locale} />}
      <input
        type="search"
        aria-label={marketText('search_placeholder', locale)}
        placeholder={marketText('search_placeholder', locale)}
        value={search}
        onChange={(e) => setSearch(e.target.value)}
        onKeyDown={clearOnEscape}
      />
      {shown.length + shownTabs.length === 0 && <p className="market-muted">{marketText('no_results', locale)}</p>}
      {shown.length > 0 && (
        <section aria-label={marketText('app_plugins', locale)}>
          <h4>{marketText('app_plugins', locale)}</h4>
          <ul className="plugin-settings-rows">
            {shown.map((plugin) => {
              const id = plugin.manifest.id;
              const installation = state.installations[id];
              const name = pluginName(id, locale);
              return (
                <li key={id} className="plugin-settings-row" data-plugin-id={id}>
                  <PluginIcon pluginId={id} />
                  <div className="plugin-settings-main">
                    <strong>{name}</strong>{' '}
                    <span className="market-muted">{`v${plugin.manifest.version}${DOT}${plugin.manifest.publisher}`}</span>{' '}
                    <span className="market-status">{platformLine(plugin.manifest, locale)}</span>
                    {!installation && dataRetained(state, id) && (
                      <span className="market-muted">{marketText('data_retained', locale)}</span>
                    )}
                    <p className="market-description two-lines">{pluginDescription(id, locale)}</p>
                  </div>
                  {installation?.enabled && (
                    <button
                      type="button"
                      aria-label={marketText('plugin_open_settings', locale, { name })}
                      onClick={() => onOpenPlugin(id)}
                    >
                      ⚙
                    </button>
                  )}
                  <PluginSwitch {...props} plugin={plugin} />
                </li>
              );
            })}
          </ul>
        </section>
      )}
      {shownTabs.length > 0 && (
        <section aria-label={marketText('island_plugins', locale)}>
          <h4>{marketText('island_plugins', locale)}</h4>
          <ul className="plugin-settings-rows">
            {shownTabs.map((tab) => (
              <li key={tab.key} className="plugin-settings-row">
                <strong className="plugin-settings-main">{tab.name}</strong>
                <input
                  type="checkbox"
                  role="switch"
                  aria-label={marketText('plugin_toggle', locale, { name: tab.name })}
                  checked={tab.enabled}
                  onChange={(e) => island.setShown(tab.key, e.target.checked)}
                />
              </li>
            ))}
          </ul>
        </section>
      )}
    </>
  );
}

function PluginPage(
  props: CommonProps & {
    plugin: BuiltInPlugin;
    onBack: () => void;
    onOpenPage: (id: string) => void;
    onUninstalled: () => void;
  },
) {
  const { plugin, store, state, platform, locale, attempt, onBack, onOpenPage, onUninstalled } = props;
  const { manifest } = plugin;
  const id = manifest.id;
  const installation = state.installations[id];
  const compatible = isPluginCompatible(manifest, platform);
  const enabled = installation?.enabled === true;
  const usable = enabled && compatible;
  const name = pluginName(id, locale);
  const description = pluginDescription(id, locale);
  const { required, optional } = offeredPermissions(manifest, platform);
  const [uninstallOpen, setUninstallOpen] = useState(false);
  const [erase, setErase] = useState(false);
  const changeGrant = (permission: string, on: boolean) =>
    attempt(() => {
      const grants = installation?.grants ?? [];
      const next = on ? [...grants, permission] : grants.filter((g) => g !== permission);
      return installBuiltIn(store, platform, id, next, installation?.aiEnabled ?? false);
    });

  return (
    <article className="plugin-settings-page" aria-label={name}>
      <button type="button" onClick={onBack}>
        {marketText('back', locale)}
      </button>
      <header className="plugin-settings-header">
        <PluginIcon pluginId={id} />
        <h3>{name}</h3>
        <span className="market-muted">
          {[`v${manifest.version}`, manifest.publisher, marketText('official', locale)].join(DOT)}
        </span>
        <span className="market-status">{platformLine(manifest, locale)}</span>
        <PluginSwitch {...props} />
        {usable && pluginPageComponent(state, id) && (
          <button type="button" onClick={() => onOpenPage(id)}>
            {marketText('open', locale)}
          </button>
        )}
      </header>
      <p>{description}</p>
      {!enabled && (
        <p className="market-muted">{marketText(installation ? 'off_installed' : 'off_not_installed', locale)}</p>
      )}

      <h4>{marketText('how_it_works', locale)}</h4>
      <ol>
        {pluginManual(id, locale).map((line) => (
          <li key={line}>{line}</li>
        ))}
      </ol>

      <PluginOwnSettings {...props} usable={usable} />

      <h4>{marketText('permissions', locale)}</h4>
      {required.length + optional.length === 0 ? (
        <>
          <p>{marketText('needs_no_permissions', locale)}</p>
          <p className="market-muted">{marketText('needs_no_permissions_text', locale)}</p>
        </>
      ) : (
        <>
          <PermissionsHint locale={locale} />
          {required.map((p) => (
            <p key={p} className="market-permission">
              <span>{permissionLabel(p, locale)}</span>
              <span className="market-muted">{marketText('required', locale)}</span>
            </p>
          ))}
          {optional.map((p) => (
            <label key={p} className="market-permission">
              <input
                type="checkbox"
                role="switch"
                checked={installation?.grants.includes(p) === true}
                disabled={!installation || !compatible}
                onChange={(e) => changeGrant(p, e.target.checked)}
              />
              <span>{permissionLabel(p, locale)}</span>
            </label>
          ))}
        </>
      )}
      {manifest.contributions.some((c) => c.surface === 'ai-tool') && (
        <>
          <label className="market-permission">
            <input
              type="checkbox"
              role="switch"
              checked={installation?.aiEnabled === true}
              disabled={!installation || !compatible}
              onChange={(e) =>
                attempt(() => installBuiltIn(store, platform, id, installation?.grants ?? [], e.target.checked))
              }
            />
            <span>{marketText('ai_allow', locale)}</span>
          </label>
          <p className="market-muted">{marketText('ai_hint', locale)}</p>
        </>
      )}
      <DataNote plugin={plugin} locale={locale} />

      <h4>{marketText('data', locale)}</h4>
      <p className="market-muted">
        {marketText('changelog', locale)}: {`${manifest.version}${DOT}${description}`}
      </p>
      <InstallHistory state={state} pluginId={id} locale={locale} />
      {installation && (
        <section className="plugin-settings-uninstall">
          <h5>{marketText('uninstall', locale)}</h5>
          <p className="market-muted">
            {marketText(id === 'zarp.pomodoro' ? 'uninstall_text' : 'uninstall_others_text', locale)}
          </p>
          {uninstallOpen ? (
            <>
              <UninstallChoice erase={erase} onErase={setErase} locale={locale} />
              <button
                type="button"
                className={erase ? 'destructive' : undefined}
                onClick={() =>
                  attempt(() => {
                    const removal = uninstallBuiltIn(store, id, erase);
                    onUninstalled();
                    return removal;
                  })
                }
              >
                {marketText('uninstall', locale)}
              </button>
              <button type="button" onClick={() => setUninstallOpen(false)}>
                {marketText('cancel', locale)}
              </button>
            </>
          ) : (
            <button type="button" onClick={() => setUninstallOpen(true)}>
              {marketText('uninstall_ellipsis', locale)}
            </button>
          )}
        </section>
      )}
    </article>
  );
}

/** The plugin's own settings: the pomodoro's lengths, the time blocks' sleep hours, usage recording. */
function PluginOwnSettings({
  plugin,
  state,
  platform,
  locale,
  api,
  attempt,
  usable,
  onOpenPage,
}: CommonProps & { plugin: BuiltInPlugin; usable: boolean; onOpenPage: (id: string) => void }) {
  const id = plugin.manifest.id;
  const data = pluginData(state, id);
  const run = (command: string, args: Record<string, unknown>) =>
    attempt(() => api.runPluginCommand(id, command, args));
  let body: React.ReactNode = null;
  if (id === 'zarp.pomodoro') body = <PomodoroSettings data={data} locale={locale} disabled={!usable} run={run} />;
  else if (id === 'zarp.blocks') body = <SleepSettings data={data} locale={locale} disabled={!usable} run={run} />;
  else if (id === 'zarp.usage')
    body =
      platform === 'web' ? (
        <p className="market-muted">{marketText('usage_desktop_only', locale)}</p>
      ) : (
        <UsageSettingsPanel locale={locale} onOpenPage={() => onOpenPage(id)} />
      );
  if (!body) return null;
  return (
    <section className="plugin-own-settings" aria-disabled={!usable}>
      <h4>{marketText('settings', locale)}</h4>
      {!usable && <p className="market-muted">{marketText('settings_off', locale)}</p>}
      {body}
    </section>
  );
}
