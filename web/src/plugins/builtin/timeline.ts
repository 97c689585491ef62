// The timeline plugin: a page of status changes. Its entries are written by
// the main window's recorder (focusPages/timelinePlugin.ts), not by commands.
import type { BuiltInPlugin } from '../types';
import { builtInManifest, keepData, noCommands } from './manifest';

export const TIMELINE_PLUGIN_ID = 'timeline';

export const timelinePlugin: BuiltInPlugin = {
  manifest: builtInManifest({
    id: TIMELINE_PLUGIN_ID,
    platforms: ['web', 'desktop'],
    permissions: ['storage'],
    contributions: [{ id: 'page', surface: 'page', component: 'timeline', commands: [] }],
  }),
  execute: noCommands,
  suspend: keepData,
};
