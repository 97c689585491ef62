// The reminder of an event or block: none, at the start, or minutes before it.
import type { Locale } from '../shell/i18n';
import { REMINDER_CHOICES } from './editorForm';
import { calendarText, fieldLabel } from './texts';

export function reminderText(minutes: number | null, locale?: Locale): string {
  if (minutes === null) return calendarText('reminder_none', {}, locale);
  if (minutes === 0) return calendarText('reminder_at_start', {}, locale);
  return calendarText('reminder_before', { minutes }, locale);
}

export function EditorReminder({
  alertMinutes,
  onChange,
}: {
  alertMinutes: number | null;
  onChange: (alertMinutes: number | null) => void;
}) {
  return (
    <label className="calendar-editor-row">
      {fieldLabel('reminder_label')}
      <select
        data-testid="calendar-editor-reminder"
        value={alertMinutes === null ? '' : String(alertMinutes)}
        onChange={(e) => onChange(e.target.value === '' ? null : Number(e.target.value))}
      >
        {REMINDER_CHOICES.map((minutes) => (
          <option key={String(minutes)} value={minutes === null ? '' : String(minutes)}>
            {reminderText(minutes)}
          </option>
        ))}
      </select>
    </label>
  );
}
