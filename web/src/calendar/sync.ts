// Loading a view's range: the event cache first, then every provider's event
// window in parallel. Each provider keeps what it showed for calendars whose
// fetch failed; a newer run, a stop or an account change silences older ones.
import { sameAccount, type CalendarLoadRequest, type EventWindowResult } from './client';
import { eventIdOf } from './projection';
import type { EventKey } from './reconcile';
import { PROVIDERS, type AccountStamp, type Provider, type RemoteEvent } from './types';

export type SyncPhase = 'syncing' | 'ok' | 'error';

export interface SyncStatus {
  provider: Provider;
  phase: SyncPhase;
  detail: string;
  count?: number;
}

export type Selection = Record<Provider, string[]>;

export interface Fresh {
  provider: Provider;
  calendarIds: string[];
}

export interface SyncMessages {
  syncing: string;
  synced: string;
  partial: (calendars: string, detail: string) => string;
  translate: (error: unknown) => string;
}

/** A local block that points to a provider event. */
export interface LinkedBlock {
  calendarId: string;
  eventId: string;
  account: string | null;
  /** A write of the block is under way: its event may not exist yet. */
  pending: boolean;
}

export interface CalendarSyncDeps {
  cached: (request: CalendarLoadRequest) => Promise<RemoteEvent[]>;
  batch: (
    provider: Provider,
    ids: string[],
    start: string,
    end: string,
    account: string | null,
  ) => Promise<EventWindowResult>;
  /** Projects and shows the events (through the write overlay); `fresh` names what a fetch just confirmed. */
  publish: (events: RemoteEvent[], fetchStart: number, fresh: Fresh | null) => void;
  /** One event by its id: null when the provider has none. */
  get?: (
    provider: Provider,
    calendarId: string,
    eventId: string,
    account: string | null,
  ) => Promise<RemoteEvent | null>;
  /** The blocks of a provider that point to one of its events. */
  linked?: (provider: Provider) => readonly LinkedBlock[];
  /** Lets the workspace update its bound blocks from what a fetch and its read-backs found. */
  reconcile?: (events: RemoteEvent[], missing: EventKey[], fetchStart: number) => void;
  /** The connections' accounts now: a run whose accounts changed meanwhile publishes nothing more. */
  accounts?: () => AccountStamp;
  /** How many view items a provider's events make. */
  countItems: (events: RemoteEvent[]) => number;
  status: (list: SyncStatus[]) => void;
  accountChanged: () => void;
  clearEvents: () => void;
  setError: (error: string | null) => void;
  now: () => number;
  messages: SyncMessages;
}

export interface SyncHandle {
  stop: () => void;
  done: Promise<void>;
}

const RECENT_OK_MS = 5000;
const emptyHandle = (): SyncHandle => ({ stop: () => undefined, done: Promise.resolve() });

export function emptySelection(): Selection {
  return { google: [], apple: [], outlook: [], caldav: [], dida: [] };
}

/** The status list with the "apple" entry last, the others in their order of insertion. */
function orderedStatuses(statuses: Map<Provider, SyncStatus>): SyncStatus[] {
  const list = [...statuses.values()];
  return [...list.filter((s) => s.provider !== 'apple'), ...list.filter((s) => s.provider === 'apple')];
}

const linkKey = (calendarId: string, eventId: string) => JSON.stringify([calendarId, eventId]);

export function createCalendarSync(deps: CalendarSyncDeps) {
  /**
   * Blocks linked to events the window did not return (moved far away by
   * another device, or deleted) are read one by one. A failed read tells
   * nothing; only a provider's empty answer makes the event missing.
   */
  async function readBackLinked(
    provider: Provider,
    successful: ReadonlySet<string>,
    fetched: readonly RemoteEvent[],
    account: string | null,
  ): Promise<{ events: RemoteEvent[]; missing: EventKey[] }> {
    const events: RemoteEvent[] = [];
    const missing: EventKey[] = [];
    if (!deps.get || !deps.linked) return { events, missing };
    const get = deps.get;
    const have = new Set(fetched.map((event) => linkKey(event.calendarId, eventIdOf(event) ?? '')));
    const wanted = new Map<string, LinkedBlock>();
    for (const block of deps.linked(provider)) {
      const key = linkKey(block.calendarId, block.eventId);
      if (block.pending || block.eventId === '' || !successful.has(block.calendarId) || have.has(key)) continue;
      if (block.account !== null && account !== null && !sameAccount(block.account, account)) continue;
      wanted.set(key, block);
    }
    await Promise.all(
      [...wanted.values()].map(async (block) => {
        let event: RemoteEvent | null;
        try {
          event = await get(provider, block.calendarId, block.eventId, account);
        } catch {
          return;
        }
        if (event) events.push(event);
        else missing.push({ provider, calendarId: block.calendarId, eventId: block.eventId });
      }),
    );
    return { events, missing };
  }

  let generation = 0;
  let previousAccounts: string | null = null;
  let previousRangeKey: string | null = null;
  let previousSelectionKey: string | null = null;
  let previousProviders: string | null = null;
  const kept = new Map<Provider, RemoteEvent[]>();
  const statuses = new Map<Provider, SyncStatus>();
  let lastOk: { key: string; at: number } | null = null;
  let lastRun: { key: string; handle: SyncHandle; settled: boolean; resume: () => void } | null = null;

  const allKept = () => PROVIDERS.flatMap((provider) => kept.get(provider) ?? []);

  function reportStatus() {
    const list = orderedStatuses(statuses);
    deps.status(list);
    deps.setError(list.find((status) => status.phase === 'error')?.detail ?? null);
  }

  function start(
    selection: Selection,
    range: { start: string; end: string },
    accounts: AccountStamp,
    background = false,
  ): SyncHandle {
    const accountsKey = JSON.stringify(accounts);
    const key = JSON.stringify([selection, range, accountsKey]);
    if (background && lastRun?.key === key) {
      if (!lastRun.settled) {
        lastRun.resume();
        return lastRun.handle;
      }
      if (lastOk?.key === key && deps.now() - lastOk.at < RECENT_OK_MS) return emptyHandle();
    }
    const mine = ++generation;
    let stopped = false;
    const current = () =>
      !stopped && mine === generation && (!deps.accounts || JSON.stringify(deps.accounts()) === accountsKey);

    const providers = PROVIDERS.filter((provider) => selection[provider].length > 0);
    if (providers.length === 0) {
      kept.clear();
      statuses.clear();
      previousRangeKey = previousSelectionKey = previousProviders = null;
      previousAccounts = accountsKey;
      deps.status([]);
      deps.clearEvents();
      deps.setError(null);
      return emptyHandle();
    }

    const fetchStart = deps.now();
    const firstRun = previousAccounts === null;
    const accountsChanged = !firstRun && previousAccounts !== accountsKey;
    if (accountsChanged) {
      kept.clear();
      deps.publish([], fetchStart, null);
      deps.accountChanged();
    }
    previousAccounts = accountsKey;

    const rangeKey = JSON.stringify([range.start, range.end, accountsKey]);
    const rangeChanged = previousRangeKey !== null && previousRangeKey !== rangeKey;
    previousRangeKey = rangeKey;
    if (rangeChanged) kept.clear();
    else {
      let dropped = false;
      for (const provider of PROVIDERS) {
        const before = kept.get(provider) ?? [];
        const selected = new Set(selection[provider]);
        const after = before.filter((event) => selected.has(event.calendarId));
        if (after.length !== before.length) dropped = true;
        kept.set(provider, after);
      }
      if (dropped) deps.publish(allKept(), fetchStart, null);
    }

    const selectionKey = JSON.stringify(selection);
    const providersKey = providers.join(',');
    const pureRangeChange =
      rangeChanged && selectionKey === previousSelectionKey && providersKey === previousProviders && !accountsChanged;
    previousSelectionKey = selectionKey;
    previousProviders = providersKey;
    for (const provider of [...statuses.keys()]) if (!providers.includes(provider)) statuses.delete(provider);
    if (!pureRangeChange) {
      for (const provider of providers)
        statuses.set(provider, { provider, phase: 'syncing', detail: deps.messages.syncing });
    }
    reportStatus();

    const request: CalendarLoadRequest = {
      calendarAccounts: accounts,
      ids: selection,
      start: range.start,
      end: range.end,
    };
    let anyFetchFinished = false;
    const cacheStep = deps
      .cached(request)
      .then((events) => {
        if (!current() || anyFetchFinished) return;
        if (events.length === 0 && !rangeChanged) return;
        for (const provider of providers) {
          const fromCache = events.filter((event) => event.provider === provider);
          const answered = new Set(fromCache.map((event) => event.calendarId));
          const keptOthers = rangeChanged ? [] : (kept.get(provider) ?? []).filter((e) => !answered.has(e.calendarId));
          kept.set(provider, [...fromCache, ...keptOthers]);
        }
        deps.publish(allKept(), fetchStart, null);
      })
      .catch(() => {
        if (current() && rangeChanged && !anyFetchFinished) deps.publish(allKept(), fetchStart, null);
      });

    const fetches = providers.map(async (provider) => {
      let result: EventWindowResult;
      try {
        result = await deps.batch(provider, selection[provider], range.start, range.end, accounts[provider]);
      } catch (error) {
        anyFetchFinished = true;
        await cacheStep;
        if (!current()) return;
        statuses.set(provider, { provider, phase: 'error', detail: deps.messages.translate(error) });
        reportStatus();
        return;
      }
      // A cache answer that comes after this one is older than what it shows.
      anyFetchFinished = true;
      await cacheStep;
      if (!current()) return;
      const successful = new Set(result.successfulCalendarIds);
      const keptFailed = (kept.get(provider) ?? []).filter((event) => !successful.has(event.calendarId));
      const fetched = result.events.filter((event) => successful.has(event.calendarId));
      const readBack = await readBackLinked(provider, successful, fetched, accounts[provider]);
      if (!current()) return;
      deps.reconcile?.([...fetched, ...readBack.events], readBack.missing, fetchStart);
      // Read-back events are outside the window: they update blocks but are not shown.
      kept.set(provider, [...keptFailed, ...fetched]);
      deps.publish(allKept(), fetchStart, { provider, calendarIds: result.successfulCalendarIds });
      if (result.failures.length > 0) {
        const titles = result.failures.map((failure) => `「${failure.title}」`).join('、');
        statuses.set(provider, {
          provider,
          phase: 'error',
          detail: deps.messages.partial(titles, deps.messages.translate(result.failures[0].error)),
          count: deps.countItems(kept.get(provider) ?? []),
        });
      } else {
        statuses.set(provider, {
          provider,
          phase: 'ok',
          detail: deps.messages.synced,
          count: deps.countItems(fetched),
        });
      }
      reportStatus();
    });

    const run = { key, settled: false, handle: emptyHandle(), resume: () => (stopped = false) };
    const done = Promise.all([cacheStep, ...fetches]).then(() => {
      run.settled = true;
      if (current() && [...statuses.values()].every((status) => status.phase === 'ok'))
        lastOk = { key, at: deps.now() };
    });
    run.handle = { stop: () => (stopped = true), done };
    lastRun = run;
    return run.handle;
  }

  return { start };
}

export type CalendarSync = ReturnType<typeof createCalendarSync>;
