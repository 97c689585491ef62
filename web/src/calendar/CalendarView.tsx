// The main window's calendar: toolbar, the day, week or month view over local
// blocks and provider events, the load status, and the calendar's dialogs.
import { useEffect, useMemo } from 'react';
import { currentLocale } from '../shell/i18n';
import type { Workspace } from '../workspace/workspace';
import { removeBlock } from '../workspace/blocks';
import { useStoreValue } from '../workspace/WorkspaceProvider';
import { ConnectionsDialog, providerLabel } from './ConnectionsDialog';
import { connectionsOf, movableCalendars } from './connections';
import { BlocksDay, useBlocksLayout } from './BlocksDay';
import { calendarControllerOf } from './controller';
import { addDays, addMonths, daysBetween, isoWeek, monthOf, weekDays, weekStart } from './dates';
import { EventEditor, type EditorForm } from './EventEditor';
import { itemsByDay, type ViewItem } from './items';
import { isTextField } from './keyTargets';
import { hourHeight } from './layout';
import { MonthView } from './MonthView';
import { ScopeDialog } from './ScopeDialog';
import { TimeGrid, type MoveResult } from './TimeGrid';
import { calendarText } from './texts';
import type { Provider } from './types';
import { useView } from './viewStore';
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

export function CalendarView({ workspace }: { workspace: Workspace }) {
  const controller = calendarControllerOf(workspace.store);
  const { view: viewStore } = controller;
  const view = useView(viewStore, (s) => s.view);
  const anchor = useView(viewStore, (s) => s.viewAnchor);
  const followedMonth = useView(viewStore, (s) => monthOf(s.anchor));
  const jump = useView(viewStore, (s) => s.viewJump);
  const zone = useView(viewStore, (s) => s.zone);
  const external = useView(viewStore, (s) => s.externalEvents);
  const statuses = useView(viewStore, (s) => s.statuses);
  const selectedId = useView(viewStore, (s) => s.selectedId);
  const editing = useView(viewStore, (s) => s.editing);
  const editingBlockId = useView(viewStore, (s) => s.editingBlockId);
  const scopeRequest = useView(viewStore, (s) => s.scopeRequest);
  const toast = useView(viewStore, (s) => s.toast);
  const accounts = useView(viewStore, (s) => s.accounts);
  const blocks = useStoreValue(workspace, (s) => s.blocks);
  const rawConnections = useStoreValue(workspace, (s) => s.connections);
  const density = useStoreValue(workspace, (s) => s.calendarDensity);
  const connections = useMemo(() => connectionsOf(rawConnections), [rawConnections]);
  const movable = useMemo(() => movableCalendars(connections), [connections]);
  const dates = useMemo(
    () => visibleDates(view === 'month' ? `${followedMonth}-01` : anchor, view),
    [anchor, view, followedMonth],
  );
  const blocksLayout = useBlocksLayout(workspace, view);
  const days = useMemo(() => itemsByDay(blocks, external, dates, movable), [blocks, external, dates, movable]);

  useEffect(() => controller.attach(), [controller]);

  const openItem = (item: ViewItem) => {
    if (item.kind === 'external' && item.event) viewStore.set({ editing: item.event, editingBlockId: null });
    else viewStore.set({ editingBlockId: item.id, editing: null });
  };
  const select = (id: string | null) => viewStore.set({ selectedId: id });
  const create = (date: string, minutes: number, allDay = false) => {
    const id = controller.blocks.create(date, minutes, allDay);
    viewStore.set({ editingBlockId: id, editing: null });
  };
  const move = (item: ViewItem, target: MoveResult) => {
    if (item.kind === 'block') controller.blocks.move(item.id, target);
    else if (item.event) void controller.writeEvent(item.event, target);
  };
  const removeItem = (item: ViewItem) => {
    if (item.kind === 'block') removeBlock(workspace.store, item.id);
    else if (item.event) void controller.removeEvent(item.event);
  };

  // Keys of the views: delete the selection, page with Command/Control and the arrows, Escape clears.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || event.isComposing) return;
      const state = viewStore.get();
      if (state.scopeRequest || state.accounts || state.editing || state.editingBlockId) return;
      const command = event.metaKey || event.ctrlKey;
      if (isTextField(event.target)) return;
      if (command && !event.altKey && !event.shiftKey && (event.key === 'ArrowLeft' || event.key === 'ArrowRight')) {
        event.preventDefault();
        controller.navigation.page(event.key === 'ArrowLeft' ? -1 : 1);
        return;
      }
      if (!state.selectedId) return;
      const item = [...days.values()].flatMap((d) => [...d.allDay, ...d.timed]).find((i) => i.id === state.selectedId);
      if (!item) return;
      if ((event.key === 'Delete' || event.key === 'Backspace') && !event.altKey && !event.shiftKey && !event.repeat) {
        event.preventDefault();
        removeItem(item);
        viewStore.set({ selectedId: null });
      } else if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        openItem(item);
      } else if (event.key === 'Escape') {
        viewStore.set({ selectedId: null });
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });

  const title = new Intl.DateTimeFormat(currentLocale() === 'zh' ? 'zh-CN' : 'en', {
    month: 'long',
    year: 'numeric',
    timeZone: 'UTC',
  }).format(new Date(`${view === 'month' ? `${followedMonth}-01` : anchor}T12:00:00Z`));

  const editingItem = editing
    ? [...days.values()].flatMap((d) => [...d.allDay, ...d.timed]).find((i) => i.id === editing.id)
    : undefined;
  const editingBlock = editingBlockId ? blocks.find((b) => b.id === editingBlockId) : undefined;
  const editorConnection = editing ? connections[editing.provider as Provider] : undefined;
  const editorCanWrite =
    !!editing &&
    editing.provider !== 'caldav' &&
    editing.provider !== 'dida' &&
    !!editing.eventId &&
    !!editorConnection?.enabled &&
    editorConnection.canWrite &&
    !!editorConnection.calendars.find((c) => c.id === editing.calendarId)?.writable;

  const saveEvent = (form: EditorForm) =>
    editing
      ? controller.writeEvent(editing, {
          title: form.title,
          date: form.date,
          startMin: form.startMin,
          endMin: form.endMin,
          location: form.location,
          description: form.description,
        })
      : Promise.resolve(false);

  return (
    <div className="calendar" data-testid="calendar" data-view={view} data-anchor={anchor}>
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
            if (view === 'month') controller.navigation.setView('week');
            create(anchor, 540);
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
      <div className="calendar-body">
        {view === 'month' ? (
          <MonthView
            anchor={anchor}
            jump={jump}
            onFocusMonth={(date, settled) => controller.navigation.followMonth(date, settled)}
            days={days}
            zone={zone}
            selectedId={selectedId}
            onSelect={select}
            onOpen={openItem}
            onOpenDay={(date) => {
              controller.navigation.setAnchor(date);
              controller.navigation.setView('day');
            }}
            onCreate={(date, minutes) => create(date, minutes)}
            onMove={move}
          />
        ) : blocksLayout.active ? (
          <BlocksDay
            date={anchor}
            day={days.get(anchor)}
            zone={zone}
            selectedId={selectedId}
            sleep={blocksLayout.sleep}
            onSleep={blocksLayout.setSleep}
            onSelect={select}
            onOpen={openItem}
            onCreate={create}
          />
        ) : (
          <TimeGrid
            dates={dates}
            days={days}
            hourPx={hourHeight(density)}
            zone={zone}
            selectedId={selectedId}
            onSelect={select}
            onOpen={openItem}
            onCreate={create}
            onMove={move}
          />
        )}
      </div>
      {editing && (
        <EventEditor
          key={editing.id}
          item={
            editingItem ?? {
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
          }
          canWrite={editorCanWrite}
          needsReconnect={editing.provider === 'google' && !!editorConnection?.enabled && !editorConnection.canWrite}
          providerName={providerLabel(editing.provider as Provider)}
          onSave={saveEvent}
          onDelete={() => {
            const target = editing;
            viewStore.set({ editing: null });
            void controller.removeEvent(target);
          }}
          onClose={() => viewStore.set({ editing: null })}
        />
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
          onSave={(form) => {
            controller.blocks.update(editingBlock.id, {
              title: form.title.trim(),
              date: form.date,
              startMin: form.startMin,
              endMin: form.endMin,
            });
            return Promise.resolve(true);
          }}
          onDelete={() => {
            removeBlock(workspace.store, editingBlock.id);
            viewStore.set({ editingBlockId: null });
          }}
          onClose={() => viewStore.set({ editingBlockId: null })}
        />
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
