// The block actions of the calendar views: creating a block, moving or
// deleting one (a repeating series asks which occurrences), and saving one
// from the editor or a move, with the retry passes for writes that failed.
import { removeBlock } from '../../workspace/blocks';
import type { WorkspaceStore } from '../../workspace/store';
import type { Block } from '../../workspace/records';
import { DAY_MINUTES } from '../dates';
import { CATEGORY_COLORS } from '../items';
import type { Scope, ScopeRequest } from '../viewStore';
import type { RecurringChange } from '../client';
import type { BlockForm } from './blockForm';
import type { BlockSave, SaveBlockOptions } from './blockSave';
import { googleColorId } from './googleColors';
import { isLocalSeries, parseOccurrenceId, removeFromSeries, splitSeries, type OccurrenceChange } from './localRepeats';
import { createRetryQueue, type RunOptions } from './retryQueue';
import { isCalendarBound, isProviderOccurrence, type TimeBlock } from './timeBlock';
import { notifyOffer, scopeOffer, seriesRecurrence } from '../seriesScope';
import { blockWriteText } from './writeErrors';

const DURATIONS = [15, 30, 60, 90, 120];

/** The stored default length of a new block; anything unknown counts as 15 minutes. */
export const defaultDuration = (value: unknown): number =>
  typeof value === 'number' && DURATIONS.includes(value) ? value : 15;

/** The colour a block shows: its own, else its category's. */
export const blockColor = (block: Pick<TimeBlock, 'color' | 'category'>): string =>
  typeof block.color === 'string' && block.color !== ''
    ? block.color
    : (CATEGORY_COLORS[block.category] ?? CATEGORY_COLORS.focus);

export interface BlockActionDeps {
  store: WorkspaceStore;
  save: BlockSave;
  newId: () => string;
  now: () => number;
  newBlockTitle: () => string;
  /** Shows the scope dialog; resolves true once `run` finished, false when cancelled. */
  confirmRecurring: (
    request: Omit<ScopeRequest, 'cancel' | 'run'>,
    run: (scope: Scope, notify: boolean) => Promise<void>,
  ) => Promise<boolean>;
  /** The series write of a provider occurrence ("following" or "all"). */
  writeSeries: (block: TimeBlock, form: BlockForm, recurrence: RecurringChange) => Promise<void>;
  /** After staging: shows the target calendar, keeps an open editor on the block's new date. */
  staged: (block: TimeBlock, previousDate: string) => void;
  failed: (error: unknown) => void;
}

export function formOf(block: TimeBlock): BlockForm {
  const form: BlockForm = {
    title: block.title,
    date: block.date,
    startMin: block.startMin,
    endMin: block.endMin,
    allDay: block.allDay === true,
    category: block.category,
  };
  const copy = [
    'color',
    'projectId',
    'taskId',
    'kind',
    'calendarProvider',
    'calendarId',
    'location',
    'link',
    'conferenceRequestId',
    'description',
    'attendees',
    'repeat',
    'alertMinutes',
  ] as const;
  for (const key of copy) if (block[key] !== undefined) (form as unknown as Record<string, unknown>)[key] = block[key];
  return form;
}

/** A block's form bound to another calendar, or to none (a local block). */
export function formOnCalendar(block: TimeBlock, calendar: { provider: string; calendarId: string } | null): BlockForm {
  const form = formOf(block);
  delete form.calendarProvider;
  delete form.calendarId;
  return calendar ? { ...form, calendarProvider: calendar.provider, calendarId: calendar.calendarId } : form;
}

export function createBlockActions(deps: BlockActionDeps) {
  const { store } = deps;
  const blockOf = (id: string) => store.getState().blocks.find((block) => block.id === id) as TimeBlock | undefined;

  const retry = createRetryQueue({
    now: deps.now,
    blocks: () => store.getState().blocks,
    writing: (id) => deps.save.writing(id),
    retry: (block) =>
      deps.save.saveTaskCalendarBlock(formOf(block), block.id, {
        retry: true,
        queue: true,
        persist: true,
        ...(block.recurringEventId
          ? {
              recurrence: {
                scope: 'this',
                seriesId: block.recurringEventId,
                originalStartTime: block.originalStartTime ?? '',
              },
            }
          : {}),
        ...colorOption(block),
      }),
  });

  function colorOption(
    form: Pick<BlockForm, 'calendarProvider' | 'color' | 'category'>,
  ): Pick<SaveBlockOptions, 'colorId'> {
    if (form.calendarProvider !== 'google') return {};
    const id = googleColorId(blockColor({ color: form.color, category: form.category ?? 'focus' }));
    return id ? { colorId: id } : {};
  }

  /** Adds a local block: from the minute to the default length later (whole day when all-day). */
  function createBlock(date: string, minutes: number, allDay = false, endMinutes?: number, projectId?: string): string {
    const startMin = allDay ? 0 : Math.max(0, Math.min(DAY_MINUTES, Math.round(minutes)));
    const endMin =
      endMinutes ??
      (allDay ? DAY_MINUTES : Math.min(startMin + defaultDuration(store.getState().defaultDurationMin), DAY_MINUTES));
    const block: Block = {
      id: deps.newId(),
      title: deps.newBlockTitle(),
      date,
      startMin,
      endMin,
      category: 'focus',
      status: 'confirmed',
      ...(allDay ? { allDay: true } : {}),
      ...(projectId ? { projectId } : {}),
    };
    store.setState((state) => ({ blocks: [...state.blocks, block] }));
    return block.id;
  }

  /** Saves a block from the editor or a move: a provider occurrence asks its scope first. */
  async function saveBlock(
    id: string | undefined,
    form: BlockForm,
    recurrence?: RecurringChange,
  ): Promise<string | null> {
    const block = id ? blockOf(id) : undefined;
    if (block && isProviderOccurrence(block) && !recurrence) {
      const switching =
        (block.calendarProvider ?? '') !== (form.calendarProvider ?? '') ||
        (block.calendarId ?? '') !== (form.calendarId ?? '');
      const scopes: Scope[] = block.calendarProvider === 'google' ? ['this', 'following', 'all'] : ['this', 'all'];
      const repeatChanged = JSON.stringify(form.repeat ?? 'none') !== JSON.stringify(block.repeat ?? 'none');
      const notify = notifyOffer({
        provider: switching ? '' : (block.calendarProvider ?? ''),
        attendees: form.attendees ?? block.attendees,
        sendUpdates: form.sendUpdates,
        assistant: false,
      });
      let savedId: string | null = null;
      await deps.confirmRecurring(
        {
          kind: 'edit',
          title: block.title,
          ...scopeOffer(switching ? ['this'] : scopes, repeatChanged),
          changes: [],
          ...(notify !== undefined ? { notify } : {}),
        },
        async (scope, chosen) => {
          if (switching && scope !== 'this') throw new Error(blockWriteText('scope_this_only'));
          const change = seriesChange(block, scope);
          const sent = notify === undefined ? form : { ...form, sendUpdates: chosen };
          if (scope === 'this') savedId = await saveBlock(id, sent, change);
          else await deps.writeSeries(block, sent, change);
        },
      );
      return savedId;
    }
    const previousDate = block?.date ?? form.date;
    return deps.save.saveTaskCalendarBlock(form, id, {
      queue: true,
      persist: true,
      ...(recurrence ? { recurrence } : {}),
      ...colorOption(form),
      onStaged: (stagedId) => {
        const staged = blockOf(stagedId);
        if (staged) deps.staged(staged, previousDate);
      },
    });
  }

  // Outlook names an occurrence by the series and its own id, without a start.
  const seriesChange = (block: TimeBlock, scope: Scope): RecurringChange =>
    seriesRecurrence(
      {
        provider: block.calendarProvider ?? '',
        recurringEventId: block.recurringEventId,
        eventId: block.remoteEventId,
        originalStartTime: block.calendarProvider === 'outlook' ? '' : block.originalStartTime,
      },
      scope,
    );

  /** Moves a block, an occurrence of a local series (asking which ones), or a bound block (written). */
  async function moveBlock(id: string, change: OccurrenceChange): Promise<void> {
    const occurrence = parseOccurrenceId(id);
    const series = occurrence ? blockOf(occurrence.seriesId) : undefined;
    if (occurrence && series && isLocalSeries(series)) {
      const scopes: Scope[] = occurrence.date > series.date ? ['this', 'following', 'all'] : ['this', 'all'];
      await deps.confirmRecurring(
        { kind: 'edit', title: series.title, scopes, initial: 'this', changes: [] },
        async (scope) => moveSeries(series.id, occurrence.date, scope, change),
      );
      return;
    }
    const block = blockOf(id);
    if (!block) return;
    if (isCalendarBound(block)) {
      try {
        await saveBlock(id, { ...formOf(block), ...change });
      } catch (error) {
        deps.failed(error);
      }
      return;
    }
    store.setState((state) => ({
      blocks: state.blocks.map((each) => (each.id === id ? { ...each, ...change } : each)),
    }));
  }

  /** Deletes a block; an occurrence of a local series asks which occurrences go. */
  async function deleteBlock(id: string): Promise<void> {
    const occurrence = parseOccurrenceId(id);
    const series = occurrence ? blockOf(occurrence.seriesId) : undefined;
    if (!occurrence || !series || !isLocalSeries(series)) {
      removeBlock(store, id);
      return;
    }
    const scopes: Scope[] = occurrence.date > series.date ? ['this', 'following', 'all'] : ['this', 'all'];
    await deps.confirmRecurring(
      { kind: 'delete', title: series.title, scopes, initial: 'this', changes: [] },
      async (scope) => {
        // The series as it is when the person has chosen, not when the dialog opened.
        const current = blockOf(series.id);
        if (!current || !isLocalSeries(current)) return;
        const kept = removeFromSeries(current, occurrence.date, scope);
        if (!kept) return removeBlock(store, current.id);
        store.setState((state) => ({ blocks: state.blocks.map((b) => (b.id === current.id ? (kept as Block) : b)) }));
      },
    );
  }

  /** The series change as one state change, so it is undone as one step. */
  function moveSeries(seriesId: string, date: string, scope: Scope, change: OccurrenceChange) {
    store.setState((state) => {
      const index = state.blocks.findIndex((block) => block.id === seriesId);
      if (index < 0) return {};
      const result = splitSeries(state.blocks[index] as TimeBlock, date, scope, change, deps.newId);
      const blocks = state.blocks.slice();
      if (result.series) blocks[index] = result.series;
      else blocks.splice(index, 1);
      blocks.push(...(result.added as Block[]));
      return { blocks };
    });
  }

  return {
    createBlock,
    moveBlock,
    deleteBlock,
    saveBlock,
    retry,
    /** A retry pass: a forced one ignores when entries are due. */
    runRetries: (options?: RunOptions) => retry.run(options),
  };
}

export type BlockActions = ReturnType<typeof createBlockActions>;
