// The calendar's parts that open on a user's action and are not in its first
// view: the event editor (with the focus timer it shows), the scope and
// connections dialogs and the month view. Each is a chunk of its own, fetched once the calendar has painted
// (fetchCalendarParts), so that the first view neither reads nor runs them
// and an action right after the start finds them loaded.
import { lazyNamed } from '../shell/lazyNamed';

export const EventEditor = lazyNamed(() => import('./EventEditor'), 'EventEditor');
export const ScopeDialog = lazyNamed(() => import('./ScopeDialog'), 'ScopeDialog');
export const ConnectionsDialog = lazyNamed(() => import('./ConnectionsDialog'), 'ConnectionsDialog');
export const MonthView = lazyNamed(() => import('./MonthView'), 'MonthView');
export const TimeboxFocus = lazyNamed(() => import('../plugins/pomodoro/TimeboxFocus'), 'TimeboxFocus');

/** Fetches every part's chunk, so that each then renders at once. */
export function fetchCalendarParts(): Promise<unknown> {
  return Promise.all([
    EventEditor.fetch(),
    TimeboxFocus.fetch(),
    ScopeDialog.fetch(),
    ConnectionsDialog.fetch(),
    MonthView.fetch(),
  ]);
}
