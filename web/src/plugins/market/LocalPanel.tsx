// The packaged plugins of this device and account: one row each, and the
// selected one's desktop card with its actions.
import { useState } from 'react';
import type { Locale } from '../../shell/i18n';
import type { LocalPlugin, LocalPluginService, LocalPluginSnapshot } from '../localService';
import {
  DEV_PREFIX,
  DEV_UNAVAILABLE,
  desktopCard,
  OFFICIAL_FAILURE_PREFIX,
  pageContributions,
  secondsLeft,
  sessionFailed,
  sessionRunning,
} from './localPlugins';
import { useLocalPlugins } from './useLocalPlugins';
import { ConfirmDialog } from './ConfirmDialog';
import { marketText } from './texts';

interface Props {
  service: LocalPluginService;
  locale: Locale;
}

// The service records every failure in its snapshot; the rows add nothing.
const quietly = (work: Promise<unknown>) => void work.catch(() => undefined);

export function LocalPanel({ service, locale }: Props) {
  const snapshot = useLocalPlugins(service);
  const [removing, setRemoving] = useState<string | null>(null);
  // The service keeps what is selected; Close only puts the card away until the next Open.
  const [cardClosed, setCardClosed] = useState(false);
  if (snapshot.items.length === 0 || snapshot.error?.includes(DEV_UNAVAILABLE)) return null;
  const { busy, error } = snapshot;
  const selected = cardClosed ? undefined : snapshot.items.find((item) => item.manifest.id === snapshot.selected);

  return (
    <section className="market-panel local-panel" aria-label={marketText('local_title', locale)}>
      <h3>{marketText('local_title', locale)}</h3>
      <p className="market-panel-text">{marketText('local_scope_text', locale)}</p>
      {error !== null && !error.startsWith(OFFICIAL_FAILURE_PREFIX) && (
        <p className="market-error" role="alert">
          {marketText('local_failed', locale)}
        </p>
      )}
      <ul className="local-plugin-rows">
        {snapshot.items.map((item) => {
          const id = item.manifest.id;
          const rebuild = id.startsWith(DEV_PREFIX) && item.enabled && (!item.session || sessionFailed(item));
          return (
            <li key={id} className="local-plugin-row">
              <span className="local-plugin-id">{id}</span>
              <button
                type="button"
                disabled={busy || !item.enabled || pageContributions(item).length === 0}
                onClick={() => {
                  setCardClosed(false);
                  quietly(service.open(id));
                }}
              >
                {marketText('open', locale)}
              </button>
              <button type="button" disabled={busy} onClick={() => quietly(service.enable(id, !item.enabled))}>
                {marketText(item.enabled ? 'disable' : 'enable', locale)}
              </button>
              {rebuild && (
                <button type="button" disabled={busy} onClick={() => quietly(service.enable(id, true))}>
                  {marketText('rebuild', locale)}
                </button>
              )}
              <button type="button" disabled={busy} onClick={() => setRemoving(id)}>
                {marketText('uninstall', locale)}
              </button>
              {sessionFailed(item) && (
                <p className="market-error" role="alert">
                  {marketText('local_failed', locale)}
                </p>
              )}
            </li>
          );
        })}
      </ul>
      {selected && (
        <SelectedCard
          item={selected}
          snapshot={snapshot}
          service={service}
          locale={locale}
          onClose={() => setCardClosed(true)}
        />
      )}
      {removing !== null && (
        <ConfirmDialog
          title={marketText('uninstall', locale)}
          text={marketText('local_uninstall_text', locale)}
          confirm={marketText('uninstall', locale)}
          cancel={marketText('cancel', locale)}
          destructive
          focusCancel
          confirmDisabled={busy}
          onCancel={() => setRemoving(null)}
          onConfirm={() => {
            const id = removing;
            setRemoving(null);
            quietly(service.remove(id));
          }}
        />
      )}
    </section>
  );
}

function SelectedCard({
  item,
  snapshot,
  service,
  locale,
  onClose,
}: {
  item: LocalPlugin;
  snapshot: LocalPluginSnapshot;
  service: LocalPluginService;
  locale: Locale;
  onClose: () => void;
}) {
  const card = desktopCard(item);
  const title = card?.title || item.manifest.id;
  const live = item.enabled && item.grants.includes('ui.desktop') && sessionRunning(item) && card !== null;
  return (
    <section className="local-plugin-card" aria-label={title}>
      <header>
        <h4>{title}</h4>
        <button type="button" onClick={onClose}>
          {marketText('close', locale)}
        </button>
      </header>
      {live && card ? (
        <>
          <p>{card.text}</p>
          {card.deadline !== null && (
            <p className="local-plugin-deadline">
              {marketText('seconds_left', locale, { seconds: secondsLeft(card.deadline, snapshot.updatedAt) })}
            </p>
          )}
          <div className="market-panel-actions">
            {card.actions.map((action) => (
              <button
                key={action.command}
                type="button"
                onClick={() => quietly(service.command(item.manifest.id, action.command))}
              >
                {action.label}
              </button>
            ))}
          </div>
        </>
      ) : (
        <p>{marketText(item.enabled ? 'local_preparing' : 'local_disabled', locale)}</p>
      )}
    </section>
  );
}
