// The installed-plugin list as the core answers it (`plugin_local_*`,
// `plugin_official_*`), and the questions the panels ask of one item.

export interface LocalContribution {
  id: string;
  surface: string;
  component: string;
  permission?: string;
  commands?: string[];
}

export interface LocalManifest {
  id: string;
  version: string;
  permissions?: string[];
  commands?: string[];
  contributions?: LocalContribution[];
}

export interface CardAction {
  command: string;
  label: string;
}

/** A plugin's card on one surface, as its runtime presented it. */
export interface Projection {
  surface: string;
  title: string;
  text: string;
  deadline: number | null;
  actions: CardAction[];
}

export interface SessionView {
  info: { id: string; pluginId: string; version: string };
  lifecycle: string;
  failure: string | null;
  ready?: boolean;
  projections: Record<string, Projection>;
}

export interface InstalledPlugin {
  manifest: LocalManifest;
  digest: string;
  enabled: boolean;
  grants: string[];
  session: SessionView | null;
  previousVersion: string | null;
}

export interface Release {
  version: string;
  url: string;
  sha256: string;
}

export interface OfficialCatalog {
  schemaVersion: number;
  pluginId: string;
  expiresAt: number;
  releases: Release[];
}

export const OFFICIAL_ID = 'zarp.countdown';
export const DEV_PREFIX = 'dev.';

export const localCodes = {
  scopeExpired: 'plugin_local_scope_expired',
  devUnavailable: 'plugin_dev_unavailable',
  commandDenied: 'plugin_dev_command_denied',
  commandFailed: 'plugin_dev_command_failed',
  officialPrefix: 'plugin_official_',
} as const;

export function pageContributions(item: InstalledPlugin): LocalContribution[] {
  return (item.manifest.contributions ?? []).filter((c) => c.surface === 'page');
}

export function sessionRunning(item: InstalledPlugin): boolean {
  return item.session?.ready === true && item.session.lifecycle === 'running';
}

/** A failed runtime: one the host blocked, with the reason it recorded. */
export function sessionFailed(item: InstalledPlugin): boolean {
  return item.session !== null && (item.session.failure !== null || item.session.lifecycle === 'blocked');
}

/** "1.10.0" against "1.9.3": major, minor and patch as numbers, in that order. */
export function compareVersions(a: string, b: string): number {
  const parts = (v: string) =>
    v
      .split('-')[0]
      .split('.')
      .map((p) => Number.parseInt(p, 10) || 0);
  const [x, y] = [parts(a), parts(b)];
  for (let i = 0; i < 3; i += 1) {
    const d = (x[i] ?? 0) - (y[i] ?? 0);
    if (d !== 0) return d;
  }
  return 0;
}

export function newestRelease(catalog: OfficialCatalog | null): Release | null {
  if (!catalog) return null;
  return catalog.releases.reduce<Release | null>(
    (best, r) => (best === null || compareVersions(r.version, best.version) > 0 ? r : best),
    null,
  );
}

/** Whole seconds to the deadline, rounded up and never below 0, seen from `from`. */
export function secondsLeft(deadline: number, from: number): number {
  return Math.max(0, Math.ceil((deadline - from) / 1000));
}
