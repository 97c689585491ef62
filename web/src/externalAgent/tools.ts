// Runs one tool call inside the frame: checks, the tool's own work, and the
// envelope around its result.
import type { ItemSet } from '../workspace/itemSet';
import { toolNamed } from './catalog';
import { changeSetTools } from './changeSetTools';
import type { ToolContext, ToolServices } from './context';
import { failureCodeOf } from './errors';
import { enterFrame } from './frame';
import { workspaceRevision } from './ledger';
import type { ToolOutcome } from './protocol';
import { readTools } from './readTools';
import type { ExternalAgentGrant, ExternalAgentState } from './records';

const TOOLS = { ...readTools, ...changeSetTools };

export interface CallScope {
  grant: ExternalAgentGrant;
  state: ExternalAgentState;
  workspace: ItemSet;
  services: ToolServices;
  /** Set when `zarp_open_item` succeeded. */
  opened?: { kind: string; id: string };
}

/** Runs the tool; `scope.workspace` and `scope.state` carry what it changed, also when it failed. */
export async function runTool(scope: CallScope, name: string, rawArgs: unknown): Promise<ToolOutcome> {
  const now = scope.services.now();
  try {
    const tool = toolNamed(name);
    const run = TOOLS[name];
    if (!tool || !run) return { ok: false, value: 'UNKNOWN_TOOL' };
    const { args, source } = enterFrame(scope.grant, scope.state, tool, rawArgs, now);
    const context: ToolContext = {
      grant: scope.grant,
      state: scope.state,
      epoch: scope.state.epoch!,
      workspace: scope.workspace,
      source,
      now,
      services: scope.services,
    };
    if (source === 'device') context.deviceId = scope.grant.deviceId;
    try {
      const data = await run(context, args);
      const envelope: Record<string, unknown> = {
        source,
        asOf: new Date(now).toISOString(),
        workspaceRevision: await workspaceRevision(context.workspace),
        workspaceId: scope.grant.workspaceId,
      };
      if (source === 'device') envelope.deviceId = scope.grant.deviceId;
      envelope.data = data;
      if (context.opened) scope.opened = context.opened;
      return { ok: true, value: envelope };
    } finally {
      scope.workspace = context.workspace;
    }
  } catch (error) {
    return { ok: false, value: failureCodeOf(error) };
  }
}
