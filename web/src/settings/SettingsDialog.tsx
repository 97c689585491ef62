import { useEffect, useRef, useState } from 'react';
import { currentLocale, type Locale } from '../shell/i18n';
import { updateService, updateStore } from '../update';
import { useUpdateState } from '../update/hooks';
import { aboutBadge } from '../update/surface';
import { settingsSections } from './sections';
import { settingsText } from './texts';
import { PLUGIN_TAB_PREFIX } from '../plugins/market/PluginsSection';

interface Props {
  onClose: () => void;
  initialSection?: string;
  locale?: Locale;
}

/** The settings dialog: a sidebar of sections and the chosen section's page. */
export function SettingsDialog({ onClose, initialSection, locale = currentLocale() }: Props) {
  const updateState = useUpdateState(updateStore);
  const sections = settingsSections({ aboutBadge: aboutBadge(updateService.available, updateState), initialSection });
  // A plugin's own tab ("plugin:" and its id) is a page of the plugins section.
  const opening = initialSection?.startsWith(PLUGIN_TAB_PREFIX) ? 'plugins' : initialSection;
  const [current, setCurrent] = useState(() => sections.find((s) => s.id === opening)?.id ?? sections[0].id);
  const dialog = useRef<HTMLDivElement>(null);
  useEffect(() => dialog.current?.focus(), []);
  const section = sections.find((s) => s.id === current) ?? sections[0];

  return (
    <div className="dialog-backdrop" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div
        ref={dialog}
        className="dialog settings-dialog"
        role="dialog"
        aria-modal="true"
        aria-label={settingsText('settings_title', locale)}
        tabIndex={-1}
        onKeyDown={(e) => e.key === 'Escape' && onClose()}
      >
        <nav className="settings-nav">
          <h2>{settingsText('settings_title', locale)}</h2>
          {sections.map((s) => (
            <button
              key={s.id}
              type="button"
              className={s.id === section.id ? 'active' : undefined}
              aria-current={s.id === section.id ? 'page' : undefined}
              onClick={() => setCurrent(s.id)}
            >
              {s.title(locale)}
              {s.badge && <span className="badge">{settingsText('settings_new_badge', locale)}</span>}
            </button>
          ))}
        </nav>
        <div className="settings-page">{section.render(locale, onClose)}</div>
        <button
          type="button"
          className="dialog-close"
          aria-label={settingsText('settings_close', locale)}
          onClick={onClose}
        >
          ×
        </button>
      </div>
    </div>
  );
}
