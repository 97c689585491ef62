// The editor of one item: a provider event (written through the event writes,
// read-only when its calendar cannot be written) or a local block. Embedded in
// a popover beside the card it saves as the user types; as a modal dialog it
// saves with its Save button.
import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type FormEvent,
  type ReactNode,
} from 'react';
import type { Task } from '../workspace/records';
import { BlockCalendarField, type CalendarChoiceGroup, type CalendarSource } from './blocks/BlockCalendarField';
import { cardElement } from './cardElements';
import { clockRange, weekday } from './dates';
import { BlockColorField, EventColorField } from './EditorColor';
import { EditorDetails } from './EditorDetails';
import { openExternal } from './externalLink';
import { failureText } from '../workspace/failures';
import { EditorGuests } from './EditorGuests';
import { EditorLinkedTask } from './EditorLinkedTask';
import { EditorMeetingLink, meetingLinkAllowsSave } from './EditorMeetingLink';
import { EditorReminder } from './EditorReminder';
import { EditorRepeat } from './EditorRepeat';
import { EditorTime } from './EditorTime';
import { EditorTitle, withDuration } from './EditorTitle';
import { formOf, validForm, type EditorForm } from './editorForm';
import {
  acknowledge,
  conflictingFields,
  createEditorModel,
  editModel,
  hasUnsaved,
  loadLatest,
  modelForm,
  observeItem,
  release,
  saveRefusal,
  setComposing,
  submitModel,
  type EditorField,
  type SaveRefusal,
} from './editorModel';
import { createEditorModels, useEditorModels, type EditorModels } from './editorModels';
import type { ViewItem } from './items';
import { calendarText, weekdayName, type CalendarTextKey } from './texts';
import { useEditorAutosave } from './useEditorAutosave';

export { validForm, withEnd, withStart, type EditorForm } from './editorForm';

export interface LinkedTaskProps {
  tasks: Task[];
  linked: (taskId: string | null) => Task | null;
  onToggle: (task: Task) => void;
  onOpen: (task: Task) => void;
  projectName?: (projectId: string) => string;
  /** A provider event: choosing a task makes the event time for it (a block bound to the event) instead of editing the form. */
  onLinkEvent?: (task: Task) => void;
}

interface EventEditorProps {
  item: ViewItem;
  canWrite: boolean;
  needsReconnect: boolean;
  providerName: string;
  /** In a popover beside the card, saving as the user types; else a modal dialog. */
  embedded?: boolean;
  /** A modal for an item just made: "New Event", and Cancel takes it back. */
  isNew?: boolean;
  /** An occurrence of a provider series: its repeat is read-only and embedded edits wait for the close. */
  seriesOccurrence?: boolean;
  /** The calendar's provider, or null for a block without calendar. */
  provider?: string | null;
  /** A repeating local block: edits apply to the series. */
  localSeries?: boolean;
  autoFocusTitle?: boolean;
  /** The workspace's default length of a new event, for leaving all-day. */
  defaultDurationMin?: number;
  task?: LinkedTaskProps;
  onSave: (form: EditorForm) => Promise<boolean>;
  onDelete: () => void;
  onClose: () => void;
  /** Cancel of a modal; defaults to closing. */
  onCancel?: () => void;
  onOpenLink?: (url: string) => void;
  /** Further fields of the form, shown before its buttons. */
  children?: ReactNode;
  /** The calendar's editor models: a reopened item finds its unsaved draft, the views its preview. */
  models?: EditorModels;
  /** The item's key among the models (a provider event's record id); defaults to the item's id. */
  modelKey?: string;
  /** The item is gone from the calendar while the editor is open. */
  deleted?: boolean;
  /** A save made as the editor closed failed: the editor can no longer show it. */
  onSaveFailed?: (text: string) => void;
  /** The display zone: an event over several days is edited with its whole span. */
  zone?: string;
  /** An event's calendar colour, offered as its own colour choice. */
  calendarColor?: string;
  /** A read-only Google event: a colour shown here until the next load. */
  onColor?: (color: string) => void;
  /** An event's calendar choice: moving it takes the current form along; resolves with a failure text or null. */
  calendarGroups?: CalendarChoiceGroup[];
  onSource?: (target: CalendarSource, form: EditorForm) => Promise<string | null>;
  /** The block editor's "Open as Full Page": called with the form once what waits is saved. */
  onOpenPage?: (form: EditorForm) => void;
  /** A block's calendar choice, shown with its colour. */
  calendarField?: ReactNode;
}

const REFUSAL_TEXT: Record<SaveRefusal, CalendarTextKey> = {
  composing: 'editing_in_progress',
  deleted: 'edited_item_deleted',
  conflict: 'edit_conflict',
};

const saveable = (form: EditorForm, allDay: boolean) => validForm(form, allDay) && meetingLinkAllowsSave(form.link);

/** The popover's place: beside the card, on the side with room. */
function usePopoverPlace(itemId: string, embedded: boolean): CSSProperties {
  const [place, setPlace] = useState<CSSProperties>({ right: 24, top: 120 });
  useLayoutEffect(() => {
    if (!embedded) return;
    const card = cardElement(itemId);
    if (!card) return;
    const box = card.getBoundingClientRect();
    const width = 360;
    const left = box.right + 8 + width <= window.innerWidth ? box.right + 8 : Math.max(8, box.left - 8 - width);
    // Beside the card's top, high enough to show a useful part of the form; it scrolls inside.
    const top = Math.max(8, Math.min(box.top, window.innerHeight - 480));
    setPlace({ left, top, maxHeight: Math.max(240, window.innerHeight - top - 8) });
  }, [itemId, embedded]);
  return place;
}

export function EventEditor({
  item,
  canWrite,
  needsReconnect,
  providerName,
  embedded = false,
  isNew = false,
  seriesOccurrence = false,
  provider = item.event?.provider ?? item.block?.calendarProvider ?? null,
  localSeries = false,
  autoFocusTitle = true,
  defaultDurationMin = 60,
  task,
  onSave,
  onDelete,
  onClose,
  onCancel = onClose,
  onOpenLink,
  children,
  models: sharedModels,
  modelKey,
  deleted = false,
  onSaveFailed,
  zone,
  calendarColor = item.color,
  onColor,
  calendarGroups,
  onSource,
  onOpenPage,
  calendarField,
}: EventEditorProps) {
  // The model of this editor: shared through `models` (reopening keeps an unsaved draft), else its own.
  const [ownModels] = useState(createEditorModels);
  const models = sharedModels ?? ownModels;
  const key = modelKey ?? item.id;
  const current = formOf(item, zone);
  const currentKey = JSON.stringify(current);
  const currentRef = useRef(current);
  currentRef.current = current;
  const [firstModel] = useState(() => models.get(key) ?? createEditorModel(key, current, embedded));
  const model = useEditorModels(models).get(key) ?? firstModel;
  const form = modelForm(model, current);
  // Once closed, a failed save can no longer be shown under the form: it goes to `onSaveFailed`.
  const closed = useRef(false);
  useLayoutEffect(() => {
    closed.current = false;
    models.open(key, currentRef.current, embedded);
    return () => {
      closed.current = true;
      models.close(key);
    };
  }, [models, key, embedded]);
  useEffect(() => {
    if (!deleted) models.update(key, (m) => observeItem(m, currentRef.current));
  }, [models, key, currentKey, deleted]);
  const conflicts = deleted ? [] : conflictingFields(model, current);
  const unsaved = hasUnsaved(model);

  const [sourceError, setSourceError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [invalid, setInvalid] = useState(false);
  const [modalError, setModalError] = useState<string | null>(null);
  // Links leave through the core's link check and the desktop's opener; a refusal is shown here.
  const [linkError, setLinkError] = useState<string | null>(null);
  const openLink =
    onOpenLink ??
    ((url: string) => {
      setLinkError(null);
      openExternal(url).catch((failure: unknown) => setLinkError(failureText(failure)));
    });
  const linkFailure = linkError && (
    <p className="calendar-error" role="alert">
      {linkError}
    </p>
  );
  const place = usePopoverPlace(item.id, embedded);

  /**
   * One save: refused on a clash; else it captures the typed fields over the
   * item as it is now (a field changed elsewhere meanwhile is not written back),
   * and is acknowledged when written, else released.
   */
  const write = async () => {
    const latest = models.get(key);
    if (!latest) return;
    try {
      const refusal = saveRefusal(latest, deleted ? undefined : currentRef.current);
      if (refusal) throw new Error(calendarText(REFUSAL_TEXT[refusal]));
      const value = modelForm(latest, currentRef.current);
      const [next, submission] = submitModel(latest, value);
      models.update(key, () => next);
      let written: boolean;
      try {
        written = await onSave(value);
      } catch (error) {
        models.update(key, (m) => release(m, submission));
        throw error;
      }
      models.update(key, (m) => (written ? acknowledge(m, submission) : release(m, submission)));
      if (!written) throw new Error(calendarText('event_not_saved'));
    } catch (error) {
      if (closed.current) onSaveFailed?.(failureText(error));
      throw error;
    }
  };
  const { status, error: saveError, clearError, queue } = useEditorAutosave<EditorForm>(write);
  // An embedded occurrence of a provider series asks its scope once, when the editor closes.
  const deferred = embedded && seriesOccurrence;

  const update = (patch: Partial<EditorForm>, now = false) => {
    const next = { ...form, ...patch };
    models.update(key, (m) => editModel(m, patch));
    if (!embedded || deferred) return;
    if (!saveable(next, next.allDay) || model.composing.size > 0) {
      setInvalid(!saveable(next, next.allDay));
      queue.cancel();
      return;
    }
    setInvalid(false);
    queue.schedule(next);
    if (now) void queue.flush();
  };

  const close = () => {
    if (!embedded) return onCancel();
    closed.current = true;
    // Closing ends any composition: what was typed is saved now, once.
    if (unsaved && saveable(form, form.allDay)) {
      if (deferred) void write().catch(() => undefined);
      else {
        queue.schedule(form);
        void queue.flush();
      }
    } else if (!deferred) void queue.flush();
    models.close(key);
    onClose();
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (model.composing.size > 0) return;
    if (embedded) return close();
    if (!saveable(form, form.allDay)) {
      setInvalid(true);
      return;
    }
    setSaving(true);
    setModalError(null);
    try {
      await write();
      onClose();
    } catch (error) {
      setModalError(failureText(error));
    } finally {
      setSaving(false);
    }
  };

  const loadLatestConflicts = () => {
    queue.cancel();
    clearError();
    models.update(key, (m) => loadLatest(m, currentRef.current));
  };

  // What waits is saved first, as closing would, but the editor stays.
  const flushNow = async () => {
    if (embedded && !deferred) return queue.flush();
    if (unsaved && saveable(form, form.allDay)) await write();
  };

  const openPage = async () => {
    await flushNow();
    onOpenPage?.(form);
  };

  // The move takes the form along, so nothing of it waits to be saved to the old calendar.
  const moveTo = async (target: CalendarSource | null) => {
    if (!target || !onSource) return;
    queue.cancel();
    setSourceError(await onSource(target, form));
  };

  const textInput = (field: EditorField) => ({
    onCompositionStart: () => {
      models.update(key, (m) => setComposing(m, field, true));
      queue.cancel();
    },
    onCompositionEnd: () => {
      models.update(key, (m) => setComposing(m, field, false));
      // The model's composing set is read at the next render; the save waits for no other field.
      const others = [...model.composing].filter((f) => f !== field);
      if (others.length === 0 && embedded && !deferred && unsaved && saveable(form, form.allDay)) queue.schedule(form);
    },
  });

  const frame = (testId: string, children: React.ReactNode, asForm: boolean) => {
    const props = {
      className: `calendar-dialog calendar-editor${embedded ? ' calendar-popover' : ''}`,
      role: 'dialog',
      'data-testid': testId,
      'data-embedded': embedded,
      style: embedded ? place : undefined,
      onClick: (e: React.MouseEvent) => e.stopPropagation(),
      onPointerDown: (e: React.PointerEvent) => e.stopPropagation(),
      onKeyDown: (e: React.KeyboardEvent) => {
        // Enter confirms an input method's text, never the form.
        if (e.key === 'Enter' && (e.nativeEvent.isComposing || model.composing.size > 0)) {
          if (e.target instanceof HTMLInputElement) e.preventDefault();
          return;
        }
        if (e.key === 'Escape' && embedded && !e.nativeEvent.isComposing) {
          e.preventDefault();
          close();
        }
      },
    };
    const body = asForm ? (
      <form {...props} onSubmit={(e) => void submit(e)}>
        {children}
      </form>
    ) : (
      <div {...props}>{children}</div>
    );
    return embedded ? (
      body
    ) : (
      <div className="calendar-dialog-backdrop" onClick={close}>
        {body}
      </div>
    );
  };

  if (!canWrite) {
    return frame(
      'calendar-event-viewer',
      <>
        <h2>{item.title || calendarText('untitled')}</h2>
        <p className="calendar-note">
          {needsReconnect ? calendarText('google_read_only') : calendarText('view_only', { provider: providerName })}
        </p>
        <p>{item.event?.calendarTitle}</p>
        <p>
          {weekdayName(weekday(item.date))} {item.date}{' '}
          {item.allDay ? calendarText('all_day') : clockRange(item.startMin, item.endMin)}
        </p>
        {provider === 'google' && onColor && (
          <EventColorField
            label="color_category"
            color={item.color}
            useTag={false}
            calendarColor={calendarColor}
            onChange={({ color }) => onColor(color)}
          />
        )}
        {form.location && <p>{form.location}</p>}
        {form.description && <p className="calendar-description">{form.description}</p>}
        <EditorDetails form={form} onOpenLink={openLink} />
        {task?.onLinkEvent && (
          <EditorLinkedTask
            tasks={task.tasks}
            linked={null}
            onLink={(chosen) => chosen && task.onLinkEvent?.(chosen)}
            onToggle={task.onToggle}
            onOpen={task.onOpen}
          />
        )}
        {linkFailure}
        <div className="dialog-buttons">
          <button type="button" onClick={close}>
            {calendarText('close')}
          </button>
        </div>
      </>,
      false,
    );
  }

  const linked = task?.linked(form.taskId) ?? null;
  const linkTask = (chosen: Task) =>
    update({ taskId: chosen.id, kind: 'task', title: chosen.title, projectId: chosen.projectId || null });
  return frame(
    'calendar-event-editor',
    <>
      <h2>{isNew ? calendarText('new_event_title') : calendarText('edit_event')}</h2>
      {!embedded && item.kind === 'block' && <p className="calendar-note">{calendarText('task_note')}</p>}
      {deferred && unsaved && <p className="calendar-note">{calendarText('deferred_note')}</p>}
      <EditorTitle
        value={form.title}
        invalid={invalid && (item.kind === 'block' || form.title.trim() === '')}
        autoFocus={autoFocusTitle}
        tasks={task ? task.tasks.filter((t) => t.id !== form.taskId) : null}
        projectName={task?.projectName ?? (() => '')}
        composition={textInput('title')}
        onChange={(title, minutes) =>
          // A new timed block in the dialog takes a typed duration.
          update({
            title,
            ...(isNew && !embedded && !form.allDay && minutes !== null ? withDuration(form, minutes) : {}),
          })
        }
        onLink={linkTask}
      />
      <EditorTime
        form={form}
        collapsible={embedded}
        defaultDurationMin={defaultDurationMin}
        onChange={(fields) => update(fields)}
      >
        <EditorRepeat
          repeat={form.repeat}
          startDate={form.date}
          seriesOccurrence={seriesOccurrence}
          localSeries={localSeries}
          onChange={(repeat) => update({ repeat })}
        />
        <EditorReminder alertMinutes={form.alertMinutes} onChange={(alertMinutes) => update({ alertMinutes })} />
      </EditorTime>
      {item.kind === 'block' && (
        <BlockColorField category={form.category} color={form.color} onChange={(fields) => update(fields)} />
      )}
      {item.kind === 'external' && provider === 'google' && (
        <EventColorField
          color={form.color}
          useTag={form.useTag}
          calendarColor={calendarColor}
          onChange={(fields) => update(fields)}
        />
      )}
      {calendarField}
      {item.event && calendarGroups && onSource && (
        <BlockCalendarField
          value={{ provider: item.event.provider, calendarId: item.event.calendarId }}
          groups={calendarGroups}
          pending={false}
          local={false}
          onChange={(target) => void moveTo(target)}
        />
      )}
      {sourceError && (
        <p className="calendar-error" role="alert" data-testid="calendar-editor-source-error">
          {sourceError}
        </p>
      )}
      <label>
        {calendarText('location')}
        <input
          value={form.location}
          onChange={(e) => update({ location: e.target.value })}
          {...textInput('location')}
        />
      </label>
      <EditorMeetingLink
        link={form.link}
        conferenceRequestId={form.conferenceRequestId}
        google={provider === 'google'}
        embedded={embedded}
        onChange={(fields, now) => update(fields, now)}
      />
      <EditorGuests
        attendees={form.attendees}
        provider={provider}
        embedded={embedded}
        seriesOccurrence={seriesOccurrence}
        sendUpdates={form.sendUpdates}
        onChange={(fields, now) => update(fields, now)}
        onOpenLink={openLink}
      />
      {linkFailure}
      <label>
        {calendarText('field_details')}
        <textarea
          value={form.description}
          onChange={(e) => update({ description: e.target.value })}
          {...textInput('description')}
        />
      </label>
      {task && (
        <EditorLinkedTask
          tasks={task.tasks}
          linked={linked}
          onLink={(chosen) => {
            if (task.onLinkEvent) {
              if (chosen) task.onLinkEvent(chosen);
            } else if (chosen) linkTask(chosen);
            else update({ taskId: null, kind: 'event' });
          }}
          onToggle={task.onToggle}
          onOpen={task.onOpen}
        />
      )}
      {children}
      {invalid && !validForm(form, form.allDay) && item.kind === 'external' && (
        <p className="calendar-error" role="alert">
          {calendarText('title_time_invalid')}
        </p>
      )}
      {conflicts.length > 0 ? (
        <p className="calendar-error" role="alert" data-testid="calendar-editor-conflict">
          {calendarText('edit_conflict')}{' '}
          <button type="button" data-testid="calendar-editor-load-latest" onClick={loadLatestConflicts}>
            {calendarText('load_latest_conflicts')}
          </button>
        </p>
      ) : (
        deleted &&
        unsaved && (
          <p className="calendar-error" role="alert" data-testid="calendar-editor-deleted">
            {calendarText('edited_item_deleted')}
          </p>
        )
      )}
      {!embedded && modalError && (
        <p className="calendar-error" role="alert" data-testid="calendar-editor-failure">
          {modalError}
        </p>
      )}
      {embedded && !deferred && (
        <p className="calendar-save-status" role="status" aria-live="polite" data-testid="calendar-editor-status">
          {status === 'saving' && calendarText('saving')}
          {status === 'saved' && calendarText('autosaved')}
          {status === 'error' && (
            <>
              <span className="calendar-error" data-testid="calendar-editor-failure">
                {failureText(saveError)}
              </span>{' '}
              <button type="button" data-testid="calendar-editor-retry" onClick={() => void queue.retry()}>
                {calendarText('retry')}
              </button>
            </>
          )}
        </p>
      )}
      {item.kind === 'block' && onOpenPage && (
        <button
          type="button"
          className="calendar-link-button"
          data-testid="calendar-editor-open-page"
          onClick={() => void openPage()}
        >
          {calendarText('open_full_page')}
        </button>
      )}
      <div className="dialog-buttons">
        <button type="button" className="danger" data-testid="calendar-editor-delete" onClick={onDelete}>
          {calendarText('delete')}
        </button>
        {embedded ? (
          <button type="button" data-testid="calendar-editor-close" onClick={close}>
            {calendarText('close')}
          </button>
        ) : (
          <>
            <button type="button" onClick={close}>
              {calendarText('cancel')}
            </button>
            <button type="submit" className="primary" data-testid="calendar-editor-save" disabled={saving}>
              {saving ? calendarText('saving') : calendarText('save')}
            </button>
          </>
        )}
      </div>
    </>,
    true,
  );
}
