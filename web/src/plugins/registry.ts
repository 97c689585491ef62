// The built-in plugins, in the order the market and every surface list them.
// Each manifest is checked once when the registry is built, and every call of
// a plugin's `execute` goes through a check of the host command first.
import { blocksPlugin } from './builtin/blocks';
import { pomodoroPlugin } from './builtin/pomodoro';
import { clipboardPlugin, fileGraphPlugin, outlinePlugin, screenCatPlugin } from './builtin/simple';
import { timelinePlugin } from './builtin/timeline';
import { usagePlugin } from './builtin/usage';
import { PLUGIN_API_VERSION, type BuiltInPlugin, type HostCommand, type PluginContext } from './types';

export const PLUGIN_INVALID_MANIFEST = 'plugin_invalid_manifest';
export const PLUGIN_INVALID_COMMAND = 'plugin_invalid_command';

/** Throws "plugin_invalid_manifest" when the definition breaks a rule of the host. */
export function validateBuiltIn(plugin: BuiltInPlugin): BuiltInPlugin {
  const m = plugin.manifest;
  const valid =
    m.apiVersion === PLUGIN_API_VERSION &&
    m.runtime.kind === 'bundled' &&
    m.runtime.entry === m.id &&
    m.hostApi.min === PLUGIN_API_VERSION &&
    m.hostApi.max === PLUGIN_API_VERSION &&
    m.contributions.every((c) => c.commands.every((command) => m.commands.includes(command)));
  if (!valid) throw new Error(PLUGIN_INVALID_MANIFEST);
  return plugin;
}

export const BUILT_IN_PLUGINS: readonly BuiltInPlugin[] = [
  pomodoroPlugin,
  timelinePlugin,
  usagePlugin,
  outlinePlugin,
  blocksPlugin,
  fileGraphPlugin,
  clipboardPlugin,
  screenCatPlugin,
].map(validateBuiltIn);

const byId = new Map(BUILT_IN_PLUGINS.map((p) => [p.manifest.id, p]));

export function builtInPlugin(id: string): BuiltInPlugin | undefined {
  return byId.get(id);
}

/** Runs the plugin's `execute` for a host command that names this plugin, its version and one of its commands. */
export function executeHostCommand(plugin: BuiltInPlugin, ctx: PluginContext, request: HostCommand): unknown {
  const m = plugin.manifest;
  const valid =
    request.apiVersion === PLUGIN_API_VERSION &&
    typeof request.requestId === 'string' &&
    request.requestId !== '' &&
    request.pluginId === m.id &&
    request.version === m.version &&
    m.commands.includes(request.command);
  if (!valid) throw new Error(PLUGIN_INVALID_COMMAND);
  return plugin.execute(ctx, request.command, request.args);
}
