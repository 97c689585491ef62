// The window's binding to the packaged plugins the core runs: it opens a
// scope for the workspace owner and epoch, keeps the installed list fresh and
// drives installs, switches, removals, commands and the official plugin. One
// changing call runs at a time, and an answer that arrives after a newer scope
// or operation began is dropped.
import { invoke as shellInvoke } from '../ipc';
import { PLUGIN_API_VERSION } from './types';
import { isPlainObject } from './values';

export const PLUGIN_LOCAL_SCOPE_EXPIRED = 'plugin_local_scope_expired';
export const PLUGIN_DEV_COMMAND_DENIED = 'plugin_dev_command_denied';
export const PLUGIN_DEV_COMMAND_FAILED = 'plugin_dev_command_failed';
const PLUGIN_DEV_UNAVAILABLE = 'plugin_dev_unavailable';
export const OFFICIAL_PLUGIN_ID = 'zarp.countdown';

export interface LocalContribution {
  id: string;
  surface: string;
  component?: string;
  permission?: string;
  commands?: string[];
}

export interface LocalManifest {
  id: string;
  version: string;
  commands?: string[];
  permissions?: string[];
  contributions?: LocalContribution[];
  [key: string]: unknown;
}

export interface LocalSession {
  ready: boolean;
  lifecycle: string;
  failure?: string | null;
  info: { id: string; [key: string]: unknown };
  projections?: { desktop?: { title?: string } | null; [key: string]: unknown };
  [key: string]: unknown;
}

/** One installed plugin as the core lists it. */
export interface LocalPlugin {
  manifest: LocalManifest;
  digest: string;
  enabled: boolean;
  grants: string[];
  previousVersion: string | null;
  session: LocalSession | null;
}

export interface LocalNavigationItem {
  id: string;
  label: string;
  active: boolean;
}

export interface LocalPluginSnapshot {
  items: LocalPlugin[];
  navigation: LocalNavigationItem[];
  selected: string | null;
  busy: boolean;
  error: string | null;
  updatedAt: number;
  scopeKey: number;
}

interface Scope {
  owner: string;
  epoch: number;
  lease: string;
  generation: number;
}

export type LocalInvoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

export interface LocalServiceDeps {
  invoke?: LocalInvoke;
  uuid?: () => string;
  now?: () => number;
}

const INITIAL: LocalPluginSnapshot = {
  items: [],
  navigation: [],
  selected: null,
  busy: false,
  error: null,
  updatedAt: 0,
  scopeKey: 0,
};

const messageOf = (error: unknown) =>
  error instanceof Error ? error.message : typeof error === 'string' ? error : String(error);

const itemsOf = (answer: unknown): LocalPlugin[] =>
  Array.isArray(answer) ? (answer.filter((x) => isPlainObject(x) && isPlainObject(x.manifest)) as LocalPlugin[]) : [];

function navigationOf(items: readonly LocalPlugin[], selected: string | null): LocalNavigationItem[] {
  return items
    .filter(
      (item) =>
        item.enabled &&
        (item.manifest.contributions ?? []).some(
          (c) => c.surface === 'page' && (!c.permission || item.grants.includes(c.permission)),
        ),
    )
    .map((item) => ({
      id: item.manifest.id,
      label: item.session?.projections?.desktop?.title || item.manifest.id,
      active: item.manifest.id === selected,
    }));
}

const sameNavigation = (a: readonly LocalNavigationItem[], b: readonly LocalNavigationItem[]) =>
  a.length === b.length && a.every((x, i) => x.id === b[i].id && x.label === b[i].label && x.active === b[i].active);

export type LocalPluginService = ReturnType<typeof createLocalPluginService>;

export function createLocalPluginService(deps: LocalServiceDeps = {}) {
  const call = deps.invoke ?? ((command, args) => shellInvoke<unknown>(command, args));
  const uuid = deps.uuid ?? (() => crypto.randomUUID());
  const now = deps.now ?? Date.now;
  let snapshot = INITIAL;
  let scope: Scope | null = null;
  let generation = 0;
  let operation = 0;
  let stopped = true;
  let context: Promise<unknown> | null = null;
  const listeners = new Set<() => void>();

  function set(change: Partial<LocalPluginSnapshot>) {
    const next = { ...snapshot, ...change };
    if (change.items !== undefined || change.selected !== undefined) {
      const navigation = navigationOf(next.items, next.selected);
      next.navigation = sameNavigation(navigation, snapshot.navigation) ? snapshot.navigation : navigation;
    }
    snapshot = next;
    for (const listener of [...listeners]) listener();
  }

  const setItems = (answer: unknown) => set({ items: itemsOf(answer), updatedAt: now() });

  /** The context token, fetched once; a failed call fetches it again next time. */
  async function withContext<T>(run: (token: unknown) => Promise<T>): Promise<T> {
    context ??= call('plugin_local_context');
    try {
      return await run(await context);
    } catch (error) {
      context = null;
      throw error;
    }
  }

  /** One changing call at a time, answered only while its scope and operation are the latest. */
  async function guarded(run: (scope: Scope, token: unknown) => Promise<unknown>): Promise<unknown> {
    if (stopped || !scope || snapshot.busy) throw new Error(PLUGIN_LOCAL_SCOPE_EXPIRED);
    const mine = scope;
    const op = ++operation;
    const latest = () => scope === mine && operation === op;
    set({ busy: true, error: null });
    try {
      const answer = await withContext((token) => run(mine, token));
      if (!latest()) throw new Error(PLUGIN_LOCAL_SCOPE_EXPIRED);
      return answer;
    } catch (error) {
      if (latest()) set({ error: messageOf(error) });
      throw error;
    } finally {
      if (scope === mine && operation === op) set({ busy: false });
    }
  }

  const changing = (command: string, args: (s: Scope, token: unknown) => Record<string, unknown>) =>
    guarded((s, token) => call(command, args(s, token))).then(setItems);

  /** Lists the plugins again; skipped while a changing call runs or development plugins are unavailable. */
  async function refresh(): Promise<void> {
    if (stopped || !scope || snapshot.busy || snapshot.error?.includes(PLUGIN_DEV_UNAVAILABLE)) return;
    const mine = scope;
    const op = operation;
    const answer = await withContext((token) =>
      call('plugin_local_list', { workspaceEpoch: mine.epoch, context: token }),
    );
    if (scope === mine && operation === op) setItems(answer);
  }

  return {
    start() {
      stopped = false;
    },

    async scope(owner: string, epoch: number): Promise<void> {
      if (stopped) throw new Error(PLUGIN_LOCAL_SCOPE_EXPIRED);
      generation += 1;
      const mine: Scope = { owner, epoch, lease: uuid(), generation };
      scope = mine;
      const op = ++operation;
      snapshot = INITIAL;
      set({ busy: true, scopeKey: mine.generation });
      const latest = () => scope === mine && operation === op;
      try {
        const answer = await withContext((token) =>
          call('plugin_local_scope', {
            owner,
            workspaceEpoch: epoch,
            lease: mine.lease,
            context: token,
            generation: mine.generation,
          }),
        );
        if (latest()) setItems(answer);
      } catch (error) {
        if (latest()) set({ error: messageOf(error) });
        throw error;
      } finally {
        if (latest()) set({ busy: false });
      }
    },

    refresh,

    install: (pkg: { manifest: { permissions?: string[] } }) =>
      changing('plugin_local_install', (s, context) => ({
        package: pkg,
        grants: pkg.manifest.permissions ?? [],
        workspaceEpoch: s.epoch,
        context,
      })),

    enable: (id: string, enabled: boolean) =>
      changing('plugin_local_enable', (s, context) => ({ id, enabled, workspaceEpoch: s.epoch, context })),

    async remove(id: string): Promise<void> {
      await changing('plugin_local_remove', (s, context) => ({ id, workspaceEpoch: s.epoch, context }));
      if (snapshot.selected === id) set({ selected: null });
    },

    officialCatalog: () => call('plugin_official_catalog'),

    installOfficial: (version: string) =>
      changing('plugin_official_install', (s, context) => ({ version, workspaceEpoch: s.epoch, context })),

    rollbackOfficial: () =>
      changing('plugin_official_rollback', (s, context) => ({ workspaceEpoch: s.epoch, context })),

    async open(id: string): Promise<void> {
      const item = snapshot.items.find((i) => i.manifest.id === id);
      if (id === OFFICIAL_PLUGIN_ID && !item?.session?.ready)
        await changing('plugin_official_open', (s, context) => ({ workspaceEpoch: s.epoch, context }));
      set({ selected: id });
    },

    async command(id: string, command: string): Promise<void> {
      const item = snapshot.items.find((i) => i.manifest.id === id);
      const session = item?.session;
      const mine = scope;
      if (
        !item?.enabled ||
        !session?.ready ||
        session.lifecycle !== 'running' ||
        !(item.manifest.commands ?? []).includes(command) ||
        !mine ||
        stopped
      )
        throw new Error(PLUGIN_DEV_COMMAND_DENIED);
      const answer = await withContext((token) =>
        call('plugin_local_command', {
          id: session.info.id,
          request: {
            apiVersion: PLUGIN_API_VERSION,
            requestId: uuid(),
            pluginId: id,
            version: item.manifest.version,
            command,
            args: {},
          },
          workspaceEpoch: mine.epoch,
          context: token,
        }),
      );
      if (!isPlainObject(answer) || answer.status !== 'dispatched') throw new Error(PLUGIN_DEV_COMMAND_FAILED);
      await refresh();
    },

    stop(): void {
      const old = scope;
      stopped = true;
      scope = null;
      operation += 1;
      snapshot = INITIAL;
      for (const listener of [...listeners]) listener();
      if (old)
        void withContext((token) =>
          call('plugin_local_suspend', {
            workspaceEpoch: old.epoch,
            lease: old.lease,
            context: token,
            generation: old.generation,
          }),
        ).catch(() => undefined);
    },

    getSnapshot: () => snapshot,
    getServerSnapshot: () => INITIAL,
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

let shared: LocalPluginService | undefined;

/** The window's one local plugin service. */
export function localPluginService(): LocalPluginService {
  return (shared ??= createLocalPluginService());
}
