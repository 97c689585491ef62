// The read-only view's lines for repeat, reminder, meeting link and guests.
import type { EditorForm } from './editorForm';
import { reminderText } from './EditorReminder';
import { replyCounts, REPLY_KINDS } from './guests';
import { validMeetingLink } from './meetingLink';
import { repeatText } from './repeat';
import { calendarText, fieldLabel } from './texts';

export function EditorDetails({ form, onOpenLink }: { form: EditorForm; onOpenLink: (url: string) => void }) {
  const counts = replyCounts(form.attendees);
  return (
    <dl className="calendar-editor-details" data-testid="calendar-event-details">
      {form.repeat !== 'none' && (
        <>
          <dt>{fieldLabel('repeat_label')}</dt>
          <dd data-testid="calendar-details-repeat">{repeatText(form.repeat)}</dd>
        </>
      )}
      {form.alertMinutes !== null && (
        <>
          <dt>{fieldLabel('reminder_label')}</dt>
          <dd data-testid="calendar-details-reminder">{reminderText(form.alertMinutes)}</dd>
        </>
      )}
      {form.link && (
        <>
          <dt>{fieldLabel('meeting_link')}</dt>
          <dd data-testid="calendar-details-link">
            {validMeetingLink(form.link) ? (
              <button type="button" className="calendar-link-button" onClick={() => onOpenLink(form.link)}>
                {form.link}
              </button>
            ) : (
              form.link
            )}
          </dd>
        </>
      )}
      {form.attendees.length > 0 && (
        <>
          <dt>{fieldLabel('guests_label')}</dt>
          <dd data-testid="calendar-details-guests">
            <ul>
              {form.attendees.map((guest) => (
                <li key={guest.email}>
                  {guest.displayName || guest.email}
                  {guest.optional ? ` (${calendarText('guest_optional')})` : ''}
                </li>
              ))}
            </ul>
            {REPLY_KINDS.filter((kind) => counts[kind] > 0)
              .map((kind) => `${calendarText(`reply_${kind}`)} ${counts[kind]}`)
              .join(' · ')}
          </dd>
        </>
      )}
    </dl>
  );
}
