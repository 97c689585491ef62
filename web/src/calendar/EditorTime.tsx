// The editor's time section: collapsed, a summary of the date, the range and
// the repeat and reminder; expanded, all-day, start, end, repeat and reminder.
import { useRef, useState, type ReactNode } from 'react';
import { DAY_MINUTES, clock, clockRange } from './dates';
import { reminderText } from './EditorReminder';
import { endsAfterStart, withDate, withEnd, withStart, type EditorForm } from './editorForm';
import { repeatText } from './repeat';
import { calendarText } from './texts';

type TimeFields = Pick<EditorForm, 'date' | 'startMin' | 'endMin' | 'allDay'>;

const minutesOfClock = (text: string) => {
  const [h, m] = text.split(':').map(Number);
  return h * 60 + m;
};

/**
 * All-day on and off: switching on remembers valid times; switching off brings
 * them back, else keeps valid current times, else 09:00 for the default duration.
 */
export function toggledAllDay(
  form: TimeFields,
  remembered: { startMin: number; endMin: number } | null,
  defaultDurationMin: number,
): { fields: TimeFields; remember: { startMin: number; endMin: number } | null } {
  if (!form.allDay) {
    const valid = form.endMin > form.startMin;
    return {
      fields: { ...form, allDay: true },
      remember: valid ? { startMin: form.startMin, endMin: form.endMin } : remembered,
    };
  }
  const times =
    remembered ??
    (form.endMin > form.startMin && !(form.startMin === 0 && form.endMin === DAY_MINUTES)
      ? { startMin: form.startMin, endMin: form.endMin }
      : { startMin: 540, endMin: Math.min(DAY_MINUTES, 540 + defaultDurationMin) });
  return { fields: { ...form, allDay: false, ...times }, remember: remembered };
}

/** The collapsed line: date and range, then the repeat and reminder, or the offer to add them. */
export function timeSummary(form: EditorForm): string {
  const when =
    form.endDate !== null && form.endDate !== form.date
      ? form.allDay
        ? `${form.date} – ${form.endDate} ${calendarText('all_day')}`
        : `${form.date} ${clock(form.startMin)} – ${form.endDate} ${clock(form.endMin)}`
      : `${form.date} ${form.allDay ? calendarText('all_day') : clockRange(form.startMin, form.endMin)}`;
  const extras = [
    ...(form.repeat !== 'none' ? [repeatText(form.repeat)] : []),
    ...(form.alertMinutes !== null ? [reminderText(form.alertMinutes)] : []),
  ];
  return `${when} · ${extras.length ? extras.join(' · ') : calendarText('add_alert_or_repeat')}`;
}

export function EditorTime({
  form,
  collapsible,
  defaultDurationMin,
  onChange,
  children,
}: {
  form: EditorForm;
  collapsible: boolean;
  defaultDurationMin: number;
  onChange: (fields: Partial<EditorForm>) => void;
  /** The repeat and reminder choosers. */
  children: ReactNode;
}) {
  const [open, setOpen] = useState(!collapsible);
  const remembered = useRef<{ startMin: number; endMin: number } | null>(null);
  if (!open) {
    return (
      <button
        type="button"
        className="calendar-time-summary"
        data-testid="calendar-editor-time-summary"
        onClick={() => setOpen(true)}
      >
        {timeSummary(form)}
      </button>
    );
  }
  return (
    <div className="calendar-editor-time" data-testid="calendar-editor-time">
      <label className="calendar-editor-check">
        <input
          type="checkbox"
          data-testid="calendar-editor-all-day"
          checked={form.allDay}
          onChange={() => {
            const next = toggledAllDay(form, remembered.current, defaultDurationMin);
            remembered.current = next.remember;
            onChange(next.fields);
          }}
        />
        {calendarText('all_day')}
      </label>
      <label>
        {calendarText('field_date')}
        <input
          type="date"
          data-testid="calendar-editor-date"
          value={form.date}
          onChange={(e) => e.target.value && onChange(withDate(form, e.target.value))}
        />
      </label>
      {form.endDate !== null && (
        // An event over several days: its last day, moved along with the start date.
        <label>
          {calendarText('end_date')}
          <input
            type="date"
            data-testid="calendar-editor-end-date"
            value={form.endDate}
            aria-invalid={!endsAfterStart(form, form.allDay)}
            onChange={(e) => e.target.value && onChange({ endDate: e.target.value })}
          />
        </label>
      )}
      {!form.allDay && (
        <div className="calendar-editor-times">
          <label>
            {calendarText('start')}
            <input
              type="time"
              data-testid="calendar-editor-start"
              value={clock(form.startMin)}
              onChange={(e) => e.target.value && onChange(withStart(form, minutesOfClock(e.target.value)))}
            />
          </label>
          <label>
            {calendarText('end')}
            <input
              type="time"
              data-testid="calendar-editor-end"
              value={clock(form.endMin % DAY_MINUTES)}
              aria-invalid={!endsAfterStart(form, form.allDay)}
              onChange={(e) => e.target.value && onChange(withEnd(form, minutesOfClock(e.target.value)))}
            />
          </label>
        </div>
      )}
      {children}
    </div>
  );
}
