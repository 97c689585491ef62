// The front end's usage service over the tracker's commands. Outside the
// desktop application every call fails as unsupported.
import { invoke, isDesktopShell } from '../ipc';
import type { UsageSummary, UsageTimeline } from './aggregate';

export interface UsagePreferences {
  allowed: boolean;
  paused: boolean;
  titles: boolean;
  sites: boolean;
}

export interface UsageStatus {
  supported: boolean;
  enabled: boolean;
  preferences: UsagePreferences;
  accessibility: boolean;
  recording: boolean;
  current: string | null;
  scope: string | null;
}

export type UsageConfig = { enabled: boolean } & Partial<UsagePreferences>;

export interface UsageService {
  available: boolean;
  status(): Promise<UsageStatus>;
  configure(config: UsageConfig): Promise<UsageStatus>;
  summary(start: number, end: number): Promise<UsageSummary>;
  timeline(start: number, end: number): Promise<UsageTimeline>;
  clear(): Promise<null>;
}

export const USAGE_UNSUPPORTED = 'usage_unsupported';

export function createUsageService(desktop: boolean = isDesktopShell()): UsageService {
  if (!desktop) {
    const refuse = () => Promise.reject(new Error(USAGE_UNSUPPORTED));
    return { available: false, status: refuse, configure: refuse, summary: refuse, timeline: refuse, clear: refuse };
  }
  return {
    available: true,
    status: () => invoke<UsageStatus>('usage_status'),
    configure: (config) => invoke<UsageStatus>('usage_configure', { config }),
    summary: (start, end) => invoke<UsageSummary>('usage_summary', { start, end }),
    timeline: (start, end) => invoke<UsageTimeline>('usage_timeline', { start, end }),
    clear: () => invoke<null>('usage_clear'),
  };
}

let shared: UsageService | undefined;
export function usageService(): UsageService {
  return (shared ??= createUsageService());
}
