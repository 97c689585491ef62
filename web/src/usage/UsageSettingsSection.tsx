// The settings dialog's usage section: the plugin's panel, whose Open button
// leaves the dialog for the usage page.
import { useNavigate } from 'react-router-dom';
import type { Locale } from '../shell/i18n';
import { UsageSettingsPanel } from './UsageSettingsPanel';

export function UsageSettingsSection({ locale, close }: { locale: Locale; close: () => void }) {
  const navigate = useNavigate();
  return (
    <UsageSettingsPanel
      locale={locale}
      onOpenPage={() => {
        close();
        navigate('/plugin/usage');
      }}
    />
  );
}
