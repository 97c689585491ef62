import { PRODUCT_NAME } from '../shell/productName';
import { useAppVersion } from '../shell/useAppVersion';
import type { Locale } from '../shell/i18n';
import { AboutUpdates } from '../update/AboutUpdates';
import { updateService, updateStore } from '../update';
import { settingsText } from './texts';

export function AboutSection({ locale }: { locale: Locale }) {
  const version = useAppVersion();
  return (
    <div className="about-section">
      <h2>{PRODUCT_NAME}</h2>
      <p>
        {settingsText('settings_version', locale)} <span data-testid="about-version">{version}</span>
      </p>
      <AboutUpdates store={updateStore} available={updateService.available} locale={locale} />
    </div>
  );
}
