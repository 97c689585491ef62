// The window's local plugin service: the packaged plugins the core runs (the
// official countdown and development plugins), listed and driven only through
// the core's `plugin_local_*` and `plugin_official_*` commands. One changing
// call at a time; every answer is checked against the scope and the operation
// it was asked under, so nothing from an older owner or a superseded call
// lands in the snapshot.
import { invoke } from '../../ipc';
import { failureText } from '../../workspace/failures';
import {
  localCodes,
  OFFICIAL_ID,
  pageContributions,
  sessionRunning,
  type InstalledPlugin,
  type OfficialCatalog,
} from './localPlugins';

export interface NavigationEntry {
  id: string;
  label: string;
  active: boolean;
}

export interface LocalPluginSnapshot {
  items: InstalledPlugin[];
  navigation: NavigationEntry[];
  selected: string | null;
  busy: boolean;
  error: string | null;
  updatedAt: number;
  scopeKey: number;
}

export const INITIAL_SNAPSHOT: LocalPluginSnapshot = Object.freeze({
  items: [],
  navigation: [],
  selected: null,
  busy: false,
  error: null,
  updatedAt: 0,
  scopeKey: 0,
});

interface Scope {
  owner: string;
  epoch: number;
  lease: string;
  generation: number;
}

type Call = <T>(cmd: string, args?: Record<string, unknown>) => Promise<T>;

export interface LocalPluginServiceOptions {
  call?: Call;
  now?: () => number;
  uuid?: () => string;
}

/** A failure as the service passes it on: an Error whose message is the core's text. */
function asError(error: unknown): Error {
  return error instanceof Error ? error : new Error(failureText(error));
}

const sameNavigation = (a: NavigationEntry[], b: NavigationEntry[]) =>
  a.length === b.length && a.every((e, i) => e.id === b[i].id && e.label === b[i].label && e.active === b[i].active);

export function createLocalPluginService(options: LocalPluginServiceOptions = {}) {
  const call: Call = options.call ?? ((cmd, args) => invoke(cmd, args ?? {}));
  const now = options.now ?? Date.now;
  const uuid = options.uuid ?? (() => crypto.randomUUID());

  let snapshot = INITIAL_SNAPSHOT;
  let stopped = true;
  let scope: Scope | null = null;
  let generation = 0;
  let operation = 0;
  let context: Promise<string> | null = null;
  const listeners = new Set<() => void>();

  function publish(next: Partial<LocalPluginSnapshot>) {
    const merged = { ...snapshot, ...next };
    if (next.items !== undefined || next.selected !== undefined) {
      const navigation = buildNavigation(merged.items, merged.selected);
      merged.navigation = sameNavigation(navigation, snapshot.navigation) ? snapshot.navigation : navigation;
    }
    snapshot = merged;
    for (const listener of [...listeners]) listener();
  }

  function buildNavigation(items: InstalledPlugin[], selected: string | null): NavigationEntry[] {
    return items
      .filter(
        (item) =>
          item.enabled && pageContributions(item).some((c) => !c.permission || item.grants.includes(c.permission)),
      )
      .map((item) => ({
        id: item.manifest.id,
        label: item.session?.projections.desktop?.title || item.manifest.id,
        active: item.manifest.id === selected,
      }));
  }

  // The context token: asked for once, asked again after any failure.
  async function withContext<T>(run: (token: string) => Promise<T>): Promise<T> {
    context ??= call<string>('plugin_local_context');
    try {
      return await run(await context);
    } catch (error) {
      context = null;
      throw asError(error);
    }
  }

  const expired = () => new Error(localCodes.scopeExpired);

  // The one guard of every changing call.
  async function guarded<T>(run: (s: Scope, token: string) => Promise<T>, accept: (answer: T) => void) {
    if (stopped || !scope || snapshot.busy) throw expired();
    const asked = scope;
    const mine = ++operation;
    publish({ busy: true, error: null });
    const latest = () => scope === asked && operation === mine;
    try {
      const answer = await withContext((token) => run(asked, token));
      if (!latest()) throw expired();
      accept(answer);
      return answer;
    } catch (error) {
      const failure = asError(error);
      if (latest()) publish({ error: failure.message });
      throw failure;
    } finally {
      if (latest()) publish({ busy: false });
    }
  }

  const takeList = (items: InstalledPlugin[]) => publish({ items, updatedAt: now() });
  const scoped = (s: Scope, token: string) => ({ workspaceEpoch: s.epoch, context: token });

  function find(id: string): InstalledPlugin | undefined {
    return snapshot.items.find((item) => item.manifest.id === id);
  }

  const service = {
    start() {
      stopped = false;
    },

    async scope(owner: string, epoch: number): Promise<void> {
      if (stopped) throw expired();
      generation += 1;
      const next: Scope = { owner, epoch, lease: uuid(), generation };
      scope = next;
      const mine = ++operation;
      snapshot = { ...INITIAL_SNAPSHOT, busy: true, scopeKey: generation };
      publish({});
      const latest = () => scope === next && operation === mine;
      try {
        const items = await withContext((token) =>
          call<InstalledPlugin[]>('plugin_local_scope', {
            owner,
            workspaceEpoch: epoch,
            lease: next.lease,
            context: token,
            generation: next.generation,
          }),
        );
        if (latest()) takeList(items);
      } catch (error) {
        const failure = asError(error);
        if (latest()) publish({ error: failure.message });
        throw failure;
      } finally {
        if (latest()) publish({ busy: false });
      }
    },

    async stop(): Promise<void> {
      const old = scope;
      stopped = true;
      scope = null;
      operation += 1;
      snapshot = INITIAL_SNAPSHOT;
      publish({});
      if (!old) return;
      try {
        await withContext((token) =>
          call('plugin_local_suspend', {
            workspaceEpoch: old.epoch,
            lease: old.lease,
            context: token,
            generation: old.generation,
          }),
        );
      } catch {
        // The core drops an unused scope with the next one anyway.
      }
    },

    async refresh(): Promise<void> {
      if (stopped || !scope || snapshot.busy) return;
      if (snapshot.error?.includes(localCodes.devUnavailable)) return;
      const asked = scope;
      const mine = operation;
      const latest = () => scope === asked && operation === mine && !snapshot.busy;
      try {
        const items = await withContext((token) => call<InstalledPlugin[]>('plugin_local_list', scoped(asked, token)));
        if (latest()) takeList(items);
      } catch (error) {
        if (latest()) publish({ error: asError(error).message });
      }
    },

    install(pkg: { manifest: { permissions?: string[] } }) {
      return guarded(
        (s, token) =>
          call<InstalledPlugin[]>('plugin_local_install', {
            package: pkg,
            grants: pkg.manifest.permissions ?? [],
            ...scoped(s, token),
          }),
        takeList,
      );
    },

    enable(id: string, enabled: boolean) {
      return guarded(
        (s, token) => call<InstalledPlugin[]>('plugin_local_enable', { id, enabled, ...scoped(s, token) }),
        takeList,
      );
    },

    async remove(id: string) {
      await guarded(
        (s, token) => call<InstalledPlugin[]>('plugin_local_remove', { id, ...scoped(s, token) }),
        (items) => {
          takeList(items);
          if (snapshot.selected === id) publish({ selected: null });
        },
      );
    },

    officialCatalog(): Promise<OfficialCatalog | null> {
      return call<OfficialCatalog | null>('plugin_official_catalog').catch((error: unknown) => {
        throw asError(error);
      });
    },

    installOfficial(version: string) {
      return guarded(
        (s, token) => call<InstalledPlugin[]>('plugin_official_install', { version, ...scoped(s, token) }),
        takeList,
      );
    },

    rollbackOfficial() {
      return guarded((s, token) => call<InstalledPlugin[]>('plugin_official_rollback', scoped(s, token)), takeList);
    },

    async open(id: string): Promise<void> {
      const item = find(id);
      if (id === OFFICIAL_ID && item?.session?.ready !== true) {
        await guarded((s, token) => call<InstalledPlugin[]>('plugin_official_open', scoped(s, token)), takeList);
      }
      publish({ selected: id });
    },

    select(id: string | null) {
      publish({ selected: id });
    },

    async command(id: string, command: string): Promise<void> {
      const item = find(id);
      const s = scope;
      if (
        !s ||
        !item ||
        !item.enabled ||
        !item.session ||
        !sessionRunning(item) ||
        !(item.manifest.commands ?? []).includes(command)
      ) {
        throw new Error(localCodes.commandDenied);
      }
      const session = item.session;
      const answer = await withContext((token) =>
        call<{ status?: unknown }>('plugin_local_command', {
          id: session.info.id,
          request: {
            apiVersion: 2,
            requestId: uuid(),
            pluginId: id,
            version: item.manifest.version,
            command,
            args: {},
          },
          ...scoped(s, token),
        }),
      );
      if (answer?.status !== 'dispatched') throw new Error(localCodes.commandFailed);
      await service.refresh();
    },

    getSnapshot: (): LocalPluginSnapshot => snapshot,
    getServerSnapshot: (): LocalPluginSnapshot => INITIAL_SNAPSHOT,
    subscribe: (listener: () => void): (() => void) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
  return service;
}

export type LocalPluginService = ReturnType<typeof createLocalPluginService>;

let windowService: LocalPluginService | undefined;

/** The service of this window. */
export function localPluginService(): LocalPluginService {
  windowService ??= createLocalPluginService();
  return windowService;
}
