// The meeting link of an event: a pasted Google Meet, Zoom or FaceTime link,
// or (Google calendars) a request for a new Google Meet.
import { useState } from 'react';
import { newConferenceRequestId, validMeetingLink } from './meetingLink';
import { calendarText, fieldLabel } from './texts';

export interface MeetingFields {
  link: string;
  conferenceRequestId: string | null;
}

/** The link field allows saving when it is empty or holds a complete meeting link. */
export const meetingLinkAllowsSave = (link: string) => link.trim() === '' || validMeetingLink(link);

export function EditorMeetingLink({
  link,
  conferenceRequestId,
  google,
  embedded,
  onChange,
}: MeetingFields & {
  google: boolean;
  embedded: boolean;
  /** `now`: save at once (a new meeting request in an embedded editor). */
  onChange: (fields: MeetingFields, now?: boolean) => void;
}) {
  const [open, setOpen] = useState(false);
  if (!open && link === '' && !conferenceRequestId) {
    return (
      <button
        type="button"
        className="calendar-link-button"
        data-testid="calendar-editor-meeting-toggle"
        onClick={() => setOpen(true)}
      >
        {calendarText('meeting_link')}
      </button>
    );
  }
  const invalid = !meetingLinkAllowsSave(link);
  return (
    <div className="calendar-editor-meeting" data-testid="calendar-editor-meeting">
      <label className="calendar-editor-row">
        {fieldLabel('meeting_link')}
        <input
          type="url"
          data-testid="calendar-editor-link"
          placeholder={calendarText('meeting_placeholder')}
          value={link}
          aria-invalid={invalid}
          // Typing a link replaces a requested meeting.
          onChange={(e) => onChange({ link: e.target.value, conferenceRequestId: null })}
        />
      </label>
      {invalid && (
        <p className="calendar-error" role="alert">
          {calendarText('meeting_invalid')}
        </p>
      )}
      {google ? (
        <>
          <button
            type="button"
            data-testid="calendar-editor-create-meet"
            onClick={() => onChange({ link: '', conferenceRequestId: newConferenceRequestId() }, embedded)}
          >
            {calendarText('create_meet')}
          </button>
          {conferenceRequestId && !embedded && <p className="calendar-note">{calendarText('meet_on_save')}</p>}
        </>
      ) : (
        <p className="calendar-note">{calendarText('meeting_app_hint')}</p>
      )}
    </div>
  );
}
