// The editor of one item: a provider event (written through the event writes,
// read-only when its calendar cannot be written) or a local block. Embedded in
// a popover beside the card it saves as the user types; as a modal dialog it
// saves with its Save button.
import { useLayoutEffect, useRef, useState, type CSSProperties, type FormEvent, type ReactNode } from 'react';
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
import type { ViewItem } from './items';
import { calendarText, weekdayName } from './texts';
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
  zone,
  calendarColor = item.color,
  onColor,
  calendarGroups,
  onSource,
  onOpenPage,
  calendarField,
}: EventEditorProps) {
  const [form, setForm] = useState<EditorForm>(() => formOf(item, zone));
  const [sourceError, setSourceError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [invalid, setInvalid] = useState(false);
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
  const dirty = useRef(false);
  const composing = useRef(false);
  const place = usePopoverPlace(item.id, embedded);
  const { status, queue } = useEditorAutosave<EditorForm>(async (value) => {
    if (!(await onSave(value))) throw new Error(calendarText('event_not_saved'));
  });
  // An embedded occurrence of a provider series asks its scope once, when the editor closes.
  const deferred = embedded && seriesOccurrence;

  const update = (patch: Partial<EditorForm>, now = false) => {
    const next = { ...form, ...patch };
    setForm(next);
    dirty.current = true;
    if (!embedded || deferred) return;
    if (!saveable(next, next.allDay) || composing.current) {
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
    if (deferred) {
      if (dirty.current && saveable(form, form.allDay)) void onSave(form);
    } else void queue.flush();
    onClose();
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (embedded) return close();
    if (!saveable(form, form.allDay)) {
      setInvalid(true);
      return;
    }
    setSaving(true);
    const saved = await onSave(form);
    setSaving(false);
    if (saved) onClose();
  };

  // What waits is saved first, as closing would, but the editor stays.
  const flushNow = async () => {
    if (embedded && !deferred) return queue.flush();
    if (dirty.current && saveable(form, form.allDay)) await onSave(form);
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

  const textInput = {
    onCompositionStart: () => {
      composing.current = true;
      queue.cancel();
    },
    onCompositionEnd: () => {
      composing.current = false;
      update({});
    },
  };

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
      {deferred && dirty.current && <p className="calendar-note">{calendarText('deferred_note')}</p>}
      <EditorTitle
        value={form.title}
        invalid={invalid && form.title.trim() === ''}
        autoFocus={autoFocusTitle}
        tasks={task ? task.tasks.filter((t) => t.id !== form.taskId) : null}
        projectName={task?.projectName ?? (() => '')}
        composition={textInput}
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
        <input value={form.location} onChange={(e) => update({ location: e.target.value })} {...textInput} />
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
        <textarea value={form.description} onChange={(e) => update({ description: e.target.value })} {...textInput} />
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
      {invalid && !validForm(form, form.allDay) && (
        <p className="calendar-error" role="alert">
          {calendarText('title_time_invalid')}
        </p>
      )}
      {embedded && !deferred && (
        <p className="calendar-save-status" role="status" aria-live="polite" data-testid="calendar-editor-status">
          {status === 'saving' && calendarText('saving')}
          {status === 'saved' && calendarText('autosaved')}
          {status === 'error' && (
            <>
              <span className="calendar-error">{calendarText('event_not_saved')}</span>{' '}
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
