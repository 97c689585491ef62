// One calendar per main window: it starts loads when what they depend on
// changes, shows provider events through the write overlay, and runs the
// edits, moves and deletes of provider events and the account connections.
import { isCommandNotFound, isDesktopShell } from '../ipc';
import { currentLocale } from '../shell/i18n';
import { readStoredTheme } from '../shell/theme';
import { calendarAuditGuard, proposalBlockChecks } from '../agent/calendarAudit';
import { newRecordId } from '../workspace/ids';
import { CALENDAR_READ_CHANGED, createCalendarGuard, type CalendarGuard } from '../workspace/calendarGuard';
import { EditInProgress } from '../workspace/editGuards';
import { CLOUD_STALE_ACCOUNT, failureCode, failureText } from '../workspace/failures';
import { workspaceScope } from '../workspace/scope';
import type { Block } from '../workspace/records';
import type { WorkspaceStore } from '../workspace/store';
import { appleReimportBlocked, removeAppleBlocks } from './appleReimport';
import { AuditRequestError, captureEventAudit, type ProviderEventAudit } from './audit/providerEventAudit';
import { blockAccount, isCalendarBound } from './boundBlock';
import {
  CALENDAR_PLATFORM_UNSUPPORTED,
  createCalendarClient,
  normalizedAccount,
  sameAccount,
  type CalendarClient,
  type CalendarEventInput,
  type ConnectStage,
  type RecurringChange,
} from './client';
import {
  accountStamp,
  connectedRecord,
  connectionsOf,
  keptSelection,
  movableCalendars,
  setConnection,
  toggleCalendar,
} from './connections';
import { createClipboardActions } from './clipboardActions';
import { DAY_MINUTES, clock, dateForAction, step, todayIn, WallTimeError, type CalendarView } from './dates';
import { eventSpanOf, eventWriteInterval, IntervalError, type ScheduleEdit } from './interval';
import { blockInterval } from './blocks/blockForm';
import { createEventWriteQueue } from './eventQueue';
import { createWriteOverlay } from './overlay';
import type { ViewItem } from './items';
import { eventIdOf, projectEvents } from './projection';
import { createBlockActions, formOf } from './blocks/blockActions';
import type { BlockForm } from './blocks/blockForm';
import { createBlockSave } from './blocks/blockSave';
import { CALENDAR_TARGET_CHANGED, createEventAdoption, type CalendarTargetRef } from './blocks/eventAdoption';
import { createEventWrites } from './blocks/eventWrites';
import { googleColorId, googleColorOf } from './blocks/googleColors';
import type { TimeBlock } from './blocks/timeBlock';
import { blockFailureText } from './blocks/writeErrors';
import { followMonthReadAnchor, loadedRange } from './range';
import { reconcileRemote } from './reconcile';
import { coveredBlockIds, shiftSeriesBlocks } from './seriesBlocks';
import { createCalendarSync, emptySelection, type Fresh, type LinkedBlock } from './sync';
import { calendarText } from './texts';
import {
  PROVIDERS,
  emptyConnection,
  type EventAttendee,
  type ExternalEvent,
  type Provider,
  type RemoteEvent,
} from './types';
import { editingInProgress, editorModelsOf } from './editorModels';
import { notifyOffer, scopeOffer, seriesRecurrence } from './seriesScope';
import { repeatOfValue, repeatText } from './repeat';
import { createViewStore, type Scope, type ScopeRequest } from './viewStore';

const REFRESH_EVERY_MS = 300_000;
const BACKGROUND_WINDOW_MS = 1000;
const UNDO_TOAST_MS = 4000;
const RETRY_PASS_MS = 30_000;

/** A failure as the user reads it: known codes in the user's language, anything else as it came. */
export function translateFailure(error: unknown): string {
  if (error instanceof WallTimeError) {
    const vars = { date: error.date, time: clock(error.minutes), timeZone: error.zone };
    return calendarText(error.code === 'WALL_TIME_NONEXISTENT' ? 'wall_nonexistent' : 'wall_ambiguous', vars);
  }
  const blockText = blockFailureText(error);
  if (blockText !== null) return blockText;
  // An editor holds what the suggestion's write would change.
  if (error instanceof EditInProgress) return calendarText('editing_in_progress');
  if (error instanceof AuditRequestError) {
    return error.code === 'PROPOSAL_CONFLICT'
      ? calendarText('proposal_conflict', { title: error.title ?? '' })
      : calendarText('event_missing');
  }
  const text = failureText(error).trim();
  if (text === '') return calendarText('connection_failed');
  const code = (error as { code?: unknown } | null)?.code;
  if (code === CALENDAR_PLATFORM_UNSUPPORTED) return calendarText('unsupported');
  if (code === CALENDAR_TARGET_CHANGED) return calendarText('target_changed');
  if (failureCode(text) === CLOUD_STALE_ACCOUNT) return calendarText('workspace_changed');
  if (text === CALENDAR_READ_CHANGED) return calendarText('read_changed');
  return text;
}

/** An occurrence of a provider series: its writes ask which events they change. */
export function isOccurrence(item: ExternalEvent): boolean {
  if (!['google', 'outlook', 'apple'].includes(item.provider)) return false;
  if (item.recurringEventId) return true;
  return item.provider === 'outlook' && item.repeat !== undefined && item.repeat !== 'none' && item.repeat !== null;
}

/** The scopes a series change may choose: no "following" for Outlook and iCloud. */
export function scopesFor(item: ExternalEvent): Scope[] {
  return item.provider === 'outlook' || item.provider === 'apple' ? ['this', 'all'] : ['this', 'following', 'all'];
}

const recurrenceOf = (item: ExternalEvent, scope: Scope): RecurringChange => seriesRecurrence(item, scope);

/** The account a refresh stores: CalDAV and Dida365 only the reported one, the others fall back. */
export function refreshedAccount(provider: Provider, reported: string | null, stored: string | null): string | null {
  if (provider === 'caldav' || provider === 'dida') return reported;
  const fallback = provider === 'google' ? 'Google 日历' : provider === 'outlook' ? 'Outlook 日历' : null;
  return reported ?? stored ?? fallback;
}

/** The blocks bound to one provider's events, as the load reads them back. */
export function linkedBlocksOf(blocks: readonly Block[], provider: Provider): LinkedBlock[] {
  return blocks.filter(isCalendarBound).flatMap((block) =>
    block.calendarProvider === provider && block.remoteEventId
      ? [
          {
            calendarId: block.calendarId,
            eventId: block.remoteEventId,
            account: blockAccount(block) || null,
            pending: block.remoteSync === 'pending',
          },
        ]
      : [],
  );
}

export interface EventChanges extends Partial<ScheduleEdit> {
  title?: string;
  description?: string;
  location?: string;
  link?: string;
  /** A new Google Meet request; the saved event then carries the conference's link. */
  conferenceRequestId?: string;
  attendees?: EventAttendee[];
  sendUpdates?: boolean;
  repeat?: unknown;
  /** Kept on the event's block: the provider event does not carry it. */
  alertMinutes?: number | null;
  /** A new colour (Google events only); with `useTag`, the calendar's own colour, which clears the event's. */
  color?: string;
  useTag?: boolean;
}

/** The Google colour id a colour edit sends: empty for the calendar's own colour. */
function colorIdOf(changes: EventChanges): string | undefined {
  if (changes.color === undefined) return undefined;
  if (changes.useTag) return '';
  return googleColorId(changes.color) ?? undefined;
}

/** Reads a batch of one provider's calendars under the read guard of every one of them. */
function guardedRead<T>(guard: CalendarGuard, provider: string, ids: string[], run: () => Promise<T>): Promise<T> {
  return ids.reduceRight<() => Promise<T>>((inner, id) => () => guard.read(provider, id, inner), run)();
}

export interface CalendarControllerOptions {
  /** Stores the workspace document (the desktop program's persistence). */
  persist?: () => Promise<void>;
  now?: () => number;
}

export function createCalendarController(
  store: WorkspaceStore,
  client: CalendarClient = createCalendarClient(),
  options: CalendarControllerOptions = {},
) {
  const view = createViewStore();
  const overlay = createWriteOverlay();
  const guard = createCalendarGuard(store);
  const now = options.now ?? Date.now;
  let storeDocument = options.persist ?? (() => Promise.resolve());
  const persist = () => storeDocument();
  const eventWrites = createEventWrites({
    client,
    guard,
    audit: calendarAuditGuard(store),
    persist,
    translate: translateFailure,
  });
  const queue = createEventWriteQueue();
  const connections = () => connectionsOf(store.getState().connections);
  const accountOf = (provider: string) => {
    const connection = connections()[provider as Provider];
    return connection?.enabled ? normalizedAccount(connection.account) : null;
  };
  let toastSeq = 0;

  function show(fetchStart = 0, fresh: Fresh | null = null) {
    const { remoteEvents, zone } = view.get();
    const freshCalendars = fresh ? new Set(fresh.calendarIds) : null;
    const shown = overlay.apply(remoteEvents, fetchStart, freshCalendars, accountOf);
    view.set({ externalEvents: projectEvents(shown, zone, accountStamp(connections())) });
  }

  function toast(text: string, action?: { label: string; run: () => void }, onClose?: () => void) {
    view.get().toast?.onClose?.();
    view.set({ toast: { id: ++toastSeq, text, action, onClose } });
  }

  const sync = createCalendarSync({
    cached: client.cached,
    batch: (provider, ids, start, end, account) =>
      guardedRead(guard, provider, ids, () => client.eventsBatch(provider, ids, start, end, account)),
    publish: (events, fetchStart, fresh) => {
      view.set({ remoteEvents: events });
      show(fetchStart, fresh);
    },
    get: (provider, calendarId, eventId, account) =>
      guard.read(provider, calendarId, () => client.get(provider, calendarId, eventId, account)),
    linked: (provider) => linkedBlocksOf(store.getState().blocks, provider),
    accounts: () => accountStamp(connections()),
    reconcile: (events, missing, fetchStart) =>
      reconcileRemote(store, projectEvents(events, view.get().zone, accountStamp(connections())), missing, fetchStart),
    countItems: (events) => projectEvents(events, view.get().zone).length,
    status: (statuses) => {
      const before = new Map(view.get().statuses.map((status) => [status.provider, status.phase]));
      view.set({ statuses });
      const loaded = statuses.filter((status) => status.phase === 'ok' && before.get(status.provider) !== 'ok');
      for (const status of loaded) void blockActions.runRetries({ providers: [status.provider] });
    },
    accountChanged: () => view.set({ editing: null }),
    clearEvents: () => view.set({ remoteEvents: [], externalEvents: [] }),
    setError: (syncError) => view.set({ syncError }),
    now: Date.now,
    messages: {
      syncing: calendarText('syncing'),
      synced: calendarText('synced'),
      partial: (calendars, detail) => calendarText('partial', { calendars, detail }),
      translate: translateFailure,
    },
  });

  // ---- loads -------------------------------------------------------------------
  let handle: { stop: () => void } | null = null;
  let lastReturn = 0;

  function load() {
    if (!store.getState().ready || !isDesktopShell()) return;
    const all = connections();
    const selection = emptySelection();
    for (const provider of PROVIDERS) if (all[provider].enabled) selection[provider] = all[provider].selectedIds;
    const { readAnchor, view: kind, zone } = view.get();
    handle?.stop();
    handle = sync.start(
      selection,
      loadedRange(readAnchor, kind, zone),
      accountStamp(all),
      Date.now() - lastReturn < BACKGROUND_WINDOW_MS,
    );
  }

  const bumpSync = () => view.set((s) => ({ syncNonce: s.syncNonce + 1 }));

  function attach(win: Window = window): () => void {
    const stops: (() => void)[] = [];
    const loadKey = () => {
      const { syncNonce, readAnchor, view: kind } = view.get();
      return JSON.stringify([syncNonce, readAnchor, kind]);
    };
    let lastViewKey = loadKey();
    stops.push(
      view.subscribe(() => {
        const key = loadKey();
        if (key !== lastViewKey) {
          lastViewKey = key;
          load();
        }
      }),
    );
    stops.push(
      store.subscribe((next, previous) => {
        if (next.ready && !previous.ready) void refreshConnections().finally(load);
        else if (next.connections !== previous.connections) {
          load();
          show();
        }
      }),
    );
    const onReturn = () => {
      if (win.document.visibilityState === 'hidden') return;
      lastReturn = Date.now();
      bumpSync();
    };
    const retryPass = () => {
      if (win.document.visibilityState !== 'hidden') void blockActions.runRetries();
    };
    const forcedRetryPass = () => void blockActions.runRetries({ force: true });
    win.addEventListener('focus', onReturn);
    win.document.addEventListener('visibilitychange', onReturn);
    win.addEventListener('focus', retryPass);
    win.document.addEventListener('visibilitychange', retryPass);
    win.addEventListener('online', forcedRetryPass);
    const timer = win.setInterval(bumpSync, REFRESH_EVERY_MS);
    const retryTimer = win.setInterval(retryPass, RETRY_PASS_MS);
    stops.push(() => {
      win.removeEventListener('focus', onReturn);
      win.document.removeEventListener('visibilitychange', onReturn);
      win.removeEventListener('focus', retryPass);
      win.document.removeEventListener('visibilitychange', retryPass);
      win.removeEventListener('online', forcedRetryPass);
      win.clearInterval(timer);
      win.clearInterval(retryTimer);
      handle?.stop();
    });
    if (store.getState().ready) void refreshConnections().finally(load);
    return () => stops.forEach((stop) => stop());
  }

  // ---- connections ----------------------------------------------------------------
  let connectionGeneration = 0;

  /** Asks the core which providers are connected and with which calendars. */
  async function refreshConnections(only?: Provider): Promise<void> {
    if (!isDesktopShell()) return;
    const generation = connectionGeneration;
    await Promise.all(
      PROVIDERS.filter((p) => !only || p === only).map(async (provider) => {
        const before = connections()[provider];
        // The stored record itself tells whether a connect or disconnect came in between.
        const stored = store.getState().connections[provider];
        const unchanged = () =>
          generation === connectionGeneration && store.getState().connections[provider] === stored;
        try {
          const status = await client.status(provider);
          const connected =
            provider === 'apple' ? status.available !== false && status.authorized === true : status.connected === true;
          const reported = (provider === 'google' || provider === 'outlook' ? status.email : status.account) ?? null;
          if (!unchanged()) return;
          if (!connected) {
            if (before.enabled) setConnection(store, provider, { ...before, enabled: false, canWrite: false });
            return;
          }
          const calendars = await client.calendars(provider, reported ?? before.account);
          if (!unchanged()) return;
          const accountChanged = before.account !== null && reported !== null && !sameAccount(before.account, reported);
          setConnection(store, provider, {
            enabled: true,
            account: refreshedAccount(provider, reported, before.account),
            calendars,
            selectedIds: keptSelection(before, calendars, accountChanged),
            canWrite:
              provider === 'apple'
                ? calendars.some((c) => c.writable)
                : provider === 'google' || provider === 'outlook'
                  ? status.canWrite === true
                  : false,
          });
        } catch (error) {
          // A core without this provider's commands has nothing to refresh.
          if (
            !isCommandNotFound(error, `${provider}_status`) &&
            !isCommandNotFound(error, `${provider}_calendars`) &&
            generation === connectionGeneration
          )
            view.set({ syncError: translateFailure(error) });
        }
      }),
    );
  }

  async function connect(provider: Provider, run: (c: CalendarClient) => ReturnType<CalendarClient['connectApple']>) {
    connectionGeneration += 1;
    const previous = connections()[provider];
    const reply = await run(client);
    connectionGeneration += 1;
    setConnection(store, provider, connectedRecord(provider, reply, previous, provider === 'dida'));
    bumpSync();
  }

  const connectActions = {
    oauth: (provider: 'google' | 'outlook', onStage?: (stage: ConnectStage) => void) =>
      connect(provider, (c) =>
        c.connectOAuth(provider, { locale: currentLocale(), theme: readStoredTheme(), onStage }),
      ),
    apple: (appleId: string, password: string) => connect('apple', (c) => c.connectApple(appleId, password)),
    caldav: (serverUrl: string, username: string, password: string) =>
      connect('caldav', (c) => c.connectCaldav(serverUrl, username, password)),
    dida: (subscriptionUrl: string) => connect('dida', (c) => c.connectDida(subscriptionUrl)),
    async disconnect(provider: Provider) {
      connectionGeneration += 1;
      await client.disconnect(provider);
      connectionGeneration += 1;
      setConnection(store, provider, emptyConnection());
      bumpSync();
    },
    /**
     * Deletes what this workspace holds about iCloud events and reads them
     * again; `persist` saves the document before the new events come.
     */
    async reimportApple(persist: () => Promise<void> = async () => undefined) {
      if (appleReimportBlocked(store.getState())) throw new Error(calendarText('reimport_pending'));
      connectionGeneration += 1;
      const account = connections().apple.account;
      await client.resetApple(account);
      removeAppleBlocks(store);
      view.set((s) => ({ remoteEvents: s.remoteEvents.filter((event) => event.provider !== 'apple') }));
      show();
      await persist();
      const calendars = await client.calendars('apple', account);
      const current = connections().apple;
      const ids = new Set(calendars.map((calendar) => calendar.id));
      setConnection(store, 'apple', {
        ...current,
        calendars,
        selectedIds: current.selectedIds.filter((id) => ids.has(id)),
      });
      bumpSync();
    },
    toggle: (provider: Provider, calendarId: string) => toggleCalendar(store, provider, calendarId),
    refresh: refreshConnections,
  };

  // ---- navigation -------------------------------------------------------------------
  const navigation = {
    setView(next: CalendarView) {
      view.set((s) =>
        s.view === next ? {} : { view: next, viewAnchor: s.anchor, readAnchor: s.anchor, viewJump: s.viewJump + 1 },
      );
    },
    setAnchor(date: string) {
      view.set((s) =>
        s.anchor === date ? {} : { anchor: date, viewAnchor: date, readAnchor: date, viewJump: s.viewJump + 1 },
      );
    },
    page(n: number) {
      const { anchor, view: kind } = view.get();
      navigation.setAnchor(step(anchor, kind, n));
    },
    today: () => navigation.setAnchor(todayIn(view.get().zone)),
    followMonth(date: string, settled: boolean) {
      view.set((s) =>
        settled ? { anchor: date, readAnchor: followMonthReadAnchor(s.readAnchor, date) } : { anchor: date },
      );
    },
    bumpSync,
  };

  // ---- provider event writes ------------------------------------------------------------
  let recurringChain: Promise<unknown> = Promise.resolve();

  /** Shows the scope dialog (one at a time) and resolves once its run has finished; rejects when cancelled. */
  function confirmRecurring(
    request: Omit<ScopeRequest, 'cancel' | 'run'>,
    run: (scope: Scope, notify: boolean) => Promise<void>,
  ): Promise<boolean> {
    const shown = recurringChain.then(
      () =>
        new Promise<boolean>((resolve) => {
          view.set({
            scopeRequest: {
              ...request,
              run: async (scope, notify) => {
                await run(scope, notify);
                view.set({ scopeRequest: null });
                resolve(true);
              },
              cancel: () => {
                view.set({ scopeRequest: null });
                resolve(false);
              },
            },
          });
        }),
    );
    recurringChain = shown.catch(() => undefined);
    return shown;
  }

  /** Refuses a write the connection no longer allows; gives the account to send. */
  function writableAccount(item: ExternalEvent): string | null {
    const connection = connections()[item.provider as Provider];
    const account = normalizedAccount(connection?.account);
    if (item.remoteAccount && !sameAccount(item.remoteAccount, account))
      throw new Error(calendarText('account_changed'));
    const calendar = connection?.calendars.find((c) => c.id === item.calendarId);
    if (
      item.provider === 'caldav' ||
      item.provider === 'dida' ||
      !connection?.enabled ||
      !connection.canWrite ||
      !calendar?.writable
    ) {
      throw new Error(calendarText('readonly'));
    }
    return account;
  }

  const writeFailureText = (error: unknown) =>
    error instanceof IntervalError ? error.message : translateFailure(error);

  function failed(kind: 'event_not_saved' | 'delete_incomplete', error: unknown) {
    const text = writeFailureText(error);
    view.set({ syncError: text });
    toast(`${calendarText(kind)} ${text}`);
  }

  async function saveEvent(
    item: ExternalEvent,
    changes: EventChanges,
    recurrence: RecurringChange | undefined,
    account: string | null,
    audit?: { auditId: string; check: () => void },
  ) {
    const edit: ScheduleEdit = {
      date: changes.date ?? item.date,
      startMin: changes.startMin ?? item.startMin,
      endMin: changes.endMin ?? item.endMin,
      allDay: changes.allDay ?? item.allDay,
      ...(changes.endDate !== undefined ? { endDate: changes.endDate } : {}),
    };
    // Only Google events carry a colour of their own.
    const colorId = item.provider === 'google' ? colorIdOf(changes) : undefined;
    const color =
      colorId === undefined ? undefined : colorId === '' ? changes.color : (googleColorOf(colorId) ?? undefined);
    const interval = eventWriteInterval(item, edit, view.get().zone);
    const input: CalendarEventInput = {
      provider: item.provider,
      calendarId: item.calendarId,
      eventId: item.eventId,
      title: changes.title ?? item.title,
      start: interval.start,
      end: interval.end,
      allDay: interval.allDay,
      timeZone: interval.timeZone,
      // Keeping the provider's own times holds for one event; a series change always sends its times.
      ...(interval.preserveSchedule && (!recurrence || recurrence.scope === 'this') ? { preserveSchedule: true } : {}),
      ...(recurrence ? { recurrence } : {}),
      ...(changes.description !== undefined && changes.description !== (item.description ?? '')
        ? { description: changes.description }
        : {}),
      ...(changes.location !== undefined && changes.location !== (item.location ?? '')
        ? { location: changes.location }
        : {}),
      // A changed link replaces the event's conference.
      ...(changes.link !== undefined && changes.link !== (item.link ?? '')
        ? { link: changes.link, clearConference: true }
        : {}),
      ...(changes.conferenceRequestId ? { conferenceRequestId: changes.conferenceRequestId } : {}),
      ...(changes.attendees !== undefined ? { attendees: changes.attendees } : {}),
      ...(changes.sendUpdates ? { sendUpdates: true } : {}),
      ...(changes.repeat !== undefined ? { repeat: changes.repeat } : {}),
      ...(colorId !== undefined ? { colorId } : {}),
    };
    const single = !recurrence || recurrence.scope === 'this';
    const queueKey = {
      provider: item.provider,
      calendarId: item.calendarId,
      eventId: item.eventId ?? '',
      account,
    };
    if (single) {
      overlay.stageWrite({
        id: item.sourceId,
        account,
        changes: {
          start: interval.start,
          end: interval.end,
          allDay: interval.allDay,
          ...(changes.title !== undefined ? { title: changes.title } : {}),
          ...(changes.description !== undefined ? { description: changes.description } : {}),
          ...(changes.location !== undefined ? { location: changes.location } : {}),
          ...(color !== undefined ? { color } : {}),
        },
      });
      show();
    }
    try {
      const saved = await queue.run(queueKey, async () => {
        // The connection may have changed while earlier writes of the event ran.
        writableAccount(item);
        audit?.check();
        // An assistant's write was checked against its proposal; it sends no tag of ours.
        const etag = audit ? undefined : queue.tagToSend(queueKey, item.etag);
        const answer = await eventWrites.saveCalendarEvent(
          { ...(etag === undefined ? input : { ...input, etag }), ...(audit ? { auditId: audit.auditId } : {}) },
          () => {
            writableAccount(item);
            audit?.check();
          },
          connections()[item.provider as Provider],
        );
        queue.remember(queueKey, answer.etag);
        return answer;
      });
      if (!single && recurrence) {
        // A whole-event edit is measured from the event's start; the blocks keep to one day.
        const span = edit.endDate !== undefined ? eventSpanOf(item, view.get().zone) : null;
        shiftSeriesBlocks(
          store,
          span ? { ...item, date: span.date, startMin: span.startMin } : item,
          {
            ...edit,
            ...(span && edit.endDate !== edit.date ? { endMin: DAY_MINUTES } : {}),
            allDay: interval.allDay,
            ...(changes.title !== undefined ? { title: changes.title } : {}),
            ...(changes.description !== undefined ? { description: changes.description } : {}),
            ...(changes.location !== undefined ? { location: changes.location } : {}),
            ...(color !== undefined ? { color } : {}),
          },
          recurrence.scope,
          saved,
          view.get().zone,
        );
        view.set({ editing: null });
      }
      if (single) {
        overlay.stageWrite({
          id: item.sourceId,
          account,
          changes: { title: saved.title, start: saved.start, end: saved.end, allDay: saved.allDay },
        });
        overlay.settleWrite(item.sourceId, Date.now());
        adoption.keepEventSettings(item, changes, saved, account);
      }
    } catch (error) {
      overlay.dropWrite(item.sourceId);
      show();
      throw error;
    } finally {
      show();
      bumpSync();
    }
  }

  /** The check of an assistant's write, run now and again right before sending. */
  function auditCheck(kind: 'edit' | 'delete', audit: ProviderEventAudit | undefined) {
    if (!audit) return undefined;
    // An event the views have not loaded is checked against the copy read for the write.
    const check = captureEventAudit(kind, audit, () => [...view.get().remoteEvents, ...(audit.fresh ?? [])]);
    check();
    return { auditId: audit.auditId, check };
  }

  /**
   * Edits or moves a provider event; an occurrence of a series asks which
   * events change. An assistant's write (`audit`) changes one event only.
   */
  async function writeEvent(item: ExternalEvent, changes: EventChanges, audit?: ProviderEventAudit): Promise<boolean> {
    try {
      return await writeEventOrFail(item, changes, audit);
    } catch (error) {
      failed('event_not_saved', error);
      return false;
    }
  }

  /** `writeEvent` for callers that show the failure themselves: it rejects with the failure. */
  async function writeEventOrFail(
    item: ExternalEvent,
    changes: EventChanges,
    audit?: ProviderEventAudit,
  ): Promise<boolean> {
    if (!item.eventId) return false;
    const account = writableAccount(item);
    const audited = auditCheck('edit', audit);
    if (!isOccurrence(item)) {
      await saveEvent(item, changes, undefined, account, audited);
      return true;
    }
    const notify = notifyOffer({
      provider: item.provider,
      attendees: changes.attendees ?? item.attendees,
      sendUpdates: changes.sendUpdates,
      assistant: !!audited,
    });
    return await confirmRecurring(
      {
        kind: 'edit',
        title: item.title || calendarText('untitled'),
        ...scopeOffer(audited ? ['this'] : scopesFor(item), changes.repeat !== undefined),
        changes: describeChanges(item, changes),
        ...(audited ? { reversibleOnly: true } : {}),
        ...(notify !== undefined ? { notify } : {}),
      },
      (scope, chosen) =>
        saveEvent(
          item,
          notify === undefined ? changes : { ...changes, sendUpdates: chosen },
          recurrenceOf(item, scope),
          account,
          audited,
        ),
    );
  }

  /** Deletes a staged provider event after its pending writes; the staged delete is dropped when it fails. */
  async function deleteRemoteOrFail(
    item: ExternalEvent,
    recurrence: RecurringChange | undefined,
    account: string | null,
    audited?: { auditId: string; check: () => void },
  ) {
    try {
      await queue.idle({ provider: item.provider, calendarId: item.calendarId, eventId: item.eventId ?? '', account });
      audited?.check();
      await eventWrites.deleteCalendarEvent(
        { provider: item.provider, calendarId: item.calendarId, eventId: item.eventId ?? '' },
        recurrence,
        audited?.auditId,
        () => {
          writableAccount(item);
          audited?.check();
        },
        connections()[item.provider as Provider],
      );
      overlay.settleDelete(item.sourceId, Date.now());
    } catch (error) {
      overlay.dropDelete(item.sourceId);
      throw error;
    }
  }

  async function deleteRemote(
    item: ExternalEvent,
    recurrence: RecurringChange | undefined,
    account: string | null,
    audited?: { auditId: string; check: () => void },
  ) {
    try {
      await deleteRemoteOrFail(item, recurrence, account, audited);
      return true;
    } catch (error) {
      failed('delete_incomplete', error);
      return false;
    } finally {
      show();
      bumpSync();
    }
  }

  /**
   * An assistant's confirmed delete of one provider event (of an occurrence,
   * that occurrence only): written at once, without the undo notice, since the
   * suggestion's own undo reverts it. Rejects with the failure.
   */
  async function removeEventOrFail(item: ExternalEvent, audit: ProviderEventAudit): Promise<void> {
    if (!item.eventId) return;
    const account = writableAccount(item);
    const audited = auditCheck('delete', audit);
    overlay.stageDelete({ id: item.sourceId, calendarId: item.calendarId, account });
    show();
    try {
      await deleteRemoteOrFail(item, isOccurrence(item) ? recurrenceOf(item, 'this') : undefined, account, audited);
    } finally {
      show();
      bumpSync();
    }
  }

  /** Deletes a provider event: a single one after its undo notice closes, a series change at once. */
  async function removeEvent(item: ExternalEvent, audit?: ProviderEventAudit): Promise<void> {
    if (!item.eventId) return;
    let account: string | null;
    let audited: ReturnType<typeof auditCheck>;
    try {
      account = writableAccount(item);
      audited = auditCheck('delete', audit);
    } catch (error) {
      failed('delete_incomplete', error);
      return;
    }
    const close = () =>
      view.set((s) => ({ editing: null, selectedId: s.selectedId === item.id ? null : s.selectedId }));
    if (isOccurrence(item)) {
      try {
        await confirmRecurring(
          {
            kind: 'delete',
            title: item.title || calendarText('untitled'),
            scopes: audited ? ['this'] : scopesFor(item),
            initial: 'this',
            changes: [],
            ...(audited ? { reversibleOnly: true } : {}),
          },
          async (scope) => {
            const recurrence = recurrenceOf(item, scope);
            // The blocks of the deleted occurrences go now and come back if the delete fails.
            const covered = scope === 'this' ? [] : coveredBlockIds(store.getState().blocks, item, scope);
            const removedBlocks = store.getState().blocks.filter((block) => covered.includes(block.id));
            if (removedBlocks.length > 0)
              store.setState((s) => ({ blocks: s.blocks.filter((block) => !covered.includes(block.id)) }));
            const restore = () =>
              store.setState((s) => ({
                blocks: [...s.blocks, ...removedBlocks.filter((b) => !s.blocks.some((have) => have.id === b.id))],
              }));
            overlay.stageDelete({
              id: item.sourceId,
              calendarId: item.calendarId,
              account,
              ...(scope === 'this'
                ? {}
                : {
                    series: {
                      seriesId: recurrence.seriesId,
                      from: scope === 'following' ? recurrence.originalStartTime : null,
                    },
                  }),
            });
            close();
            show();
            if (!(await deleteRemote(item, recurrence, account, audited))) restore();
          },
        );
      } catch (error) {
        failed('delete_incomplete', error);
      }
      return;
    }
    overlay.stageDelete({ id: item.sourceId, calendarId: item.calendarId, account });
    close();
    show();
    let undone = false;
    const title = item.title || calendarText('untitled');
    const write = () => {
      if (!undone) void deleteRemote(item, undefined, account, audited);
    };
    toast(
      calendarText('deleted', { title }),
      {
        label: calendarText('undo'),
        run: () => {
          if (editingInProgress(editorModelsOf(store))) {
            view.set((s) =>
              s.toast?.id === id ? { toast: { ...s.toast, text: calendarText('editing_in_progress') } } : {},
            );
            return;
          }
          undone = true;
          overlay.dropDelete(item.sourceId);
          view.set({ toast: null });
          show();
        },
      },
      write,
    );
    const id = toastSeq;
    setTimeout(() => {
      if (view.get().toast?.id === id) dismissToast();
    }, UNDO_TOAST_MS);
  }

  function dismissToast() {
    const current = view.get().toast;
    view.set({ toast: null });
    current?.onClose?.();
  }

  function describeChanges(item: ExternalEvent, changes: EventChanges) {
    const list: ScopeRequest['changes'] = [];
    if (changes.title !== undefined && changes.title !== item.title)
      list.push({ label: calendarText('field_title'), before: item.title || '—', after: changes.title || '—' });
    // A whole-event edit is compared with the whole event, else with the shown day piece.
    const was = wholeScheduleOf(item, changes) ?? { ...item, endDate: item.date };
    const endDate = changes.endDate ?? was.endDate;
    const range = (start: number, end: number, last: string, first: string) =>
      `${clock(start)}–${last === first ? '' : `${last} `}${clock(end)}`;
    if (changes.date !== undefined && changes.date !== was.date)
      list.push({ label: calendarText('field_date'), before: was.date, after: changes.date });
    const startMin = changes.startMin ?? was.startMin;
    const endMin = changes.endMin ?? was.endMin;
    if (startMin !== was.startMin || endMin !== was.endMin || endDate !== was.endDate) {
      list.push({
        label: calendarText('field_time'),
        before: range(was.startMin, was.endMin, was.endDate, was.date),
        after: range(startMin, endMin, endDate, changes.date ?? was.date),
      });
    }
    if (changes.description !== undefined && changes.description !== (item.description ?? '')) {
      list.push({
        label: calendarText('field_details'),
        before: item.description || '—',
        after: changes.description || '—',
      });
    }
    if (changes.repeat !== undefined) {
      list.push({
        label: calendarText('field_repeat'),
        before: repeatText(repeatOfValue(item.repeat)),
        after: repeatText(repeatOfValue(changes.repeat)),
      });
    }
    if (changes.link !== undefined && changes.link !== (item.link ?? ''))
      list.push({ label: calendarText('field_link'), before: item.link || '—', after: changes.link || '—' });
    if (changes.attendees !== undefined) {
      const before = participantsText(item.attendees ?? []);
      const after = participantsText(changes.attendees);
      if (before !== after) list.push({ label: calendarText('field_participants'), before, after });
    }
    if (item.provider === 'google' && changes.color !== undefined)
      list.push({ label: calendarText('color_label'), before: item.color || '—', after: changes.color || '—' });
    return list;
  }

  function participantsText(attendees: readonly EventAttendee[]) {
    const shown = attendees.map((guest) =>
      guest.optional ? `${guest.email} (${calendarText('guest_optional')})` : guest.email,
    );
    return shown.join(', ') || '—';
  }

  function wholeScheduleOf(item: ExternalEvent, changes: EventChanges) {
    if (changes.endDate === undefined) return null;
    try {
      return eventSpanOf(item, view.get().zone);
    } catch {
      return null;
    }
  }

  // ---- local blocks ---------------------------------------------------------------------
  /** Takes a provider event that was deleted off the shown events until the next load. */
  function dropShownEvent(provider: string, calendarId: string, eventId: string) {
    view.set((s) => ({
      remoteEvents: s.remoteEvents.filter(
        (event) => !(event.provider === provider && event.calendarId === calendarId && eventIdOf(event) === eventId),
      ),
    }));
    show();
  }

  const retryReport = {
    failed: (id: string, error: unknown) => blockActions.retry.failed(id, error),
    succeeded: (id: string) => blockActions.retry.succeeded(id),
  };

  const blockSave = createBlockSave({
    store,
    client,
    writes: eventWrites,
    guard,
    audit: calendarAuditGuard(store),
    proposals: proposalBlockChecks(store),
    persist,
    zone: () => view.get().zone,
    now,
    newId: () => newRecordId('block'),
    newCreateId: () => newRecordId('x').slice(2),
    translate: translateFailure,
    bumpSync,
    setSyncError: (syncError) => view.set({ syncError }),
    dropShownEvent,
    report: retryReport,
  });

  /** The block as a provider event of its series, for the series writes of provider events. */
  function blockAsEvent(block: TimeBlock): ExternalEvent {
    const zone = view.get().zone;
    const interval = blockInterval(formOf(block), zone, true);
    return {
      id: block.id,
      sourceId: block.id,
      date: block.date,
      startMin: block.startMin,
      endMin: block.endMin,
      allDay: block.allDay === true,
      eventId: block.remoteEventId,
      provider: block.calendarProvider ?? '',
      calendarId: block.calendarId ?? '',
      calendarTitle: block.calendarId ?? '',
      eventStartValue: interval.start,
      eventEndValue: interval.end,
      recurringEventId: block.recurringEventId,
      originalStartTime: block.originalStartTime,
      title: block.title,
      color: typeof block.color === 'string' ? block.color : '#1A73E8',
      ...(typeof block.remoteAccount === 'string' ? { remoteAccount: block.remoteAccount } : {}),
    };
  }

  const blockActions = createBlockActions({
    store,
    save: blockSave,
    newId: () => newRecordId('block'),
    now,
    newBlockTitle: () => calendarText('new_block_title'),
    confirmRecurring,
    async writeSeries(block, form, recurrence) {
      const item = blockAsEvent(block);
      const changed = (key: 'description' | 'location' | 'attendees' | 'repeat') =>
        form[key] !== undefined && JSON.stringify(form[key]) !== JSON.stringify(block[key]);
      await saveEvent(
        item,
        {
          title: form.title,
          date: form.date,
          startMin: form.startMin,
          endMin: form.endMin,
          allDay: form.allDay,
          ...(changed('description') ? { description: form.description } : {}),
          ...(changed('location') ? { location: form.location } : {}),
          ...(changed('attendees') ? { attendees: form.attendees as EventAttendee[] } : {}),
          ...(changed('repeat') ? { repeat: form.repeat } : {}),
          ...(form.sendUpdates ? { sendUpdates: true } : {}),
        },
        recurrence,
        writableAccount(item),
      );
    },
    staged(block, previousDate) {
      const provider = block.calendarProvider as Provider | undefined;
      if (provider && block.calendarId && !connections()[provider].selectedIds.includes(block.calendarId))
        toggleCalendar(store, provider, block.calendarId);
      if (view.get().editingBlockId === block.id && block.date !== previousDate) navigation.setAnchor(block.date);
    },
    failed: (error) => toast(`${calendarText('event_not_saved')} ${translateFailure(error)}`),
  });

  const blocks = {
    create(date: string, minutes: number, allDay = false, endMinutes?: number): string {
      const id = blockActions.createBlock(date, minutes, allDay, endMinutes);
      view.set({ selectedId: id, editingBlockId: id, editing: null });
      return id;
    },
    /** A new event at 09:00 on today when it is shown, else on the anchor; its editor opens. */
    newEvent(): string {
      const { anchor, view: kind, zone } = view.get();
      const id = blocks.create(dateForAction(anchor, kind, todayIn(zone)), 540);
      view.set({ editingBlockId: id, editing: null });
      return id;
    },
    move: (id: string, target: ScheduleEdit) =>
      blockActions.moveBlock(id, { date: target.date, startMin: target.startMin, endMin: target.endMin }),
    /** Deletes a block; an occurrence of a local series asks which occurrences go. */
    remove: (id: string) => blockActions.deleteBlock(id),
    /** Saves the editor's form; a failure is shown on the block and as the calendar's error. */
    async save(id: string | undefined, form: BlockForm): Promise<boolean> {
      try {
        return await blocks.saveOrFail(id, form);
      } catch (error) {
        toast(`${calendarText('event_not_saved')} ${translateFailure(error)}`);
        return false;
      }
    },
    /** `save` for callers that show the failure themselves: it rejects with the failure. */
    async saveOrFail(id: string | undefined, form: BlockForm): Promise<boolean> {
      await blockActions.saveBlock(id, form);
      return true;
    },
    retryNow: (id: string) => blockActions.retry.retryNow(id),
    saveTaskCalendarBlock: blockSave.saveTaskCalendarBlock,
    actions: blockActions,
  };

  const adoption = createEventAdoption({
    store,
    newId: () => newRecordId('block'),
    confirmRecurring,
    idle: (item, account) =>
      queue.idle({ provider: item.provider, calendarId: item.calendarId, eventId: item.eventId ?? '', account }),
    saveTaskCalendarBlock: blockSave.saveTaskCalendarBlock,
    open: (id) => view.set({ editing: null, editingBlockId: id, selectedId: id }),
    untitled: () => calendarText('untitled'),
    workspaceEpoch: workspaceScope(store).epoch,
  });

  /**
   * Moves a provider event to another calendar; a failure is shown as a toast,
   * or handed to `onFailure` (the editor that asked shows it).
   */
  async function moveEventToCalendar(
    item: ExternalEvent,
    target: CalendarTargetRef,
    changes: EventChanges = {},
    onFailure?: (text: string) => void,
  ): Promise<boolean> {
    try {
      return await adoption.moveEventToCalendar(item, target, changes);
    } catch (error) {
      if (!onFailure) failed('event_not_saved', error);
      else {
        const text = writeFailureText(error);
        view.set({ syncError: text });
        onFailure(text);
      }
      return false;
    }
  }

  /** Deletes an item of the views: a block through the block delete, a provider event through the event delete. */
  async function removeItem(item: ViewItem): Promise<void> {
    if (item.kind === 'block') await blocks.remove(item.id);
    else if (item.event) await removeEvent(item.event);
  }

  /** A local colour for an event this program cannot write; the next load brings back the provider's. */
  function recolorEvent(item: Pick<ExternalEvent, 'sourceId'>, color: string) {
    view.set((s) => ({
      remoteEvents: s.remoteEvents.map((event) => (event.id === item.sourceId ? { ...event, color } : event)),
    }));
    show();
  }

  const clipboard = createClipboardActions({
    store,
    view,
    movable: () => movableCalendars(connections()),
    removeItem,
  });

  return {
    view,
    store,
    /** Gives the controller the workspace's persistence when it was made without it. */
    configure(next: CalendarControllerOptions) {
      if (next.persist) storeDocument = next.persist;
    },
    attach,
    clipboard,
    load,
    navigation,
    connections: connectActions,
    writeEvent,
    writeEventOrFail,
    removeEvent,
    removeEventOrFail,
    removeItem,
    moveEventToCalendar,
    recolorEvent,
    /** Makes a provider event time for a task and opens the block that stands for it. */
    linkEventToTask: adoption.linkEventToTask,
    dismissToast,
    /** A notice in the calendar's toast, as the calendar's own failures are shown. */
    notify: (text: string) => toast(text),
    blocks,
    /** For tests and the benchmark: show these provider events as if loaded. */
    showEvents(events: RemoteEvent[]) {
      view.set({ remoteEvents: events });
      show();
    },
  };
}

export type CalendarController = ReturnType<typeof createCalendarController>;

const controllers = new WeakMap<WorkspaceStore, CalendarController>();

/** The calendar of a workspace, made once. */
export function calendarControllerOf(store: WorkspaceStore, options?: CalendarControllerOptions): CalendarController {
  let controller = controllers.get(store);
  if (!controller) {
    controller = createCalendarController(store, createCalendarClient(), options);
    controllers.set(store, controller);
  } else if (options) {
    controller.configure(options);
  }
  return controller;
}
