// The plugin market page of the main window: the official countdown and the
// local plugins (desktop only), then the built-in plugins to install, open,
// configure and remove.
import { currentLocale, type Locale } from '../../shell/i18n';
import { localPluginService, type LocalPluginService } from './localPluginService';
import { LocalPanel } from './LocalPanel';
import { OfficialPanel } from './OfficialPanel';
import { marketPlatform, showsPackagedPanels, type MarketPlatform } from './platform';
import { marketText } from './texts';
import './market.css';

interface Props {
  locale?: Locale;
  platform?: MarketPlatform;
  service?: LocalPluginService;
}

export function MarketPage({ locale = currentLocale(), platform = marketPlatform(), service }: Props) {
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
    </section>
  );
}
