// Guests of an event: adding addresses from typed text, the counts by reply,
// and the mail link to all of them.
import type { EventAttendee } from './types';

const ADDRESS = /^[^\s<>;,@]+@(?=[^\s<>;,@]*\.)[^\s<>;,@]+$/;
const SEPARATORS = /[,，;；\s]+/;

export const isGuestAddress = (text: string) => ADDRESS.test(text);

export type AddGuestsResult = { ok: true; attendees: EventAttendee[] } | { ok: false };

/**
 * The guests after adding the addresses of a typed text: every address must be
 * valid (else nothing is added); known ones are skipped, new ones await a reply.
 */
export function addGuests(existing: readonly EventAttendee[], text: string): AddGuestsResult {
  const tokens = text.split(SEPARATORS).filter((token) => token !== '');
  if (tokens.length === 0 || !tokens.every(isGuestAddress)) return { ok: false };
  const known = new Set(existing.map((guest) => guest.email.toLowerCase()));
  const attendees = [...existing];
  for (const email of tokens) {
    if (known.has(email.toLowerCase())) continue;
    known.add(email.toLowerCase());
    attendees.push({ email, responseStatus: 'needsAction' });
  }
  return { ok: true, attendees };
}

export type ReplyKind = 'accepted' | 'needsAction' | 'tentative' | 'declined';
export const REPLY_KINDS: readonly ReplyKind[] = ['accepted', 'needsAction', 'tentative', 'declined'];

/** Guests by reply; a guest without a known reply is still awaited. */
export function replyCounts(attendees: readonly EventAttendee[]): Record<ReplyKind, number> {
  const counts: Record<ReplyKind, number> = { accepted: 0, needsAction: 0, tentative: 0, declined: 0 };
  for (const guest of attendees) {
    const status = REPLY_KINDS.includes(guest.responseStatus as ReplyKind)
      ? (guest.responseStatus as ReplyKind)
      : 'needsAction';
    counts[status] += 1;
  }
  return counts;
}

export const MAIL_LINK_MAX_GUESTS = 100;
const MAIL_UNSAFE = /[%?#&|^"`]/;

/** A mailto link to every guest, or null when there are none, too many, or an address would change the link. */
export function guestsMailLink(attendees: readonly EventAttendee[]): string | null {
  if (attendees.length === 0 || attendees.length > MAIL_LINK_MAX_GUESTS) return null;
  if (attendees.some((guest) => MAIL_UNSAFE.test(guest.email))) return null;
  const addresses = [...new Set(attendees.map((guest) => guest.email.toLowerCase()))];
  return `mailto:${addresses.map(encodeURIComponent).join(',')}`;
}

export function setOptional(attendees: readonly EventAttendee[], email: string, optional: boolean): EventAttendee[] {
  return attendees.map((guest) => (guest.email === email ? { ...guest, optional } : guest));
}

export function removeGuest(attendees: readonly EventAttendee[], email: string): EventAttendee[] {
  return attendees.filter((guest) => guest.email !== email);
}
