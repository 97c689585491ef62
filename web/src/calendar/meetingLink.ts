// Meeting links: which service a link belongs to, and whether a typed link is
// a complete HTTPS Google Meet, Zoom or FaceTime link.

export type MeetingProvider = 'teams' | 'meet' | 'zoom' | 'facetime';

const TEAMS_HOSTS = ['teams.microsoft.com', 'teams.live.com', 'teams.microsoft.us'];
const MEET_HOST = 'meet.google.com';
const ZOOM_DOMAINS = ['zoom.us', 'zoom.com', 'zoomgov.com'];
const FACETIME_HOST = 'facetime.apple.com';
const MEET_CODE = /^[a-z]{3}-[a-z]{4}-[a-z]{3}$/i;

function parse(link: string): URL | null {
  try {
    return new URL(link.trim());
  } catch {
    return null;
  }
}

const segments = (url: URL) => url.pathname.split('/').filter((s) => s !== '');

export function meetingProvider(link: string): MeetingProvider | null {
  const url = parse(link);
  if (!url) return null;
  const host = url.hostname.toLowerCase();
  if (TEAMS_HOSTS.includes(host)) return 'teams';
  if (host === MEET_HOST) return 'meet';
  if (ZOOM_DOMAINS.some((domain) => host === domain || host.endsWith(`.${domain}`))) return 'zoom';
  if (host === FACETIME_HOST) return 'facetime';
  return null;
}

/** The code of a Google Meet link: its one path segment, three, four and three letters joined by hyphens. */
export function meetCode(link: string): string | null {
  const url = parse(link);
  if (!url || meetingProvider(link) !== 'meet') return null;
  const path = segments(url);
  return path.length === 1 && MEET_CODE.test(path[0]) ? path[0] : null;
}

/** The meeting number of a Zoom link: the segment after a first segment j, s or w. */
export function zoomMeetingNumber(link: string): string | null {
  const url = parse(link);
  if (!url || meetingProvider(link) !== 'zoom') return null;
  const path = segments(url);
  return ['j', 's', 'w'].includes(path[0]) && path[1] ? path[1] : null;
}

/** A link the meeting field accepts: HTTPS, no user name or password, and a Meet code, a Zoom number or a FaceTime link. */
export function validMeetingLink(link: string): boolean {
  const url = parse(link);
  if (!url || url.protocol !== 'https:' || url.username !== '' || url.password !== '') return false;
  switch (meetingProvider(link)) {
    case 'meet':
      return meetCode(link) !== null;
    case 'zoom':
      return zoomMeetingNumber(link) !== null;
    case 'facetime':
      return segments(url).length > 0;
    default:
      return false;
  }
}

/** A fresh id for a Google Meet conference request. */
export const newConferenceRequestId = () => `zarp-${crypto.randomUUID()}`;
