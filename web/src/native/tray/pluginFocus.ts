// The plugin focus record the tray shows: the timer of the plugin that has a
// "tray" contribution, and the key that names its instance in tray actions.
import { focusContribution } from '../../plugins/api';
import type { WorkspaceState } from '../../workspace/state';

export interface PluginFocusRecord {
  pluginId: string | null;
  contributionId: string | null;
  instanceId: string | null;
  workspaceEpoch: number | null;
  title: string;
  status: 'running' | 'paused';
  deadline: number | null;
  remainingMs: number;
}

export function pluginFocusRecord(state: WorkspaceState, epoch: number, now: number): PluginFocusRecord | null {
  const tray = focusContribution(state.plugins, 'tray', now);
  const timer = tray?.focus.timer;
  if (!tray || !timer) return null;
  const record: PluginFocusRecord = {
    pluginId: tray.pluginId,
    contributionId: tray.contributionId,
    instanceId: timer.id,
    workspaceEpoch: epoch,
    title: timer.title,
    status: timer.status,
    deadline: null,
    remainingMs: timer.durationMs - timer.elapsedMs,
  };
  if (timer.status === 'running') {
    record.deadline = (timer.segmentStartedAt ?? now) + timer.durationMs - timer.elapsedMs;
    record.remainingMs = Math.max(0, record.deadline - now);
  }
  return record;
}

/** "<workspaceEpoch>:<instanceId>", or the instance alone without an epoch. */
export function pluginFocusKey(focus: Pick<PluginFocusRecord, 'workspaceEpoch' | 'instanceId'>): string {
  const instance = focus.instanceId ?? '';
  return focus.workspaceEpoch === null ? instance : `${focus.workspaceEpoch}:${instance}`;
}

/** What decides whether the record must be sent again: a running timer's countdown does not. */
export function comparisonText(focus: PluginFocusRecord | null): string {
  if (focus?.status === 'running') return JSON.stringify({ ...focus, remainingMs: 0 });
  return JSON.stringify(focus);
}
