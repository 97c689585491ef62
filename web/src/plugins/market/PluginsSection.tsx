// The settings dialog's "plugins" section, bound to the open workspace and the
// main window's pages: it leaves the dialog for the market or a plugin's page.
import { useNavigate } from 'react-router-dom';
import type { Locale } from '../../shell/i18n';
import { useOptionalWorkspace } from '../../workspace/WorkspaceProvider';
import { createPluginApi } from '../api';
import { PluginSettings } from './PluginSettings';

/** The settings tab of a built-in plugin's own page. */
export const PLUGIN_TAB_PREFIX = 'plugin:';

export function PluginsSection({
  locale,
  close,
  initialSection,
}: {
  locale: Locale;
  close: () => void;
  initialSection?: string;
}) {
  const workspace = useOptionalWorkspace();
  const navigate = useNavigate();
  if (!workspace) return null;
  const store = workspace.store;
  return (
    <PluginSettings
      store={store}
      locale={locale}
      initialPluginId={
        initialSection?.startsWith(PLUGIN_TAB_PREFIX) ? initialSection.slice(PLUGIN_TAB_PREFIX.length) : undefined
      }
      onOpenMarket={() => {
        close();
        navigate('/market');
      }}
      onOpenPage={(pluginId) => {
        close();
        createPluginApi({ store }).openPluginPage(pluginId);
      }}
    />
  );
}
