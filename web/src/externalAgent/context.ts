// What one tool call works with: the grant, a working copy of the stored
// state and of the workspace, the call's source and the services it may use.
import type { ItemSet } from '../workspace/itemSet';
import type { ExternalAgentGrant, ExternalAgentState } from './records';

export interface ToolServices {
  /** The local planner (the command `local_plan`). */
  localPlan: (request: Record<string, unknown>) => Promise<unknown>;
  /** The plugins' context for agents. */
  pluginSnapshot: () => Record<string, unknown> | undefined;
  /** The device's current IANA zone, in normal form; null when unknown. */
  timeZone: () => string | null;
  now: () => number;
  newId: () => string;
}

export interface ToolContext {
  grant: ExternalAgentGrant;
  state: ExternalAgentState;
  epoch: string;
  workspace: ItemSet;
  source: 'synced' | 'device';
  deviceId?: string;
  now: number;
  services: ToolServices;
  /** Set by `zarp_open_item`: the item the workspace view opens after the request. */
  opened?: { kind: string; id: string };
}
