// Time Blocks: the calendar's Blocks view of a day and its sleep hours.
import type { BuiltInPlugin, PluginContext } from '../types';
import { builtInManifest, keepData } from './manifest';

export const BLOCKS_PLUGIN_ID = 'zarp.blocks';

const isHour = (v: unknown): v is number => Number.isInteger(v) && (v as number) >= 0 && (v as number) <= 23;

function execute(ctx: PluginContext, command: string, args: Record<string, unknown>): void {
  if (command !== 'sleep' || !isHour(args.start) || !isHour(args.end)) throw new Error('plugin_invalid_command');
  ctx.write('sleep', { start: args.start, end: args.end });
}

export const blocksPlugin: BuiltInPlugin = {
  manifest: builtInManifest({
    id: BLOCKS_PLUGIN_ID,
    platforms: ['web', 'desktop'],
    permissions: ['storage'],
    commands: ['sleep'],
    contributions: [
      {
        id: 'calendar',
        surface: 'calendar-view',
        component: 'time-blocks',
        permission: 'storage',
        commands: ['sleep'],
      },
    ],
  }),
  execute,
  suspend: keepData,
};
