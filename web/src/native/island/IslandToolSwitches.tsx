// The clipboard history's and the float box's switches on the island page.
// Both are built-in plugins of the open workspace: switching one on installs
// it with the permission its service needs (or enables it again), switching it
// off disables it; the plugin host then switches the native service.
import { useState } from 'react';
import type { Locale } from '../../shell/i18n';
import { useOptionalWorkspace, useStoreValue } from '../../workspace/WorkspaceProvider';
import type { Workspace } from '../../workspace/workspace';
import { createPluginApi } from '../../plugins/api';
import { CLIPBOARD_PLUGIN_ID, SCREEN_CAT_PLUGIN_ID } from '../../plugins/builtin/simple';
import { isPluginActive } from '../../plugins/host';
import { builtInPlugin } from '../../plugins/registry';
import { islandSettingsText, type IslandSettingsText } from './islandSettingsTexts';

const TOOLS: readonly { pluginId: string; label: IslandSettingsText; testId: string }[] = [
  { pluginId: CLIPBOARD_PLUGIN_ID, label: 'clipboardHistory', testId: 'island-clipboard-history' },
  { pluginId: SCREEN_CAT_PLUGIN_ID, label: 'floatBox', testId: 'island-float-box' },
];

/** Switches the plugin on (installing it when needed) or off. */
export function switchTool(
  api: ReturnType<typeof createPluginApi>,
  workspace: Workspace,
  pluginId: string,
  on: boolean,
) {
  const installed = workspace.store.getState().plugins.installations[pluginId];
  if (!on) {
    if (installed) api.setPluginEnabled(pluginId, false);
    return;
  }
  const manifest = builtInPlugin(pluginId)?.manifest;
  if (!manifest) return;
  if (!isPluginActive(workspace.store.getState().plugins, pluginId)) {
    if (
      !installed ||
      installed.version !== manifest.version ||
      !manifest.permissions.every((p) => installed.grants.includes(p))
    )
      api.installPlugin(pluginId, [...new Set([...(installed?.grants ?? []), ...manifest.permissions])]);
    api.setPluginEnabled(pluginId, true);
  }
}

function Switches({ workspace, locale }: { workspace: Workspace; locale: Locale }) {
  const plugins = useStoreValue(workspace, (state) => state.plugins);
  const [failure, setFailure] = useState<string | null>(null);
  const api = createPluginApi({ store: workspace.store });
  return (
    <>
      {failure && (
        <p className="settings-failure" role="alert">
          {failure}
        </p>
      )}
      {TOOLS.map((tool) => (
        <label key={tool.pluginId} className="island-setting">
          <input
            type="checkbox"
            data-testid={tool.testId}
            checked={isPluginActive(plugins, tool.pluginId)}
            onChange={(event) => {
              try {
                switchTool(api, workspace, tool.pluginId, event.target.checked);
                setFailure(null);
              } catch (e) {
                setFailure(e instanceof Error ? e.message : String(e));
              }
            }}
          />{' '}
          {islandSettingsText(tool.label, locale)}
        </label>
      ))}
    </>
  );
}

export function IslandToolSwitches({ locale }: { locale: Locale }) {
  const workspace = useOptionalWorkspace();
  return (
    <fieldset className="island-settings-group">
      <legend>{islandSettingsText('toolsHeading', locale)}</legend>
      {workspace ? (
        <Switches workspace={workspace} locale={locale} />
      ) : (
        <p>{islandSettingsText('toolsNeedWorkspace', locale)}</p>
      )}
    </fieldset>
  );
}
