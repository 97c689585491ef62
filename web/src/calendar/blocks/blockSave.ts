// Writing a calendar-bound time block: checked, staged in the workspace at
// once (the views show it), then written behind the block's earlier writes;
// a calendar switch creates the event in the new calendar before it deletes
// the old one.
import type { CalendarAuditGuard, ProposalBlockChecks } from '../../agent/calendarAudit';
import type { CalendarGuard, CalendarMutationIntent, CalendarTarget } from '../../workspace/calendarGuard';
import { itemSetOf } from '../../workspace/itemSet';
import type { WorkspaceStore } from '../../workspace/store';
import { normalizedAccount, type CalendarClient, type CalendarEventInput, type RecurringChange } from '../client';
import { connectionsOf } from '../connections';
import { eventIdOf } from '../projection';
import type { Connection, Provider, RemoteEvent } from '../types';
import { blockInterval, changedDetails, validTitleAndTime, type BlockForm } from './blockForm';
import { canWriteCalendar, checkBlockAccount, checkWriteConnection } from './connectionChecks';
import type { EventWrites } from './eventWrites';
import { googleColorOf } from './googleColors';
import { isCalendarBound, undeletedHistory, type CalendarHistoryEntry, type TimeBlock } from './timeBlock';
import { TaskCalendarWriteError } from './writeErrors';

export interface SaveBlockOptions {
  /** Chain the write behind the block's earlier writes. */
  queue?: boolean;
  /** Store the workspace document before writing. */
  persist?: boolean;
  auditId?: string;
  approvedProposalId?: string;
  recurrence?: RecurringChange;
  retry?: boolean;
  colorId?: string;
  onStaged?: (blockId: string) => void;
}

export interface BlockSaveDeps {
  store: WorkspaceStore;
  client: Pick<CalendarClient, 'get'>;
  writes: EventWrites;
  guard: Pick<CalendarGuard, 'begin'>;
  audit: CalendarAuditGuard;
  proposals: ProposalBlockChecks;
  persist: () => Promise<void>;
  zone: () => string;
  now: () => number;
  newId: () => string;
  newCreateId: () => string;
  translate: (error: unknown) => string;
  /** Asks for a calendar load. */
  bumpSync: () => void;
  setSyncError: (text: string) => void;
  /** Takes a deleted provider event off the shown events. */
  dropShownEvent: (provider: string, calendarId: string, eventId: string) => void;
  report: { failed: (id: string, error: unknown) => void; succeeded: (id: string) => void };
}

interface Chain {
  tail: Promise<unknown>;
  links: number;
  /** The event id earlier links bound, with the binding they bound it in. */
  known?: { binding: string; eventId: string };
  /** History entries (by their calendar and event) earlier links deleted. */
  deleted: Set<string>;
}

const bindingKey = (b: Pick<TimeBlock, 'calendarProvider' | 'calendarId' | 'remoteAccount' | 'remoteCreateId'>) =>
  JSON.stringify([b.calendarProvider ?? null, b.calendarId ?? null, b.remoteAccount ?? null, b.remoteCreateId ?? null]);
const historyKey = (entry: CalendarHistoryEntry) =>
  JSON.stringify([entry.provider, entry.calendarId, entry.eventId ?? null, entry.clientId ?? null]);
const APPLE_UID_SUFFIX = '@zarp-calendar';

function withoutUndefined<T extends object>(record: T): T {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined)) as T;
}

export function createBlockSave(deps: BlockSaveDeps) {
  const chains = new Map<string, Chain>();
  const { store } = deps;
  const connectionOf = (provider: string | undefined): Connection | undefined =>
    provider ? connectionsOf(store.getState().connections)[provider as Provider] : undefined;
  const blockOf = (id: string) => store.getState().blocks.find((block) => block.id === id) as TimeBlock | undefined;
  const replaceBlock = (id: string, change: (block: TimeBlock) => TimeBlock | null) =>
    store.setState((state) => {
      const index = state.blocks.findIndex((block) => block.id === id);
      if (index < 0) return {};
      const next = change(state.blocks[index] as TimeBlock);
      if (!next) return {};
      const blocks = state.blocks.slice();
      blocks[index] = next;
      return { blocks };
    });

  /** The checks that refuse a save before anything changes, in the order the person meets them. */
  function check(
    form: BlockForm,
    block: TimeBlock | undefined,
    blockId: string | undefined,
    options: SaveBlockOptions,
  ) {
    const proposal = blockId ? deps.proposals.proposalOf(blockId) : undefined;
    if (proposal && deps.proposals.isApplying(proposal) && proposal.id !== options.approvedProposalId)
      throw new TaskCalendarWriteError('WORK_ERROR_PROPOSAL_APPLYING');
    if (Boolean(form.calendarProvider) !== Boolean(form.calendarId))
      throw new TaskCalendarWriteError('WORK_ERROR_INCOMPLETE_SOURCE');
    if (!validTitleAndTime(form)) throw new TaskCalendarWriteError('WORK_ERROR_INVALID_TITLE_TIME');
    if (
      isCalendarBound(form) &&
      !canWriteCalendar(form.calendarProvider, connectionOf(form.calendarProvider), form.calendarId)
    )
      throw new TaskCalendarWriteError('WORK_ERROR_CALENDAR_READONLY');
    if (blockId !== undefined && !block) throw new TaskCalendarWriteError('WORK_ERROR_BLOCK_MISSING');
    if (block && isCalendarBound(block)) checkBlockAccount(block.remoteAccount, connectionOf(block.calendarProvider));
    const approved = options.approvedProposalId ? store.getState().proposals[options.approvedProposalId] : undefined;
    if (approved && blockId !== undefined) {
      // The suggestion's own write: what it was made against must still stand.
      deps.proposals.workspace(approved);
      deps.proposals.baseline(approved, [blockId]);
      deps.proposals.taskBaseline(approved, block?.taskId ? [block.taskId] : []);
      deps.proposals.schedule(approved, blockId, form);
      const items = itemSetOf(store.getState());
      deps.proposals.editor({
        ...items,
        blocks: items.blocks.map((each) => (each.id === blockId ? { ...each, ...form } : each)),
      });
    }
    return proposal;
  }

  async function saveTaskCalendarBlock(
    input: BlockForm,
    blockId: string | undefined,
    options: SaveBlockOptions = {},
  ): Promise<string> {
    const capture =
      options.auditId && blockId
        ? deps.audit.capture({ kind: 'save', auditId: options.auditId, blockIds: [blockId] })
        : null;
    capture?.check();
    const { sendUpdates, ...rest } = input;
    const form: BlockForm = rest;
    if (form.calendarProvider !== 'google') delete form.conferenceRequestId;

    const block = blockId !== undefined ? blockOf(blockId) : undefined;
    const proposal = check(form, block, blockId, options);

    const switching =
      !!block &&
      ((block.calendarProvider ?? '') !== (form.calendarProvider ?? '') ||
        (block.calendarId ?? '') !== (form.calendarId ?? ''));
    const scheduleKept =
      !!block &&
      block.date === form.date &&
      block.startMin === form.startMin &&
      block.endMin === form.endMin &&
      (block.allDay === true) === (form.allDay === true);
    const preserveSchedule =
      !options.retry &&
      !!block?.remoteEventId &&
      !switching &&
      scheduleKept &&
      (!options.recurrence || options.recurrence.scope === 'this');
    const bound = isCalendarBound(form);
    const zone = deps.proposals.timeZoneOf(proposal) ?? deps.zone();
    const interval = bound ? blockInterval(form, zone, preserveSchedule) : null;

    // A suggestion not yet confirmed changes only locally.
    if (proposal && deps.proposals.isPending(proposal) && block) {
      if (
        switching &&
        (deps.proposals.selectionLocked(proposal) || block.remoteEventId !== undefined || !!block.remoteCreateId)
      )
        throw new TaskCalendarWriteError('AI_ERROR_RETRY_SOURCE_CHANGED');
      replaceBlock(block.id, (current) => ({ ...current, ...form }));
      await deps.persist();
      return block.id;
    }

    const history = [...(block?.remoteCalendarHistory ?? [])];
    if (switching && block) {
      if (block.remoteSync === 'pending' || undeletedHistory(block).length > 0)
        throw new TaskCalendarWriteError('WORK_ERROR_SWITCH_PENDING');
      if (block.remoteEventId || block.remoteCreateId) {
        const old = connectionOf(block.calendarProvider);
        if (!canWriteCalendar(block.calendarProvider!, old, block.calendarId!))
          throw new TaskCalendarWriteError('WORK_ERROR_SOURCE_READONLY');
        history.push(
          withoutUndefined({
            provider: block.calendarProvider!,
            calendarId: block.calendarId!,
            account: normalizedAccount(block.remoteAccount) ?? normalizedAccount(old?.account),
            eventId: block.remoteEventId,
            clientId: block.remoteCreateId,
            recurringEventId: block.recurringEventId,
            originalStartTime: block.originalStartTime,
            deleted: false,
          }),
        );
      }
    }

    // ---- staging ----
    const target = connectionOf(form.calendarProvider);
    const targetAccount = normalizedAccount(target?.account);
    const id = block?.id ?? deps.newId();
    const now = deps.now();
    const writtenAt = Math.max(now, (block?.remoteWrittenAt ?? 0) + 1);
    const moved = !!block && isCalendarBound(block) && !scheduleKept;
    const staged: TimeBlock = {
      ...(block ?? { id, category: 'focus', status: 'confirmed' }),
      ...form,
      id,
      remoteCalendarHistory: history,
      remoteWrittenAt: writtenAt,
    };
    if (bound) {
      staged.remoteAccount = switching || !block?.remoteAccount ? targetAccount : block.remoteAccount;
      staged.remoteCreateId = switching || !block?.remoteCreateId ? deps.newCreateId() : block.remoteCreateId;
    } else {
      // The form is the whole binding: without a calendar the block is local.
      delete staged.calendarProvider;
      delete staged.calendarId;
      delete staged.remoteAccount;
      delete staged.remoteCreateId;
    }
    if (switching) {
      delete staged.remoteMoveFrom;
      delete staged.remoteEventId;
      delete staged.recurringEventId;
      delete staged.originalStartTime;
    } else if (moved && block) {
      staged.remoteMoveFrom = [
        ...(block.remoteMoveFrom ?? []),
        { date: block.date, startMin: block.startMin, endMin: block.endMin },
      ];
    }
    if (history.length === 0) delete staged.remoteCalendarHistory;
    if (bound || undeletedHistory(staged).length > 0) staged.remoteSync = 'pending';
    else delete staged.remoteSync;
    delete staged.remoteError;

    if (block) replaceBlock(id, () => staged);
    else store.setState((state) => ({ blocks: [...state.blocks, staged] }));
    const targets: CalendarTarget[] = [
      ...(bound ? [{ provider: form.calendarProvider, calendarId: form.calendarId }] : []),
      ...undeletedHistory(staged).map((entry) => ({ provider: entry.provider, calendarId: entry.calendarId })),
    ];
    const intent = deps.guard.begin(targets);
    options.onStaged?.(id);

    const linkedTask = staged.taskId ? store.getState().tasks.find((task) => task.id === staged.taskId) : undefined;
    const stagedBinding = bindingKey(staged);

    // ---- the write, behind the block's earlier writes ----
    const key = `block:${id}`;
    const chain: Chain = (options.queue !== false && chains.get(key)) || {
      tail: Promise.resolve(),
      links: 0,
      deleted: new Set(),
    };
    if (options.queue !== false) chains.set(key, chain);
    chain.links += 1;

    const run = async () => {
      if (options.persist !== false) await deps.persist();
      const current = blockOf(id);
      if (!current) throw new TaskCalendarWriteError('WORK_ERROR_BLOCK_MISSING');
      if (bound)
        checkWriteConnection(
          form.calendarProvider,
          form.calendarId,
          connectionOf(form.calendarProvider),
          targetAccount,
        );
      const known = chain.known?.binding === stagedBinding ? chain.known.eventId : staged.remoteEventId;
      const task = current.taskId ? store.getState().tasks.find((each) => each.id === current.taskId) : undefined;
      const bindingHeld =
        bindingKey(current) === stagedBinding &&
        (current.taskId ?? null) === (staged.taskId ?? null) &&
        (current.remoteEventId ?? undefined) === (known ?? undefined) &&
        (!linkedTask || (task?.title === linkedTask.title && task?.projectId === linkedTask.projectId));
      if (!bindingHeld) {
        throw options.auditId
          ? new TaskCalendarWriteError('AI_ERROR_PROPOSAL_CONFLICT', current.title)
          : new TaskCalendarWriteError('WORK_ERROR_SAVE_TARGET_CHANGED');
      }

      if (bound && interval) {
        const request: CalendarEventInput & { auditId?: string } = withoutUndefined({
          provider: form.calendarProvider,
          calendarId: form.calendarId,
          auditId: options.auditId,
          preserveSchedule: preserveSchedule || undefined,
          recurrence: switching ? undefined : options.recurrence,
          eventId: known,
          clientId: staged.remoteCreateId,
          zarpTaskId: staged.taskId,
          zarpBlockId: id,
          location: form.location,
          ...changedDetails(form, block, switching || options.retry === true),
          conferenceRequestId: form.conferenceRequestId,
          sendUpdates: form.calendarProvider === 'google' ? sendUpdates : undefined,
          clearConference: block && form.link !== undefined && form.link !== (block.link ?? '') ? true : undefined,
          title: form.title.trim(),
          start: interval.start,
          end: interval.end,
          allDay: interval.allDay,
          timeZone: interval.timeZone,
          colorId: form.calendarProvider === 'google' ? options.colorId : undefined,
        });
        const saved = await deps.writes.saveCalendarEvent(
          request,
          () =>
            checkWriteConnection(
              form.calendarProvider,
              form.calendarId,
              connectionOf(form.calendarProvider),
              targetAccount,
            ),
          connectionOf(form.calendarProvider),
        );
        const eventId = eventIdOf(saved);
        if (saved.provider !== form.calendarProvider || saved.calendarId !== form.calendarId || !eventId)
          throw new TaskCalendarWriteError('WORK_ERROR_SAVE_TARGET_CHANGED');
        chain.known = { binding: stagedBinding, eventId };
        adoptSaved(id, stagedBinding, staged, saved, eventId);
      }

      for (const entry of undeletedHistory(staged)) {
        if (chain.deleted.has(historyKey(entry))) continue;
        await deleteOld(id, entry, intent, options.auditId);
        chain.deleted.add(historyKey(entry));
      }

      replaceBlock(id, (latest) =>
        latest.remoteWrittenAt !== writtenAt || staged.remoteSync !== 'pending'
          ? null
          : {
              ...withoutKeys(latest, ['remoteError']),
              remoteSync: 'synced',
              remoteWrittenAt: Math.max(deps.now(), writtenAt),
            },
      );
    };

    const result = chain.tail.then(run);
    chain.tail = result.catch(() => undefined);
    try {
      await result;
      capture?.record();
      deps.report.succeeded(id);
      return id;
    } catch (error) {
      const text = deps.translate(error);
      replaceBlock(id, (latest) =>
        // A local block has no write state; its refusal is only reported.
        staged.remoteSync === 'pending' && latest.remoteWrittenAt === writtenAt && bindingKey(latest) === stagedBinding
          ? { ...latest, remoteSync: 'error', remoteError: text }
          : null,
      );
      deps.setSyncError(text);
      // The block keeps its new content when the write fails; undoing the suggestion reverts it too.
      capture?.record();
      deps.report.failed(id, error);
      throw error;
    } finally {
      intent.finish();
      deps.bumpSync();
      chain.links -= 1;
      if (chain.links === 0 && chains.get(key) === chain) chains.delete(key);
    }
  }

  /** The block takes the written event's id and, where it still shows what was staged, the provider's values. */
  function adoptSaved(id: string, binding: string, staged: TimeBlock, saved: RemoteEvent, eventId: string) {
    replaceBlock(id, (latest) => {
      if (bindingKey(latest) !== binding) return null;
      const next: TimeBlock = { ...latest, remoteEventId: eventId };
      if (saved.recurringEventId) next.recurringEventId = saved.recurringEventId;
      if (saved.originalStartTime) next.originalStartTime = saved.originalStartTime;
      if (saved.provider === 'google' && saved.color && latest.color === staged.color) {
        const own =
          typeof saved.color === 'string' && saved.color.startsWith('#') ? saved.color : googleColorOf(saved.color);
        if (own && staged.color !== undefined) next.color = own;
      }
      if (saved.link != null && latest.link === staged.link) next.link = saved.link;
      if (saved.description != null && latest.description === staged.description) next.description = saved.description;
      if (saved.attendees && JSON.stringify(latest.attendees) === JSON.stringify(staged.attendees))
        next.attendees = saved.attendees;
      if (next.conferenceRequestId && next.link) delete next.conferenceRequestId;
      return next;
    });
  }

  /** Deletes the event a calendar switch left behind, found by its id or its creation mark. */
  async function deleteOld(id: string, entry: CalendarHistoryEntry, intent: CalendarMutationIntent, auditId?: string) {
    const connection = connectionOf(entry.provider);
    checkWriteConnection(entry.provider, entry.calendarId, connection);
    const still = blockOf(id)?.remoteCalendarHistory?.some((each) => historyKey(each) === historyKey(entry));
    if (!still) throw new TaskCalendarWriteError('WORK_ERROR_SAVE_TARGET_CHANGED');
    let eventId = entry.eventId;
    let found = true;
    if (!eventId) {
      if (!entry.clientId) throw new TaskCalendarWriteError('SHELL_ERROR_NOT_SYNCED');
      const lookup = entry.provider === 'apple' ? `${entry.clientId}${APPLE_UID_SUFFIX}` : entry.clientId;
      const event = await intent.read(entry.provider, entry.calendarId, () =>
        deps.client.get(entry.provider, entry.calendarId, lookup, normalizedAccount(connection?.account)),
      );
      eventId = event ? (eventIdOf(event) ?? lookup) : lookup;
      found = event !== null;
    }
    if (found) {
      const recurrence: RecurringChange | undefined = entry.recurringEventId
        ? { scope: 'this', seriesId: entry.recurringEventId, originalStartTime: entry.originalStartTime ?? '' }
        : undefined;
      await deps.writes.deleteCalendarEvent(
        { provider: entry.provider, calendarId: entry.calendarId, eventId },
        recurrence,
        auditId,
        () => checkWriteConnection(entry.provider, entry.calendarId, connectionOf(entry.provider)),
        connection,
        [id],
      );
    }
    replaceBlock(id, (latest) => ({
      ...latest,
      remoteCalendarHistory: (latest.remoteCalendarHistory ?? []).map((each) =>
        historyKey(each) === historyKey(entry) ? { ...each, eventId, deleted: true } : each,
      ),
    }));
    deps.dropShownEvent(entry.provider, entry.calendarId, eventId);
    await deps.persist();
  }

  return {
    saveTaskCalendarBlock,
    /** Whether a write of the block is under way. */
    writing: (id: string) => chains.has(`block:${id}`),
  };
}

function withoutKeys<T extends object>(record: T, keys: string[]): T {
  const copy = { ...record } as Record<string, unknown>;
  for (const key of keys) delete copy[key];
  return copy as T;
}

export type BlockSave = ReturnType<typeof createBlockSave>;
