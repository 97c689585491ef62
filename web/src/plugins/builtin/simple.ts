// The built-in plugins without commands or stored data: the outline panel,
// the file graph page and the two natively run services, which the desktop
// wiring switches on and off.
import type { BuiltInPlugin } from '../types';
import { builtInManifest, keepData, noCommands } from './manifest';

export const OUTLINE_PLUGIN_ID = 'zarp.outline';
export const FILE_GRAPH_PLUGIN_ID = 'zarp.file-graph';
export const CLIPBOARD_PLUGIN_ID = 'zarp.clipboard';
export const SCREEN_CAT_PLUGIN_ID = 'zarp.screen-cat';

export const outlinePlugin: BuiltInPlugin = {
  manifest: builtInManifest({
    id: OUTLINE_PLUGIN_ID,
    platforms: ['web', 'desktop'],
    permissions: [],
    contributions: [{ id: 'panel', surface: 'page-panel', component: 'outline', commands: [] }],
  }),
  execute: noCommands,
  suspend: keepData,
};

export const fileGraphPlugin: BuiltInPlugin = {
  manifest: builtInManifest({
    id: FILE_GRAPH_PLUGIN_ID,
    platforms: ['web', 'desktop'],
    permissions: [],
    contributions: [{ id: 'page', surface: 'page', component: 'graph', commands: [] }],
  }),
  execute: noCommands,
  suspend: keepData,
};

export const clipboardPlugin: BuiltInPlugin = {
  manifest: builtInManifest({
    id: CLIPBOARD_PLUGIN_ID,
    platforms: ['desktop'],
    desktopPlatforms: ['macos'],
    permissions: ['clipboard.read'],
    contributions: [],
  }),
  execute: noCommands,
  suspend: keepData,
};

export const screenCatPlugin: BuiltInPlugin = {
  manifest: builtInManifest({
    id: SCREEN_CAT_PLUGIN_ID,
    platforms: ['desktop'],
    desktopPlatforms: ['macos'],
    permissions: ['screen.read'],
    contributions: [],
  }),
  execute: noCommands,
  suspend: keepData,
};
