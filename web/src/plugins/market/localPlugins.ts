// What the official and local panels read of the packaged plugins the local
// plugin service lists: a plugin's desktop card, whether its runtime runs or
// failed, and the official catalog's newest release.
import { isPlainObject } from '../values';
import type { LocalPlugin } from '../localService';

/** Failures the panels tell apart: the development features being off, and the official source's own. */
export const DEV_UNAVAILABLE = 'plugin_dev_unavailable';
export const OFFICIAL_FAILURE_PREFIX = 'plugin_official_';
export const DEV_PREFIX = 'dev.';

export interface CardAction {
  command: string;
  label: string;
}

/** A plugin's card on the desktop surface, as its runtime presented it. */
export interface DesktopCard {
  title: string;
  text: string;
  deadline: number | null;
  actions: CardAction[];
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

export function pageContributions(item: LocalPlugin) {
  return (item.manifest.contributions ?? []).filter((c) => c.surface === 'page');
}

export function sessionRunning(item: LocalPlugin): boolean {
  return item.session?.ready === true && item.session.lifecycle === 'running';
}

/** A failed runtime: one the host blocked, with the reason it recorded. */
export function sessionFailed(item: LocalPlugin): boolean {
  return !!item.session && (!!item.session.failure || item.session.lifecycle === 'blocked');
}

const text = (v: unknown) => (typeof v === 'string' ? v : '');

/** The desktop card, when the runtime presented one. */
export function desktopCard(item: LocalPlugin): DesktopCard | null {
  const card: unknown = item.session?.projections?.desktop;
  if (!isPlainObject(card)) return null;
  const actions = Array.isArray(card.actions) ? card.actions.filter(isPlainObject) : [];
  return {
    title: text(card.title),
    text: text(card.text),
    deadline: typeof card.deadline === 'number' ? card.deadline : null,
    actions: actions.map((a) => ({ command: text(a.command), label: text(a.label) })),
  };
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
