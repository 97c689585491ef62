// The editor of one item: a provider event (written through the event writes,
// read-only when its calendar cannot be written) or a local block.
import { useState, type FormEvent } from 'react';
import { DAY_MINUTES, clock, clockRange, weekday } from './dates';
import { ExternalLink } from './ExternalLink';
import type { ViewItem } from './items';
import { calendarText, weekdayName } from './texts';

export interface EditorForm {
  title: string;
  date: string;
  startMin: number;
  endMin: number;
  location: string;
  description: string;
}

interface EventEditorProps {
  item: ViewItem;
  canWrite: boolean;
  needsReconnect: boolean;
  providerName: string;
  onSave: (form: EditorForm) => Promise<boolean>;
  onDelete: () => void;
  onClose: () => void;
}

const minutesOfClock = (text: string) => {
  const [h, m] = text.split(':').map(Number);
  return h * 60 + m;
};

/** The form is valid with a title and an end after the start; an end of 00:00 is the end of the day. */
export function validForm(form: EditorForm, allDay: boolean): boolean {
  return form.title.trim() !== '' && (allDay || form.endMin > form.startMin);
}

/** A new start keeps the length (at least 5 minutes) inside the day. */
export function withStart(form: EditorForm, start: number): EditorForm {
  const duration = Math.max(5, form.endMin - form.startMin);
  const startMin = Math.max(0, Math.min(DAY_MINUTES - duration, start));
  return { ...form, startMin, endMin: startMin + duration };
}

export function withEnd(form: EditorForm, end: number): EditorForm {
  const value = end === 0 ? DAY_MINUTES : end;
  return { ...form, endMin: Math.max(form.startMin + 5, Math.min(DAY_MINUTES, value)) };
}

export function EventEditor({
  item,
  canWrite,
  needsReconnect,
  providerName,
  onSave,
  onDelete,
  onClose,
}: EventEditorProps) {
  const [form, setForm] = useState<EditorForm>({
    title: item.title,
    date: item.date,
    startMin: item.startMin,
    endMin: item.endMin,
    location: item.event?.location ?? '',
    description: item.event?.description ?? '',
  });
  const [saving, setSaving] = useState(false);
  const [invalid, setInvalid] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!validForm(form, item.allDay)) {
      setInvalid(true);
      return;
    }
    setSaving(true);
    const saved = await onSave(form);
    setSaving(false);
    if (saved) onClose();
  };

  if (!canWrite) {
    return (
      <div className="calendar-dialog-backdrop" onClick={onClose}>
        <div
          className="calendar-dialog"
          role="dialog"
          data-testid="calendar-event-viewer"
          onClick={(e) => e.stopPropagation()}
        >
          <h2>{item.title || calendarText('untitled')}</h2>
          <p className="calendar-note">
            {needsReconnect ? calendarText('google_read_only') : calendarText('view_only', { provider: providerName })}
          </p>
          <p>{item.event?.calendarTitle}</p>
          <p>
            {weekdayName(weekday(item.date))} {item.date}{' '}
            {item.allDay ? calendarText('all_day') : clockRange(item.startMin, item.endMin)}
          </p>
          {form.location && <p>{form.location}</p>}
          {item.event?.link && (
            <p>
              <ExternalLink url={item.event.link} testId="calendar-meeting-link">
                {calendarText('join_meeting')}
              </ExternalLink>
            </p>
          )}
          {form.description && <p className="calendar-description">{form.description}</p>}
          <div className="dialog-buttons">
            <button type="button" onClick={onClose}>
              {calendarText('close')}
            </button>
          </div>
        </div>
      </div>
    );
  }

  return (
    <div className="calendar-dialog-backdrop" onClick={onClose}>
      <form
        className="calendar-dialog"
        role="dialog"
        data-testid="calendar-event-editor"
        onSubmit={(e) => void submit(e)}
        onClick={(e) => e.stopPropagation()}
      >
        <h2>{calendarText('edit_event')}</h2>
        <label>
          {calendarText('field_title')}
          <input
            data-testid="calendar-editor-title"
            value={form.title}
            aria-invalid={invalid && form.title.trim() === ''}
            autoFocus
            onChange={(e) => setForm({ ...form, title: e.target.value })}
          />
        </label>
        <label>
          {calendarText('field_date')}
          <input
            type="date"
            data-testid="calendar-editor-date"
            value={form.date}
            onChange={(e) => e.target.value && setForm({ ...form, date: e.target.value })}
          />
        </label>
        {!item.allDay && (
          <div className="calendar-editor-times">
            <label>
              {calendarText('start')}
              <input
                type="time"
                data-testid="calendar-editor-start"
                value={clock(form.startMin)}
                onChange={(e) => e.target.value && setForm(withStart(form, minutesOfClock(e.target.value)))}
              />
            </label>
            <label>
              {calendarText('end')}
              <input
                type="time"
                data-testid="calendar-editor-end"
                value={clock(form.endMin % DAY_MINUTES)}
                onChange={(e) => e.target.value && setForm(withEnd(form, minutesOfClock(e.target.value)))}
              />
            </label>
          </div>
        )}
        {item.kind === 'external' && (
          <>
            {item.event?.link && (
              <p>
                <ExternalLink url={item.event.link} testId="calendar-meeting-link">
                  {calendarText('join_meeting')}
                </ExternalLink>
              </p>
            )}
            <label>
              {calendarText('location')}
              <input value={form.location} onChange={(e) => setForm({ ...form, location: e.target.value })} />
            </label>
            <label>
              {calendarText('field_details')}
              <textarea value={form.description} onChange={(e) => setForm({ ...form, description: e.target.value })} />
            </label>
          </>
        )}
        {invalid && !validForm(form, item.allDay) && (
          <p className="calendar-error" role="alert">
            {calendarText('title_time_invalid')}
          </p>
        )}
        <div className="dialog-buttons">
          <button type="button" className="danger" data-testid="calendar-editor-delete" onClick={onDelete}>
            {calendarText('delete')}
          </button>
          <button type="button" onClick={onClose}>
            {calendarText('cancel')}
          </button>
          <button type="submit" className="primary" data-testid="calendar-editor-save" disabled={saving}>
            {saving ? calendarText('saving') : calendarText('save')}
          </button>
        </div>
      </form>
    </div>
  );
}
