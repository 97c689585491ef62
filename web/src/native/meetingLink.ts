// Online-meeting addresses in free text. The core checks every link again
// with the same hosts (calendar-core/src/meeting, ZARP_MEETING_*_HOSTS).
const EXACT_HOSTS = [
  'zoom.us',
  'zoom.com',
  'zoomgov.com',
  'teams.microsoft.com',
  'teams.live.com',
  'teams.cloud.microsoft',
  'meet.google.com',
  'facetime.apple.com',
];
const HOST_SUFFIXES = ['.zoom.us', '.zoom.com', '.zoomgov.com'];

function isMeetingUrl(text: string): boolean {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return false;
  }
  if (url.protocol !== 'https:' || url.username !== '' || url.password !== '') return false;
  const host = url.hostname.toLowerCase();
  return EXACT_HOSTS.includes(host) || HOST_SUFFIXES.some((suffix) => host.endsWith(suffix));
}

/** The first meeting address in the text, if any. */
export function findMeetingLink(text: string | undefined | null): string | undefined {
  if (!text) return undefined;
  for (const match of text.matchAll(/https:\/\/[^\s<>")]+/g)) {
    const candidate = match[0].replace(/[.,]+$/, '');
    if (isMeetingUrl(candidate)) return candidate;
  }
  return undefined;
}
