// The parts every built-in manifest shares, so each plugin states only what is its own.
import type { BuiltInPlugin, PluginManifest } from '../types';
import { PLUGIN_PUBLISHER } from './publisher';

type OwnPart = Pick<PluginManifest, 'id' | 'platforms' | 'permissions' | 'contributions'> &
  Partial<Pick<PluginManifest, 'commands' | 'optionalPermissions' | 'desktopPlatforms' | 'aiTools'>>;

export function builtInManifest(own: OwnPart): PluginManifest {
  return {
    version: '1.0.0',
    apiVersion: 2,
    runtime: { kind: 'bundled', entry: own.id },
    hostApi: { min: 2, max: 2 },
    publisher: PLUGIN_PUBLISHER,
    commands: [],
    optionalPermissions: [],
    ...own,
  };
}

/** Plugins without stored state of the moment keep their data as it is while off. */
export const keepData: BuiltInPlugin['suspend'] = (data) => data;

/** For plugins without commands: the host lets no command through, this is the last guard. */
export function noCommands(): never {
  throw new Error('plugin_invalid_command');
}
