// The plugin market page of the main window: the official countdown and the
// local plugins (desktop only), then the built-in plugins to install, open,
// configure and remove.
import { useState } from 'react';
import { currentLocale, type Locale } from '../../shell/i18n';
import { useOptionalWorkspace } from '../../workspace/WorkspaceProvider';
import type { WorkspaceStore } from '../../workspace/store';
import { currentPluginPlatform } from '../api';
import { builtInPlugin } from '../registry';
import { pluginFailureText } from '../texts';
import type { PluginPlatform } from '../types';
import { BuiltInList } from './BuiltInList';
import { installBuiltIn, uninstallBuiltIn } from './builtInSteps';
import type { NativeServices } from '../nativeServices';
import { localPluginService, type LocalPluginService } from '../localService';
import { LocalPanel } from './LocalPanel';
import { OfficialPanel } from './OfficialPanel';
import { DetailsDialog, UninstallDialog } from './PluginDialogs';
import { showsPackagedPanels } from './platform';
import { usePluginApi, usePluginState } from './usePluginState';
import { marketText } from './texts';
import './market.css';

interface Props {
  /** Shows a built-in plugin's page in the main window. */
  onOpenPage: (pluginId: string) => void;
  locale?: Locale;
  platform?: PluginPlatform;
  service?: LocalPluginService;
  /** The native services the usage, clipboard and screen cat plugins switch (the program's own by default). */
  nativeServices?: NativeServices;
}

export function MarketPage({
  onOpenPage,
  locale = currentLocale(),
  platform = currentPluginPlatform(),
  service,
  nativeServices,
}: Props) {
  const workspace = useOptionalWorkspace();
  const local = service ?? localPluginService();
  return (
    <section className="market-page" aria-label={marketText('market_title', locale)}>
      <h2>{marketText('market_title', locale)}</h2>
      {showsPackagedPanels(platform) && (
        <>
          <OfficialPanel service={local} locale={locale} />
          <LocalPanel service={local} locale={locale} />
        </>
      )}
      <p className="market-hint">{marketText('market_hint', locale)}</p>
      {workspace && (
        <BuiltInMarket
          store={workspace.store}
          platform={platform}
          locale={locale}
          onOpenPage={onOpenPage}
          services={nativeServices}
        />
      )}
    </section>
  );
}

function BuiltInMarket({
  store,
  platform,
  locale,
  onOpenPage,
  services,
}: {
  store: WorkspaceStore;
  platform: PluginPlatform;
  locale: Locale;
  onOpenPage: (pluginId: string) => void;
  services?: NativeServices;
}) {
  const state = usePluginState(store);
  const api = usePluginApi(store, platform);
  const [details, setDetails] = useState<string | null>(null);
  const [uninstalling, setUninstalling] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const showFailure = (failure: unknown) => setError(pluginFailureText(failure, locale));
  const attempt = (work: () => void | Promise<void>) => {
    setError(null);
    try {
      void work()?.catch(showFailure);
    } catch (failure) {
      showFailure(failure);
    }
  };
  const detailsPlugin = details ? builtInPlugin(details) : undefined;

  return (
    <>
      {error && !details && !uninstalling && (
        <p className="market-error" role="alert">
          {error}
        </p>
      )}
      <BuiltInList
        state={state}
        platform={platform}
        locale={locale}
        actions={{
          open: onOpenPage,
          details: (id) => {
            setError(null);
            setDetails(id);
          },
          setEnabled: (id, enabled) => attempt(() => api.setPluginEnabled(id, enabled)),
          uninstall: (id) => {
            setError(null);
            setUninstalling(id);
          },
        }}
      />
      {detailsPlugin && (
        <DetailsDialog
          plugin={detailsPlugin}
          state={state}
          platform={platform}
          locale={locale}
          onClose={() => setDetails(null)}
          onConfirm={(grants, aiEnabled) => {
            // A refusal stays in the dialog (it throws); nothing is stored.
            const activation = installBuiltIn(store, platform, detailsPlugin.manifest.id, grants, aiEnabled, services);
            setDetails(null);
            activation.catch(showFailure);
          }}
        />
      )}
      {uninstalling && (
        <UninstallDialog
          pluginId={uninstalling}
          locale={locale}
          onClose={() => setUninstalling(null)}
          onConfirm={(erase) => {
            const id = uninstalling;
            setUninstalling(null);
            attempt(() => uninstallBuiltIn(store, id, erase, services));
          }}
        />
      )}
    </>
  );
}
