// The official countdown: its signed catalog, install or update to the newest
// release, open, check again and go back to the version an update replaced.
import { useEffect, useRef, useState } from 'react';
import type { Locale } from '../../shell/i18n';
import { failureText } from '../../workspace/failures';
import { OFFICIAL_PLUGIN_ID, type LocalPluginService } from '../localService';
import { DEV_UNAVAILABLE, newestRelease, OFFICIAL_FAILURE_PREFIX, type OfficialCatalog } from './localPlugins';
import { useLocalPlugins } from './useLocalPlugins';
import { ConfirmDialog } from './ConfirmDialog';
import { marketText } from './texts';

interface Props {
  service: LocalPluginService;
  locale: Locale;
}

type Confirming = 'install' | 'rollback' | null;

export function OfficialPanel({ service, locale }: Props) {
  const snapshot = useLocalPlugins(service);
  const [catalog, setCatalog] = useState<OfficialCatalog | null>(null);
  const [checking, setChecking] = useState(false);
  const [failed, setFailed] = useState(false);
  const [confirming, setConfirming] = useState<Confirming>(null);
  const scopeKey = useRef(snapshot.scopeKey);

  const check = () => {
    setChecking(true);
    service
      .officialCatalog()
      .then((answer) => setCatalog(answer as OfficialCatalog | null))
      .catch((error: unknown) => {
        if (!failureText(error).includes(DEV_UNAVAILABLE)) setFailed(true);
      })
      .finally(() => setChecking(false));
  };
  // The catalog is fetched once when the panel first shows.
  useEffect(check, [service]);

  // Another owner's scope: its dialogs and failures are not this one's.
  useEffect(() => {
    if (scopeKey.current === snapshot.scopeKey) return;
    scopeKey.current = snapshot.scopeKey;
    setConfirming(null);
    setFailed(false);
  }, [snapshot.scopeKey]);

  const installed = snapshot.items.find((item) => item.manifest.id === OFFICIAL_PLUGIN_ID);
  if (!catalog && !installed && !failed && !checking) return null;

  const newest = newestRelease(catalog);
  const installedVersion = installed?.manifest.version;
  const offerRelease = newest !== null && newest.version !== installedVersion;
  const busy = snapshot.busy;
  const showFailure = failed || (snapshot.error?.startsWith(OFFICIAL_FAILURE_PREFIX) ?? false);

  const run = (work: () => Promise<unknown>) => {
    const askedUnder = snapshot.scopeKey;
    setConfirming(null);
    work().catch(() => {
      if (service.getSnapshot().scopeKey === askedUnder) setFailed(true);
    });
  };

  return (
    <section className="market-panel official-panel" aria-label={marketText('official_title', locale)}>
      <h3>{marketText('official_title', locale)}</h3>
      {(installedVersion ?? newest?.version) && (
        <p className="official-version">{installedVersion ?? newest?.version}</p>
      )}
      <p className="market-panel-text">{marketText('local_scope_text', locale)}</p>
      <div className="market-panel-actions">
        {offerRelease && (
          <button type="button" disabled={busy} onClick={() => setConfirming('install')}>
            {marketText(installed ? 'update' : 'install', locale)}
          </button>
        )}
        {installed?.enabled && (
          <button type="button" disabled={busy} onClick={() => run(() => service.open(OFFICIAL_PLUGIN_ID))}>
            {marketText('open', locale)}
          </button>
        )}
        <button
          type="button"
          disabled={busy || checking}
          onClick={() => {
            setFailed(false);
            check();
          }}
        >
          {marketText('check_updates', locale)}
        </button>
        {installed?.previousVersion && (
          <button type="button" disabled={busy} onClick={() => setConfirming('rollback')}>
            {marketText('restore_previous', locale)}
          </button>
        )}
      </div>
      {busy && (
        <p className="market-panel-status" role="status">
          {marketText('official_busy', locale)}
        </p>
      )}
      {showFailure && (
        <p className="market-error" role="alert">
          {marketText('official_failed', locale)}
        </p>
      )}
      {confirming === 'install' && newest && (
        <ConfirmDialog
          title={marketText('official_title', locale)}
          text={marketText('official_install_text', locale)}
          confirm={marketText(installed ? 'update' : 'install', locale)}
          cancel={marketText('cancel', locale)}
          onCancel={() => setConfirming(null)}
          onConfirm={() => run(() => service.installOfficial(newest.version))}
        />
      )}
      {confirming === 'rollback' && (
        <ConfirmDialog
          title={marketText('restore_previous', locale)}
          text={marketText('official_rollback_text', locale)}
          confirm={marketText('restore_previous', locale)}
          cancel={marketText('cancel', locale)}
          onCancel={() => setConfirming(null)}
          onConfirm={() => run(() => service.rollbackOfficial())}
        />
      )}
    </section>
  );
}
