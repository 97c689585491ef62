// The usage plugin: its one command keeps the category rules that the usage
// page and the classifier read (usage/categories.ts).
import { readRules, ruleKeys } from '../../usage/categories';
import type { BuiltInPlugin, PluginContext } from '../types';
import { builtInManifest, keepData } from './manifest';

export const USAGE_PLUGIN_ID = 'zarp.usage';
export const USAGE_PERMISSION = 'usage.track';

function execute(ctx: PluginContext, command: string, args: Record<string, unknown>): void {
  if (command !== 'rules') throw new Error('plugin_invalid_command');
  const { rules } = args;
  if (rules === null) {
    ctx.write('rules', null);
    return;
  }
  if (typeof rules !== 'object' || Array.isArray(rules) || rules === undefined)
    throw new Error('plugin_invalid_command');
  const read = readRules(rules);
  ctx.write('rules', Object.fromEntries(ruleKeys.map((key) => [key, read[key]])));
}

export const usagePlugin: BuiltInPlugin = {
  manifest: builtInManifest({
    id: USAGE_PLUGIN_ID,
    platforms: ['desktop'],
    desktopPlatforms: ['macos'],
    permissions: ['storage', USAGE_PERMISSION],
    commands: ['rules'],
    contributions: [{ id: 'page', surface: 'page', component: 'usage', commands: ['rules'] }],
  }),
  execute,
  suspend: keepData,
};
