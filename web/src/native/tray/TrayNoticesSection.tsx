// The settings switch of the tray's reminders.
import { useEffect, useState } from 'react';
import { fixed, messageText, type Locale } from '../../shell/i18n';
import { onTrayNoticesChange, setTrayNoticesEnabled, trayNoticesEnabled } from './noticePreference';

export const trayNoticesTitle = fixed('Notifications', '通知');

export function TrayNoticesSection({ locale }: { locale: Locale }) {
  const [enabled, setEnabled] = useState(trayNoticesEnabled);
  useEffect(() => onTrayNoticesChange(setEnabled), []);
  return (
    <section className="settings-page" data-testid="settings-notifications">
      <h3>{messageText(trayNoticesTitle, locale)}</h3>
      <label>
        <input
          type="checkbox"
          role="switch"
          checked={enabled}
          onChange={(event) => setTrayNoticesEnabled(event.target.checked)}
        />
        {messageText(trayNoticesTitle, locale)}
      </label>
    </section>
  );
}
