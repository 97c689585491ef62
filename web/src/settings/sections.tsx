// The sections of the settings dialog, in the order of its sidebar. The shell
// owns About; the other areas add their sections to this list.
import type { ReactNode } from 'react';
import { messageText, type Locale } from '../shell/i18n';
import { IslandSection, islandSectionTitle } from '../native/island/IslandSection';
import { TrayNoticesSection, trayNoticesTitle } from '../native/tray/TrayNoticesSection';
import { ExternalAgentSettingsLink } from '../externalAgent/views/ExternalAgentSettingsLink';
import { agentText } from '../externalAgent/texts';
import { AccountSection, accountSectionTitle } from '../cloud/AccountSection';
import { ModelsAccountsSection } from '../chat/ModelsAccountsSection';
import { modelsText } from '../chat/modelsTexts';
import { PermissionsSection, permissionsSectionTitle } from '../permissions/PermissionsSection';
import { AboutSection } from './AboutSection';
import { UsageSettingsSection } from '../usage/UsageSettingsSection';
import { usageText } from '../usage/texts';
import { settingsText } from './texts';
import { PluginsSection } from '../plugins/market/PluginsSection';
import { marketText } from '../plugins/market/texts';

export interface SettingsSection {
  id: string;
  title(locale: Locale): string;
  /** Whether the sidebar entry carries the "NEW" badge. */
  badge?: boolean;
  /** `close` closes the dialog, for sections that lead elsewhere. */
  render(locale: Locale, close: () => void): ReactNode;
}

export interface SettingsSectionContext {
  aboutBadge: boolean;
  /** The section the dialog opened on, such as "plugin:zarp.pomodoro" for one plugin's page. */
  initialSection?: string;
}

export function settingsSections(context: SettingsSectionContext): SettingsSection[] {
  return [
    {
      id: 'about',
      title: (locale) => settingsText('settings_about', locale),
      badge: context.aboutBadge,
      render: (locale) => <AboutSection locale={locale} />,
    },
    {
      id: 'account',
      title: accountSectionTitle,
      render: (locale) => <AccountSection locale={locale} />,
    },
    {
      id: 'models',
      title: (locale) => modelsText('title', locale),
      render: (locale) => <ModelsAccountsSection locale={locale} />,
    },
    {
      id: 'island',
      title: islandSectionTitle,
      render: (locale) => <IslandSection locale={locale} />,
    },
    {
      id: 'notifications',
      title: (locale) => messageText(trayNoticesTitle, locale),
      render: (locale) => <TrayNoticesSection locale={locale} />,
    },
    {
      id: 'permissions',
      title: permissionsSectionTitle,
      render: (locale, close) => <PermissionsSection locale={locale} onOpenGuide={close} />,
    },
    {
      id: 'usage',
      title: (locale) => usageText('plugin_usage', locale),
      render: (locale, close) => <UsageSettingsSection locale={locale} close={close} />,
    },
    {
      id: 'plugins',
      title: (locale) => marketText('all_plugins', locale),
      render: (locale, close) => (
        <PluginsSection locale={locale} close={close} initialSection={context.initialSection} />
      ),
    },
    {
      id: 'external-agents',
      title: (locale) => agentText('title', locale),
      render: (locale, close) => <ExternalAgentSettingsLink locale={locale} onOpen={close} />,
    },
  ];
}
