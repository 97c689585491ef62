// The guests of an event: adding addresses, replies counted, optional or
// required, removing, mailing all of them, and sending invitations.
import { useState } from 'react';
import { REPLY_KINDS, addGuests, guestsMailLink, removeGuest, replyCounts, setOptional } from './guests';
import { calendarText, fieldLabel } from './texts';
import type { EventAttendee } from './types';

export function EditorGuests({
  attendees,
  provider,
  embedded,
  seriesOccurrence,
  sendUpdates,
  onChange,
  onOpenLink,
}: {
  attendees: EventAttendee[];
  /** The calendar's provider ("google", "outlook", …), or null for a local block. */
  provider: string | null;
  embedded: boolean;
  seriesOccurrence: boolean;
  sendUpdates: boolean;
  onChange: (fields: { attendees?: EventAttendee[]; sendUpdates?: boolean }, now?: boolean) => void;
  onOpenLink: (url: string) => void;
}) {
  const [text, setText] = useState('');
  const [invalid, setInvalid] = useState(false);
  const add = () => {
    if (text.trim() === '') return;
    const result = addGuests(attendees, text);
    setInvalid(!result.ok);
    if (!result.ok) return;
    setText('');
    onChange({ attendees: result.attendees });
  };
  const counts = replyCounts(attendees);
  const mail = guestsMailLink(attendees);
  return (
    <div className="calendar-editor-guests" data-testid="calendar-editor-guests">
      <label className="calendar-editor-row">
        {fieldLabel('guests_label')}
        <input
          data-testid="calendar-editor-guest-input"
          placeholder={calendarText('guests_placeholder')}
          value={text}
          aria-invalid={invalid}
          onChange={(e) => {
            setText(e.target.value);
            setInvalid(false);
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
              e.preventDefault();
              add();
            }
          }}
        />
        <button type="button" data-testid="calendar-editor-guest-add" onClick={add}>
          {calendarText('guests_add')}
        </button>
      </label>
      {invalid && (
        <p className="calendar-error" role="alert">
          {calendarText('guests_invalid')}
        </p>
      )}
      {attendees.length > 0 && (
        <>
          <p className="calendar-guest-counts" data-testid="calendar-editor-guest-counts">
            {REPLY_KINDS.filter((kind) => counts[kind] > 0)
              .map((kind) => `${calendarText(`reply_${kind}`)} ${counts[kind]}`)
              .join(' · ')}
          </p>
          <ul className="calendar-guest-list">
            {attendees.map((guest) => (
              <li key={guest.email} data-testid="calendar-editor-guest">
                <span>{guest.displayName || guest.email}</span>
                <button
                  type="button"
                  aria-pressed={guest.optional === true}
                  onClick={() => onChange({ attendees: setOptional(attendees, guest.email, !guest.optional) })}
                >
                  {guest.optional ? calendarText('guest_optional') : calendarText('guest_required')}
                </button>
                <button
                  type="button"
                  aria-label={`${calendarText('guest_remove')} ${guest.email}`}
                  onClick={() => onChange({ attendees: removeGuest(attendees, guest.email) })}
                >
                  ×
                </button>
              </li>
            ))}
          </ul>
          {mail && (
            <button type="button" className="calendar-link-button" onClick={() => onOpenLink(mail)}>
              {calendarText('email_participants')}
            </button>
          )}
          {seriesOccurrence ? (
            <p className="calendar-note">{calendarText('series_guests_note')}</p>
          ) : provider === 'google' ? (
            <button
              type="button"
              data-testid="calendar-editor-send-invitations"
              aria-pressed={sendUpdates}
              onClick={() => onChange({ sendUpdates: true }, embedded)}
            >
              {embedded ? calendarText('send_invitations') : calendarText('send_invitations_on_save')}
            </button>
          ) : provider === 'outlook' ? (
            <p className="calendar-note">{calendarText('outlook_invites_note')}</p>
          ) : (
            <p className="calendar-note">{calendarText('other_invites_note')}</p>
          )}
        </>
      )}
    </div>
  );
}
