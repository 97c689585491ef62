// The settings dialog's "Permissions" section: each permission this build
// uses with its state, and the way into the permission guide.
import { useEffect, useState } from 'react';
import { messageText, type Locale } from '../shell/i18n';
import { permissionClient, visiblePermissions, type PermissionClient, type PermissionStates } from './permissionClient';
import { openPermissionGuide } from './PermissionGuideHost';
import { permissionLabels, permissionText } from './texts';

export const permissionsSectionTitle = (locale: Locale) => permissionText('settings_title', locale);

function stateText(state: string | undefined, locale: Locale) {
  if (state === 'granted') return permissionText('state_granted', locale);
  if (state === 'unsupported') return permissionText('state_unsupported', locale);
  if (state === 'denied') return permissionText('state_denied', locale);
  return permissionText('state_other', locale);
}

export function PermissionsSection({
  locale,
  onOpenGuide,
  client = permissionClient(),
}: {
  locale: Locale;
  onOpenGuide: () => void;
  client?: PermissionClient;
}) {
  const [states, setStates] = useState<PermissionStates>({});
  useEffect(() => {
    let live = true;
    client.status().then(
      (next) => live && setStates(next),
      () => undefined,
    );
    const stop = client.subscribe((kind, status) => setStates((old) => ({ ...old, [kind]: status })));
    return () => {
      live = false;
      stop();
    };
  }, [client]);

  return (
    <section className="settings-section permissions-section" data-testid="settings-permissions">
      <ul>
        {visiblePermissions().map((kind) => (
          <li key={kind} data-kind={kind}>
            <span className="pg-row-text">
              <strong>{messageText(permissionLabels[kind].name, locale)}</strong>
              <small>{messageText(permissionLabels[kind].use, locale)}</small>
            </span>
            <span className={`pg-state pg-state-${states[kind] ?? 'unknown'}`}>{stateText(states[kind], locale)}</span>
          </li>
        ))}
      </ul>
      {client.available && (
        <button
          type="button"
          onClick={() => {
            onOpenGuide();
            openPermissionGuide();
          }}
        >
          {permissionText('settings_open_guide', locale)}
        </button>
      )}
    </section>
  );
}
