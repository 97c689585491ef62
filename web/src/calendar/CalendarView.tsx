// The main window's calendar: toolbar, the day, week or month view over local
// blocks and provider events, the load status, and the calendar's dialogs.
import { Suspense, useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { isDesktopShell } from '../ipc';
import { currentLocale } from '../shell/i18n';
import type { Workspace } from '../workspace/workspace';
import { removeBlock } from '../workspace/blocks';
import { toggleTask } from '../workspace/tasks';
import { useStoreValue } from '../workspace/WorkspaceProvider';
import { providerLabel } from './providerLabel';
import { accountStamp, connectionsOf, movableCalendars } from './connections';
import { BlocksDay, useBlocksLayout } from './BlocksDay';
import { formOf, formOnCalendar } from './blocks/blockActions';
import type { BlockForm } from './blocks/blockForm';
import { BlockCalendarField, calendarChoices, type CalendarSource } from './blocks/BlockCalendarField';
import { expandLocalRepeats, parseOccurrenceId } from './blocks/localRepeats';
import type { TimeBlock } from './blocks/timeBlock';
import { visibleExternalEvents } from './blocks/visibility';
import { calendarControllerOf, isOccurrence, translateFailure } from './controller';
import { addDays, addMonths, daysBetween, isoWeek, monthOf, weekDays, weekStart } from './dates';
import { blockFieldsOf, eventChangesOf, type EditorForm } from './editorForm';
import { hasUnsaved } from './editorModel';
import { editorModelsOf, editorPreviews, useEditorModels } from './editorModels';
import { withEditorPreviews } from './editorPreview';
import { createTaskForBlock, dropReplacedBlockTask } from './blockTasks';
import { defaultEventColor } from './projection';
import { linkableTasks } from './EditorLinkedTask';
import { useCardAppearances } from './cardAppearance';
import { repeatOfValue } from './repeat';
import { eventItem, itemsByDay, type ViewItem } from './items';
import { hourHeight } from './layout';
import { ConnectionsDialog, EventEditor, fetchCalendarParts, MonthView, ScopeDialog, TimeboxFocus } from './onDemand';
import { effectiveSelection } from './selection';
import { TimeGrid, type MoveResult } from './TimeGrid';
import { calendarText } from './texts';
import { WRITABLE_PROVIDERS, type Provider } from './types';
import { useCalendarKeys } from './useCalendarKeys';
import { useMarquee } from './useMarquee';
import { useView } from './viewStore';
import type { TimeboxItem } from '../plugins/pomodoro/TimeboxFocus';
import type { ExternalEvent as PluginExternalEvent } from '../plugins/calendarTargets';
import { afterFirstPaint } from '../shell/firstPaint';
import './calendar.css';

const MONTH_MARGIN = 6;

function visibleDates(anchor: string, view: string): string[] {
  if (view === 'day') return [anchor];
  if (view === 'week') return weekDays(anchor);
  // The month view scrolls freely: it gets the days of the months around the one it shows.
  const first = weekStart(`${monthOf(addMonths(anchor, -MONTH_MARGIN))}-01`);
  const last = addDays(`${monthOf(addMonths(anchor, MONTH_MARGIN + 1))}-01`, -1);
  return Array.from({ length: daysBetween(first, last) + 1 }, (_, i) => addDays(first, i));
}

const withoutSource = (form: BlockForm): BlockForm => {
  const rest = { ...form };
  delete rest.calendarProvider;
  delete rest.calendarId;
  return rest;
};

const sourceFields = (source: CalendarSource | null): Partial<BlockForm> =>
  source ? { calendarProvider: source.provider, calendarId: source.calendarId } : {};

/** What a save of the block editor hands to the block save: the block, the editor's fields and the chosen calendar. */
function blockFormOf(form: EditorForm, block: TimeBlock, source: CalendarSource | null): BlockForm {
  const fields = blockFieldsOf(form, block);
  const next: BlockForm = { ...withoutSource(formOf(block)), title: form.title.trim() };
  for (const [key, value] of Object.entries(fields))
    (next as unknown as Record<string, unknown>)[key] = value === null ? undefined : value;
  return { ...next, ...sourceFields(source) };
}

/** At most this wide, the window shows one day where a week would not fit. */
const NARROW_WINDOW_PX = 767;

export function CalendarView({ workspace }: { workspace: Workspace }) {
  // Only the desktop program stores the document before a calendar write.
  const controller = calendarControllerOf(workspace.store, {
    persist: () => (isDesktopShell() ? workspace.persistence.flush() : Promise.resolve()),
  });
  const { view: viewStore } = controller;
  // The events a focus timer may link to are those the calendar shows.
  const shownEvents = () => viewStore.get().externalEvents as unknown as readonly PluginExternalEvent[];
  const view = useView(viewStore, (s) => s.view);
  const anchor = useView(viewStore, (s) => s.viewAnchor);
  const followedMonth = useView(viewStore, (s) => monthOf(s.anchor));
  const jump = useView(viewStore, (s) => s.viewJump);
  const zone = useView(viewStore, (s) => s.zone);
  const external = useView(viewStore, (s) => s.externalEvents);
  const statuses = useView(viewStore, (s) => s.statuses);
  const selectedId = useView(viewStore, (s) => s.selectedId);
  const selectedIds = useView(viewStore, (s) => s.selectedIds);
  const editing = useView(viewStore, (s) => s.editing);
  const editingBlockId = useView(viewStore, (s) => s.editingBlockId);
  const scopeRequest = useView(viewStore, (s) => s.scopeRequest);
  const toast = useView(viewStore, (s) => s.toast);
  const accounts = useView(viewStore, (s) => s.accounts);
  const blocks = useStoreValue(workspace, (s) => s.blocks);
  const tasks = useStoreValue(workspace, (s) => s.tasks);
  const defaultDurationMin = useStoreValue(workspace, (s) => s.defaultDurationMin);
  const projects = useStoreValue(workspace, (s) => s.projects);
  const navigate = useNavigate();
  // How the open editor came: Enter focuses its title, Space does not; the toolbar's New Event opens a modal.
  const [focusTitle, setFocusTitle] = useState(true);
  const [newBlockModal, setNewBlockModal] = useState<string | null>(null);
  const rawConnections = useStoreValue(workspace, (s) => s.connections);
  const density = useStoreValue(workspace, (s) => s.calendarDensity);
  const connections = useMemo(() => connectionsOf(rawConnections), [rawConnections]);
  const movable = useMemo(() => movableCalendars(connections), [connections]);
  const dates = useMemo(
    () => visibleDates(view === 'month' ? `${followedMonth}-01` : anchor, view),
    [anchor, view, followedMonth],
  );
  const blocksLayout = useBlocksLayout(workspace, view);
  // The open editors' models; an embedded editor's unsaved form is drawn in place of its item.
  const editorModels = editorModelsOf(workspace.store);
  const openModels = useEditorModels(editorModels);
  // The views are drawn again only when what the previews show changes, not at every change of a model.
  const previewList = JSON.stringify([...editorPreviews(openModels)]);
  const previews = useMemo(
    () => new Map(JSON.parse(previewList) as [string, EditorForm][]) as ReadonlyMap<string, EditorForm>,
    [previewList],
  );
  const days = useMemo(() => {
    const expanded = expandLocalRepeats(blocks as TimeBlock[], dates[0], dates[dates.length - 1]);
    const visible = visibleExternalEvents(external, expanded, accountStamp(connections));
    const shown = withEditorPreviews(expanded, visible, previews);
    return itemsByDay(shown.blocks, shown.events, dates, movable);
  }, [blocks, external, dates, movable, connections, previews]);
  const choices = useMemo(() => calendarChoices(connections), [connections]);
  const justAppeared = useCardAppearances(days);

  const root = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const selection = useMemo(() => new Set(effectiveSelection(selectedId, selectedIds)), [selectedId, selectedIds]);
  // A click on a card of a multiple selection selects that card alone, so the views open only a single selection.
  const singleId = selectedIds.length > 1 ? null : selectedId;

  useEffect(() => controller.attach(), [controller]);
  // The editor, the dialogs and the month view are fetched once the first view has painted.
  useEffect(() => afterFirstPaint(() => void fetchCalendarParts()), []);

  const openItem = (item: ViewItem, focus = true) => {
    setFocusTitle(focus);
    if (item.kind === 'external' && item.event) viewStore.set({ editing: item.event, editingBlockId: null });
    else viewStore.set({ editingBlockId: item.id, editing: null });
  };
  const select = (id: string | null) => {
    const item = id ? [...days.values()].flatMap((d) => [...d.allDay, ...d.timed]).find((i) => i.id === id) : undefined;
    viewStore.set((s) => {
      // Selecting another item closes the editor of the one before.
      const closes = id !== null && (s.editingBlockId ?? s.editing?.id ?? id) !== id;
      return {
        selectedId: id,
        selectedIds: [],
        ...(item ? { lastClickedDate: item.date } : {}),
        ...(closes ? { editing: null, editingBlockId: null } : {}),
      };
    });
  };
  const create = (date: string, minutes: number, allDay = false, modal = false) => {
    const id = controller.blocks.create(date, minutes, allDay);
    setFocusTitle(true);
    setNewBlockModal(modal ? id : null);
    viewStore.set({ editingBlockId: id, editing: null });
  };
  const move = (item: ViewItem, target: MoveResult) => {
    if (item.kind === 'block') void controller.blocks.move(item.id, target);
    else if (item.event) void controller.writeEvent(item.event, target);
  };
  useCalendarKeys({
    root,
    controller,
    dates,
    days,
    timeGrid: view !== 'month',
    openItem,
    removeItem: (item) => void controller.removeItem(item),
  });

  const marquee = useMarquee(
    body,
    () => {
      const s = viewStore.get();
      return effectiveSelection(s.selectedId, s.selectedIds);
    },
    (ids, selectedId) => viewStore.set({ selectedIds: ids, selectedId }),
  );

  const title = new Intl.DateTimeFormat(currentLocale() === 'zh' ? 'zh-CN' : 'en', {
    month: 'long',
    year: 'numeric',
    timeZone: 'UTC',
  }).format(new Date(`${view === 'month' ? `${followedMonth}-01` : anchor}T12:00:00Z`));

  // The edited provider event as loaded now: the piece that was opened, else where the event starts.
  const editingPieces = editing ? external.filter((event) => event.sourceId === editing.sourceId) : [];
  const editingEvent = editingPieces.find((event) => event.id === editing?.id) ?? editingPieces[0];
  // Gone from the loaded events of the dates it was on: deleted elsewhere.
  const editingDeleted = !!editing && !editingEvent && dates.includes(editing.date);
  const editorItem: ViewItem | undefined = editing
    ? editingEvent
      ? eventItem(editingEvent, movable)
      : {
          id: editing.id,
          kind: 'external',
          title: editing.title,
          date: editing.date,
          startMin: editing.startMin,
          endMin: editing.endMin,
          allDay: editing.allDay,
          color: editing.color,
          movable: false,
          event: editing,
        }
    : undefined;
  const editingBlockKey = editingBlockId ? (parseOccurrenceId(editingBlockId)?.seriesId ?? editingBlockId) : null;
  const storedBlock = editingBlockKey
    ? (blocks.find((b) => b.id === editingBlockKey) as TimeBlock | undefined)
    : undefined;
  // A block deleted elsewhere while its editor holds unsaved changes stays in the editor, which says so.
  const lastEditedBlock = useRef<TimeBlock | null>(null);
  if (storedBlock) lastEditedBlock.current = storedBlock;
  const goneModel = editingBlockKey && !storedBlock ? openModels.get(editingBlockKey) : undefined;
  const goneBlock =
    goneModel && hasUnsaved(goneModel) && lastEditedBlock.current?.id === editingBlockKey
      ? lastEditedBlock.current
      : undefined;
  const editingBlock = storedBlock ?? goneBlock;
  const [blockSource, setBlockSource] = useState<{ id: string; source: CalendarSource | null } | null>(null);
  const editingSource =
    editingBlock && blockSource?.id === editingBlock.id
      ? blockSource.source
      : editingBlock?.calendarProvider && editingBlock.calendarId
        ? { provider: editingBlock.calendarProvider, calendarId: editingBlock.calendarId }
        : null;
  // The embedded editor saves as the user works, so a calendar chosen there is written at once;
  // the dialog keeps it for its Save button.
  const chooseBlockSource = (block: TimeBlock, source: CalendarSource | null) => {
    setBlockSource({ id: block.id, source });
    if (newBlockModal === block.id) return;
    const current =
      (workspace.store.getState().blocks.find((b) => b.id === block.id) as TimeBlock | undefined) ?? block;
    void controller.blocks.save(block.id, formOnCalendar(current, source));
  };
  const editorConnection = editing ? connections[editing.provider as Provider] : undefined;
  const editorCanWrite =
    !!editing &&
    editing.provider !== 'caldav' &&
    editing.provider !== 'dida' &&
    !!editing.eventId &&
    !!editorConnection?.enabled &&
    editorConnection.canWrite &&
    !!editorConnection.calendars.find((c) => c.id === editing.calendarId)?.writable;

  // The editors show a failed save themselves, in the user's words.
  const orFailure = async (save: Promise<boolean>) => {
    try {
      return await save;
    } catch (error) {
      throw new Error(translateFailure(error));
    }
  };
  const saveEvent = (form: EditorForm) =>
    editing && editorItem
      ? orFailure(controller.writeEventOrFail(editingEvent ?? editing, eventChangesOf(form, editorItem, zone)))
      : Promise.resolve(false);
  const editorCalendarColor = editing
    ? editorConnection?.calendars.find((c) => c.id === editing.calendarId)?.color || defaultEventColor(editing.provider)
    : undefined;
  // The event moves with the editor's changes; one over several days is refused (a block holds one day).
  const moveEvent = async (target: CalendarSource, form: EditorForm): Promise<string | null> => {
    if (!editing || !editorItem) return null;
    const changes = eventChangesOf(form, editorItem, zone);
    let failure: string | null = null;
    await controller.moveEventToCalendar(editingEvent ?? editing, target, changes, (text) => (failure = text));
    return failure;
  };

  const openTaskPage = (taskId: string) => {
    workspace.store.setState({ inlineTaskId: taskId });
    navigate('/projects');
  };
  // "Open as Full Page": the block's task, made for it when it has none.
  const openBlockPage = async (block: TimeBlock, form: EditorForm) => {
    const current =
      (workspace.store.getState().blocks.find((b) => b.id === block.id) as TimeBlock | undefined) ?? block;
    const tasksNow = workspace.store.getState().tasks;
    const linked = tasksNow.find((t) => t.id === (current.taskId ?? form.taskId));
    let taskId = linked?.id;
    if (!taskId) {
      taskId = createTaskForBlock(workspace.store, current.id, form, calendarText('new_block_title'));
      const { projectId } = form;
      if (
        !(await controller.blocks.save(current.id, {
          ...formOf(current),
          taskId,
          kind: 'task',
          ...(projectId ? { projectId } : {}),
        }))
      )
        return;
    }
    setNewBlockModal(null);
    setBlockSource(null);
    viewStore.set({ editingBlockId: null });
    openTaskPage(taskId);
  };
  const saveBlock = async (block: TimeBlock, form: EditorForm) => {
    const before = block.taskId;
    const saved = await orFailure(controller.blocks.saveOrFail(block.id, blockFormOf(form, block, editingSource)));
    if (saved) dropReplacedBlockTask(workspace.store, block.id, before, form.taskId);
    return saved;
  };

  const taskProps = editingBlock
    ? {
        tasks: linkableTasks(tasks, editingBlock.id, editingBlock.taskId ?? null),
        linked: (taskId: string | null) => tasks.find((t) => t.id === taskId) ?? null,
        projectName: (projectId: string) => projects.find((p) => p.id === projectId)?.name ?? '',
        onToggle: (task: { id: string }) => toggleTask(workspace.store, task.id),
        onOpen: (task: { id: string }) => {
          workspace.store.setState({ inlineTaskId: task.id });
          navigate('/projects');
        },
      }
    : undefined;

  // A provider event has no task of its own: choosing one makes a block bound to the event time for it.
  const eventTaskProps =
    editing?.eventId && WRITABLE_PROVIDERS.includes(editing.provider as Provider)
      ? {
          tasks: linkableTasks(tasks, '', null),
          linked: () => null,
          onToggle: (task: { id: string }) => toggleTask(workspace.store, task.id),
          onOpen: (task: { id: string }) => {
            workspace.store.setState({ inlineTaskId: task.id });
            navigate('/projects');
          },
          onLinkEvent: (task: { id: string; projectId: string }) => {
            controller.linkEventToTask(editing, task.projectId, task.id);
          },
        }
      : undefined;

  return (
    <div className="calendar" data-testid="calendar" data-view={view} data-anchor={anchor} ref={root} tabIndex={-1}>
      <div className="calendar-toolbar">
        <h2 className="calendar-title" data-testid="calendar-title">
          {title}
          {view !== 'month' && <small> {calendarText('week_number', { week: isoWeek(anchor) })}</small>}
        </h2>
        <div className="calendar-view-switch" role="group">
          {(['day', 'week', 'month'] as const).map((kind) => (
            <button
              key={kind}
              type="button"
              data-testid={`calendar-view-${kind}`}
              aria-pressed={view === kind && !(kind === 'day' && blocksLayout.active)}
              onClick={() => {
                if (kind === 'day') blocksLayout.choose(false);
                controller.navigation.setView(kind);
              }}
            >
              {calendarText(`view_${kind}`)}
            </button>
          ))}
          {blocksLayout.offered && (
            <button
              type="button"
              data-testid="calendar-view-blocks"
              aria-pressed={blocksLayout.active}
              onClick={() => {
                blocksLayout.choose(true);
                controller.navigation.setView('day');
              }}
            >
              {calendarText('view_blocks')}
            </button>
          )}
        </div>
        <div className="calendar-paging">
          <button
            type="button"
            data-testid="calendar-previous"
            aria-label={calendarText('previous')}
            onClick={() => controller.navigation.page(-1)}
          >
            ‹
          </button>
          <button type="button" data-testid="calendar-today" onClick={() => controller.navigation.today()}>
            {calendarText('today')}
          </button>
          <button
            type="button"
            data-testid="calendar-next"
            aria-label={calendarText('next')}
            onClick={() => controller.navigation.page(1)}
          >
            ›
          </button>
        </div>
        <button
          type="button"
          data-testid="calendar-new-event"
          onClick={() => {
            // A month has no hours to place the event in; a narrow window gets the day.
            if (view === 'month') controller.navigation.setView(window.innerWidth <= NARROW_WINDOW_PX ? 'day' : 'week');
            create(anchor, 540, false, true);
          }}
        >
          {calendarText('new_event')}
        </button>
        <button
          type="button"
          data-testid="calendar-accounts-button"
          onClick={() => viewStore.set({ accounts: 'pick' })}
        >
          {calendarText('accounts_button')}
        </button>
      </div>
      {statuses.length > 0 && (
        <ul className="calendar-sync-status" data-testid="calendar-sync-status">
          {statuses.map((status) => (
            <li
              key={status.provider}
              data-provider={status.provider}
              data-phase={status.phase}
              className={status.phase}
            >
              {connections[status.provider].account ?? providerLabel(status.provider)}: {status.detail}
              {status.count !== undefined && ` (${status.count})`}
            </li>
          ))}
        </ul>
      )}
      <div
        className="calendar-body"
        ref={body}
        onPointerDown={(event) => {
          const date = (event.target as Element).closest<HTMLElement>('[data-date]')?.dataset.date;
          if (date && !(event.target as Element).closest('[data-testid="calendar-card"]'))
            viewStore.set({ lastClickedDate: date });
          marquee.onPointerDown(event);
        }}
      >
        {view === 'month' ? (
          <Suspense fallback={<div className="calendar-month" />}>
            <MonthView
              anchor={anchor}
              jump={jump}
              onFocusMonth={(date, settled) => controller.navigation.followMonth(date, settled)}
              days={days}
              zone={zone}
              selectedId={singleId}
              selection={selection}
              onSelect={select}
              onOpen={openItem}
              justAppeared={justAppeared}
              onOpenDay={(date) => {
                controller.navigation.setAnchor(date);
                controller.navigation.setView('day');
              }}
              onCreate={(date, minutes) => create(date, minutes)}
              onMove={move}
            />
          </Suspense>
        ) : blocksLayout.active ? (
          <BlocksDay
            date={anchor}
            day={days.get(anchor)}
            zone={zone}
            selectedId={singleId}
            sleep={blocksLayout.sleep}
            onSleep={blocksLayout.setSleep}
            onSelect={select}
            onOpen={openItem}
            justAppeared={justAppeared}
            onCreate={create}
          />
        ) : (
          <TimeGrid
            dates={dates}
            days={days}
            hourPx={hourHeight(density)}
            zone={zone}
            selectedId={singleId}
            selection={selection}
            onSelect={select}
            onOpen={openItem}
            justAppeared={justAppeared}
            onCreate={create}
            onMove={move}
          />
        )}
      </div>
      {marquee.rect && (
        <div
          className="calendar-marquee"
          data-testid="calendar-marquee"
          style={{
            left: marquee.rect.left,
            top: marquee.rect.top,
            width: marquee.rect.right - marquee.rect.left,
            height: marquee.rect.bottom - marquee.rect.top,
          }}
        />
      )}
      <Suspense fallback={null}>
        {editing && editorItem && (
          <EventEditor
            key={editing.id}
            item={editorItem}
            canWrite={editorCanWrite}
            needsReconnect={editing.provider === 'google' && !!editorConnection?.enabled && !editorConnection.canWrite}
            providerName={providerLabel(editing.provider as Provider)}
            embedded
            models={editorModels}
            modelKey={editing.sourceId}
            deleted={editingDeleted}
            onSaveFailed={controller.notify}
            seriesOccurrence={isOccurrence(editing)}
            autoFocusTitle={focusTitle}
            defaultDurationMin={defaultDurationMin}
            task={eventTaskProps}
            zone={zone}
            calendarColor={editorCalendarColor}
            onColor={editorCanWrite ? undefined : (color) => controller.recolorEvent(editing, color)}
            calendarGroups={choices}
            onSource={moveEvent}
            onSave={saveEvent}
            onDelete={() => {
              const target = editing;
              viewStore.set({ editing: null });
              void controller.removeEvent(target);
            }}
            onClose={() => viewStore.set({ editing: null })}
          >
            <TimeboxFocus
              workspace={workspace}
              item={{ id: editing.id, event: editing as unknown as TimeboxItem['event'] }}
              locale={currentLocale()}
              events={shownEvents}
            />
          </EventEditor>
        )}
        {editingBlock && (
          <EventEditor
            key={editingBlock.id}
            item={{
              id: editingBlock.id,
              kind: 'block',
              title: editingBlock.title,
              date: editingBlock.date,
              startMin: editingBlock.startMin,
              endMin: editingBlock.endMin,
              allDay: editingBlock.allDay === true,
              color: '',
              movable: true,
              block: editingBlock,
            }}
            canWrite
            needsReconnect={false}
            providerName=""
            embedded={newBlockModal !== editingBlock.id}
            isNew={newBlockModal === editingBlock.id}
            localSeries={repeatOfValue(editingBlock.repeat) !== 'none' && !editingBlock.remoteEventId}
            autoFocusTitle={focusTitle}
            defaultDurationMin={defaultDurationMin}
            task={taskProps}
            models={editorModels}
            deleted={!storedBlock}
            onSaveFailed={controller.notify}
            onSave={(form) => saveBlock(editingBlock, form)}
            onOpenPage={(form) => void openBlockPage(editingBlock, form)}
            calendarField={
              <BlockCalendarField
                value={editingSource}
                groups={choices}
                pending={editingBlock.remoteSync === 'pending'}
                onChange={(source) => chooseBlockSource(editingBlock, source)}
              />
            }
            onDelete={() => {
              removeBlock(workspace.store, editingBlock.id);
              viewStore.set({ editingBlockId: null });
            }}
            onClose={() => {
              setNewBlockModal(null);
              setBlockSource(null);
              viewStore.set({ editingBlockId: null });
            }}
            onCancel={() => {
              // A block made for this dialog goes away with its Cancel.
              if (newBlockModal === editingBlock.id) removeBlock(workspace.store, editingBlock.id);
              setNewBlockModal(null);
              setBlockSource(null);
              viewStore.set({ editingBlockId: null });
            }}
          >
            <TimeboxFocus
              workspace={workspace}
              item={{ id: editingBlock.id, block: editingBlock }}
              locale={currentLocale()}
              events={shownEvents}
            />
            {editingBlock.remoteSync === 'error' && editingBlock.remoteError && (
              <p className="calendar-error" role="alert" data-testid="calendar-editor-remote-error">
                {editingBlock.remoteError}
              </p>
            )}
          </EventEditor>
        )}
        {scopeRequest && <ScopeDialog key={scopeRequest.title + scopeRequest.kind} request={scopeRequest} />}
        {accounts && (
          <ConnectionsDialog
            workspace={workspace}
            controller={controller}
            page={accounts}
            onPage={(page) => viewStore.set({ accounts: page })}
            onClose={() => viewStore.set({ accounts: null })}
          />
        )}
      </Suspense>
      {toast && (
        <div className="calendar-toast" role="status" data-testid="calendar-toast">
          <span>{toast.text}</span>
          {toast.action && (
            <button type="button" data-testid="calendar-toast-action" onClick={toast.action.run}>
              {toast.action.label}
            </button>
          )}
          <button type="button" aria-label={calendarText('close')} onClick={() => controller.dismissToast()}>
            ×
          </button>
        </div>
      )}
    </div>
  );
}
