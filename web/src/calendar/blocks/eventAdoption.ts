// Provider events becoming time blocks bound to them: moving an event to
// another calendar (written through the block's calendar switch, which creates
// the new event before it deletes the old one), linking an event to a task,
// and keeping the repeat rule or reminder an edit gave an event on its block.
import { CLOUD_STALE_ACCOUNT, PersistenceRefusal } from '../../workspace/failures';
import type { WorkspaceStore } from '../../workspace/store';
import { normalizedAccount, sameAccount, type RecurringChange } from '../client';
import { connectionsOf } from '../connections';
import { drawnOverSeveralDays } from '../interval';
import { defaultEventColor, eventIdOf } from '../projection';
import { seriesRecurrence } from '../seriesScope';
import type { ExternalEvent, Provider, RemoteEvent } from '../types';
import type { Scope, ScopeRequest } from '../viewStore';
import { blockColor, formOf } from './blockActions';
import type { BlockForm } from './blockForm';
import type { SaveBlockOptions } from './blockSave';
import { googleColorId } from './googleColors';
import type { TimeBlock } from './timeBlock';
import { blockWriteText } from './writeErrors';

export interface CalendarTargetRef {
  provider: string;
  calendarId: string;
}

/** The edited fields of a provider event that a block bound to it takes over. */
export interface AdoptedChanges {
  title?: string;
  date?: string;
  startMin?: number;
  endMin?: number;
  allDay?: boolean;
  description?: string;
  location?: string;
  link?: string;
  attendees?: unknown[];
  repeat?: unknown;
  alertMinutes?: number | null;
}

export const CALENDAR_TARGET_CHANGED = 'CALENDAR_TARGET_CHANGED';

/** A calendar change refused because an account involved changed while it ran. */
export class CalendarTargetChangedError extends Error {
  readonly code = CALENDAR_TARGET_CHANGED;
  constructor() {
    super(CALENDAR_TARGET_CHANGED);
    this.name = 'CalendarTargetChangedError';
  }
}

const ADOPTED_FIELDS = [
  'title',
  'date',
  'startMin',
  'endMin',
  'allDay',
  'description',
  'location',
  'link',
  'attendees',
  'repeat',
  'alertMinutes',
] as const;

function withChanges<T extends object>(record: T, changes: AdoptedChanges): T {
  const next = { ...record } as Record<string, unknown>;
  for (const key of ADOPTED_FIELDS) if (changes[key] !== undefined) next[key] = changes[key];
  if (next.allDay !== true) delete next.allDay;
  return next as T;
}

const sameEvent = (block: TimeBlock, item: Pick<ExternalEvent, 'provider' | 'calendarId' | 'eventId'>) =>
  block.calendarProvider === item.provider &&
  block.calendarId === item.calendarId &&
  !!item.eventId &&
  block.remoteEventId === item.eventId;

/** The block bound to the event written with this account; a block without account counts as this one's. */
export function boundBlockOf(
  blocks: readonly TimeBlock[],
  item: ExternalEvent,
  account: string | null,
): TimeBlock | undefined {
  return blocks.find(
    (block) => sameEvent(block, item) && sameAccount(normalizedAccount(block.remoteAccount) ?? account, account),
  );
}

/** The block bound to this very occurrence of the event. */
export function boundOccurrenceOf(
  blocks: readonly TimeBlock[],
  item: ExternalEvent,
  eventId: string,
  originalStartTime: string | undefined,
): TimeBlock | undefined {
  return blocks.find(
    (block) => sameEvent(block, { ...item, eventId }) && (block.originalStartTime ?? '') === (originalStartTime ?? ''),
  );
}

/** A new block bound to a provider event, as the event (with the edit) looks now. */
export function blockFromEvent(
  item: ExternalEvent,
  fields: Pick<TimeBlock, 'id' | 'kind'> & Partial<TimeBlock>,
  changes: AdoptedChanges,
  account: string | null,
  color: string | undefined,
): TimeBlock {
  const block: TimeBlock = {
    title: item.title,
    date: item.date,
    startMin: item.startMin,
    endMin: item.endMin,
    ...(item.allDay ? { allDay: true } : {}),
    category: 'meeting',
    status: 'confirmed',
    calendarProvider: item.provider,
    calendarId: item.calendarId,
    remoteEventId: item.eventId,
    ...(account !== null ? { remoteAccount: account } : {}),
    ...(item.recurringEventId ? { recurringEventId: item.recurringEventId } : {}),
    ...(item.originalStartTime ? { originalStartTime: item.originalStartTime } : {}),
    ...(item.location ? { location: item.location } : {}),
    ...(item.link ? { link: item.link } : {}),
    ...(item.description ? { description: item.description } : {}),
    ...(item.attendees?.length ? { attendees: item.attendees } : {}),
    ...(item.repeat !== undefined && item.repeat !== null ? { repeat: item.repeat } : {}),
    ...(typeof item.alertMinutes === 'number' ? { alertMinutes: item.alertMinutes } : {}),
    ...(color ? { color } : {}),
    remoteSync: 'synced',
    ...fields,
  };
  return withChanges(block, changes);
}

export interface EventAdoptionDeps {
  store: WorkspaceStore;
  newId: () => string;
  confirmRecurring: (
    request: Omit<ScopeRequest, 'cancel' | 'run'>,
    run: (scope: Scope) => Promise<void>,
  ) => Promise<boolean>;
  /** Resolves once the event's pending writes have finished. */
  idle: (item: ExternalEvent, account: string | null) => Promise<void>;
  saveTaskCalendarBlock: (form: BlockForm, blockId: string, options: SaveBlockOptions) => Promise<string>;
  /** Closes the inspector and opens the block's editor. */
  open: (blockId: string) => void;
  untitled: () => string;
  /** Grows whenever the page's workspace changes: a move begun in another workspace must not go on. */
  workspaceEpoch: () => number;
}

export function createEventAdoption(deps: EventAdoptionDeps) {
  const { store } = deps;
  const blocks = () => store.getState().blocks as TimeBlock[];
  const connection = (provider: string) => connectionsOf(store.getState().connections)[provider as Provider];
  const accountOf = (provider: string) => {
    const current = connection(provider);
    return current?.enabled ? normalizedAccount(current.account) : null;
  };
  const addBlock = (block: TimeBlock) => store.setState((s) => ({ blocks: [...s.blocks, block] }));
  const replaceBlock = (id: string, change: (block: TimeBlock) => TimeBlock) =>
    store.setState((s) => ({ blocks: s.blocks.map((b) => (b.id === id ? change(b as TimeBlock) : b)) }));

  /** The event's own colour, kept only where it differs from its calendar's (iCloud events show the calendar's). */
  function keptColor(item: ExternalEvent): string | undefined {
    if (item.provider === 'apple' || !item.color) return undefined;
    // A calendar without colour of its own shows its events in the provider's default.
    const calendarColor =
      connection(item.provider)?.calendars.find((c) => c.id === item.calendarId)?.color ||
      defaultEventColor(item.provider);
    return calendarColor.toLowerCase() === item.color.toLowerCase() ? undefined : item.color;
  }

  async function move(
    item: ExternalEvent,
    target: CalendarTargetRef,
    changes: AdoptedChanges,
    recurrence: RecurringChange | undefined,
    account: string | null,
    unchanged: () => void,
  ): Promise<void> {
    await deps.idle(item, account);
    unchanged();
    const existing = boundBlockOf(blocks(), item, account);
    const block =
      existing ?? blockFromEvent(item, { id: deps.newId(), kind: 'event' }, changes, account, keptColor(item));
    if (!existing) addBlock(block);
    const form: BlockForm = {
      ...withChanges(formOf(block), existing ? changes : {}),
      calendarProvider: target.provider,
      calendarId: target.calendarId,
    };
    const colorId =
      target.provider === 'google'
        ? googleColorId(blockColor({ color: form.color, category: form.category ?? block.category }))
        : null;
    let staged = false;
    try {
      await deps.saveTaskCalendarBlock(form, block.id, {
        queue: true,
        persist: true,
        ...(recurrence ? { recurrence } : {}),
        ...(colorId ? { colorId } : {}),
        onStaged: (id) => {
          staged = true;
          deps.open(id);
        },
      });
    } catch (error) {
      // A block made only for this move goes again when the move never began.
      if (!staged && !existing) store.setState((s) => ({ blocks: s.blocks.filter((b) => b.id !== block.id) }));
      throw error;
    }
  }

  /**
   * Moves a provider event to another calendar as a bound block; resolves false
   * when there is nothing to move or the scope dialog was closed.
   */
  async function moveEventToCalendar(
    item: ExternalEvent,
    target: CalendarTargetRef,
    changes: AdoptedChanges = {},
  ): Promise<boolean> {
    if (!item.eventId) return false;
    if (item.provider === target.provider && item.calendarId === target.calendarId) return false;
    // The move goes through a block of one day: written to the new calendar, it would end the same day.
    if (drawnOverSeveralDays(item)) throw new Error(blockWriteText('multi_day_move'));
    const epoch = deps.workspaceEpoch();
    const account = accountOf(item.provider);
    const targetAccount = accountOf(target.provider);
    const unchanged = () => {
      if (deps.workspaceEpoch() !== epoch) throw new PersistenceRefusal(CLOUD_STALE_ACCOUNT);
      if (!sameAccount(accountOf(item.provider), account) || !sameAccount(accountOf(target.provider), targetAccount))
        throw new CalendarTargetChangedError();
    };
    const isOccurrence =
      ['google', 'outlook', 'apple'].includes(item.provider) &&
      (!!item.recurringEventId ||
        (item.provider === 'outlook' && item.repeat !== undefined && item.repeat !== null && item.repeat !== 'none'));
    if (!isOccurrence) {
      await move(item, target, changes, undefined, account, unchanged);
      return true;
    }
    return deps.confirmRecurring(
      { kind: 'edit', title: item.title || deps.untitled(), scopes: ['this'], initial: 'this', changes: [] },
      async (scope) => {
        if (scope !== 'this') throw new Error(blockWriteText('scope_this_only'));
        unchanged();
        await move(item, target, changes, seriesRecurrence(item, 'this'), account, unchanged);
      },
    );
  }

  /** Makes the event time for a task: its bound block takes the task, else a new one is bound to the event. */
  function linkEventToTask(item: ExternalEvent, projectId: string, taskId: string): string | null {
    const task = store.getState().tasks.find((each) => each.id === taskId);
    if (!item.eventId || !task) return null;
    const project = projectId || task.projectId || undefined;
    const linked = { kind: 'task', taskId: task.id, title: task.title, ...(project ? { projectId: project } : {}) };
    const account = accountOf(item.provider);
    const existing = boundBlockOf(blocks(), item, account);
    let id: string;
    if (existing) {
      id = existing.id;
      replaceBlock(id, (block) => ({ ...block, ...linked }));
    } else {
      id = deps.newId();
      addBlock(blockFromEvent(item, { id, ...linked }, {}, account, keptColor(item)));
    }
    deps.open(id);
    return id;
  }

  /**
   * After a single write answered: a repeat rule or reminder the edit set stays
   * on the event's block, which is added when the event had none.
   */
  function keepEventSettings(item: ExternalEvent, changes: AdoptedChanges, saved: RemoteEvent, account: string | null) {
    const settings: Pick<TimeBlock, 'repeat' | 'alertMinutes'> = {};
    if (changes.repeat !== undefined) settings.repeat = changes.repeat;
    if (changes.alertMinutes !== undefined) settings.alertMinutes = changes.alertMinutes;
    if (Object.keys(settings).length === 0) return;
    const eventId = eventIdOf(saved) ?? item.eventId;
    if (!eventId) return;
    const originalStartTime = saved.originalStartTime ?? item.originalStartTime;
    const existing = boundOccurrenceOf(blocks(), item, eventId, originalStartTime);
    if (existing) {
      replaceBlock(existing.id, (block) => ({ ...block, ...settings }));
      return;
    }
    const setsSomething =
      (settings.repeat !== undefined && settings.repeat !== null && settings.repeat !== 'none') ||
      typeof settings.alertMinutes === 'number';
    if (!setsSomething) return;
    addBlock(
      blockFromEvent(
        { ...item, eventId, ...(originalStartTime ? { originalStartTime } : {}) },
        { id: deps.newId(), kind: 'event' },
        changes,
        account,
        keptColor(item),
      ),
    );
  }

  return { moveEventToCalendar, linkEventToTask, keepEventSettings };
}
