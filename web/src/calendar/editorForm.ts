// The editors' form: what it starts from, when it is valid, how the times
// change together, and what a save hands to the block or event write.
import type { Block } from '../workspace/records';
import type { EventChanges } from './controller';
import { DAY_MINUTES, addDays, daysBetween } from './dates';
import { eventSpanOf, spansDays } from './interval';
import { CATEGORY_COLORS, type ViewItem } from './items';
import { repeatOfValue, type Repeat } from './repeat';
import type { EventAttendee } from './types';

export interface EditorForm {
  title: string;
  date: string;
  startMin: number;
  endMin: number;
  allDay: boolean;
  location: string;
  description: string;
  repeat: Repeat;
  alertMinutes: number | null;
  link: string;
  conferenceRequestId: string | null;
  attendees: EventAttendee[];
  sendUpdates: boolean;
  /** Block editor only: the linked task, which makes the block a task's time, and the project. */
  taskId: string | null;
  projectId: string | null;
  /** "task" while a task is linked, else "event". */
  kind: 'event' | 'task';
  /** A block's category; its colour shows unless the block has one of its own. */
  category: string;
  /** The item's own colour ('' for none). */
  color: string;
  /** Event editor: the calendar's own colour is chosen. */
  useTag: boolean;
  /** Event editor, for events over several days: the last day, the end time being on it. */
  endDate: string | null;
  /** A block's calendar and its event there; the calendar changes through the calendar choice. */
  calendarProvider: string | null;
  calendarId: string | null;
  remoteEventId: string | null;
}

export const REMINDER_CHOICES: readonly (number | null)[] = [null, 0, 5, 15, 60, 1440];

const text = (value: unknown) => (typeof value === 'string' ? value : '');

/** The schedule the editor shows: an event over several days with its own start and end, else the item's. */
function scheduleOf(item: ViewItem, zone: string | undefined) {
  const own = { date: item.date, startMin: item.startMin, endMin: item.endMin, endDate: null };
  if (!item.event || !zone) return own;
  try {
    const span = eventSpanOf(item.event, zone);
    if (!spansDays(span)) return own;
    return span.allDay
      ? { date: span.date, startMin: 0, endMin: DAY_MINUTES, endDate: span.endDate }
      : { date: span.date, startMin: span.startMin, endMin: span.endMin, endDate: span.endDate };
  } catch {
    return own;
  }
}

/** The form an editor starts from; `zone` (the display zone) lets an event over several days show its whole span. */
export function formOf(item: ViewItem, zone?: string): EditorForm {
  const source = (item.block ?? item.event ?? {}) as Record<string, unknown>;
  const alert = source.alertMinutes;
  const block = item.block;
  return {
    title: item.title,
    ...scheduleOf(item, zone),
    allDay: item.allDay,
    location: text(source.location),
    description: text(source.description),
    repeat: repeatOfValue(source.repeat),
    alertMinutes: typeof alert === 'number' ? alert : null,
    link: text(source.link),
    conferenceRequestId: typeof source.conferenceRequestId === 'string' ? source.conferenceRequestId : null,
    attendees: Array.isArray(source.attendees) ? (source.attendees as EventAttendee[]) : [],
    sendUpdates: source.sendUpdates === true,
    taskId: block?.taskId ?? null,
    projectId: block?.projectId ?? null,
    kind: block?.taskId ? 'task' : 'event',
    category: block?.category ?? '',
    color: block ? (typeof block.color === 'string' ? block.color : '') : item.color,
    useTag: false,
    calendarProvider: block?.calendarProvider ?? null,
    calendarId: block?.calendarId ?? null,
    remoteEventId: typeof block?.remoteEventId === 'string' ? block.remoteEventId : null,
  };
}

/** A category chosen for a block: its colour becomes the block's, so a calendar's colour does not hide it. */
export const categoryChoice = (category: string) => ({ category, color: CATEGORY_COLORS[category] ?? '' });

type Times = Pick<EditorForm, 'startMin' | 'endMin'> & Partial<Pick<EditorForm, 'date' | 'endDate'>>;

/** The end (date and time) after the start; an all-day span may end on its first day. */
export function endsAfterStart(form: Times, allDay: boolean): boolean {
  if (form.endDate && form.date && form.endDate !== form.date) return form.endDate > form.date;
  return allDay || form.endMin > form.startMin;
}

/** Valid with a title and, unless all-day, an end after the start. */
export function validForm(form: Pick<EditorForm, 'title'> & Times, allDay: boolean): boolean {
  return form.title.trim() !== '' && endsAfterStart(form, allDay);
}

const overDays = (form: Times): form is Times & { date: string; endDate: string } =>
  !!form.date && !!form.endDate && form.endDate !== form.date;

/** A new start date: an end date moves with it, so the span keeps its length. */
export function withDate<F extends Times>(form: F, date: string): F {
  if (!form.endDate || !form.date) return { ...form, date };
  return { ...form, date, endDate: addDays(form.endDate, daysBetween(form.date, date)) };
}

/** A new start keeps the length (at least 5 minutes) inside the day; over several days the end moves alike. */
export function withStart<F extends Times>(form: F, start: number): F {
  if (overDays(form)) {
    const length = daysBetween(form.date, form.endDate) * DAY_MINUTES + form.endMin - form.startMin;
    const startMin = Math.max(0, Math.min(DAY_MINUTES - 1, start));
    const end = startMin + Math.max(5, length);
    // An end at midnight is the end of the day before.
    const days = Math.ceil(end / DAY_MINUTES) - 1;
    return { ...form, startMin, endDate: addDays(form.date, days), endMin: end - days * DAY_MINUTES };
  }
  const duration = Math.max(5, form.endMin - form.startMin);
  const startMin = Math.max(0, Math.min(DAY_MINUTES - duration, start));
  return { ...form, startMin, endMin: startMin + duration };
}

/** A new end stays at least 5 minutes after the start (on another day: as given); 00:00 is the end of the day. */
export function withEnd<F extends Times>(form: F, end: number): F {
  const value = end === 0 ? DAY_MINUTES : end;
  if (overDays(form)) return { ...form, endMin: Math.min(DAY_MINUTES, value) };
  return { ...form, endMin: Math.max(form.startMin + 5, Math.min(DAY_MINUTES, value)) };
}

const OPTIONAL_BLOCK_FIELDS = [
  'location',
  'description',
  'repeat',
  'alertMinutes',
  'link',
  'conferenceRequestId',
  'attendees',
  'sendUpdates',
] as const;

const isSet = (value: unknown) =>
  !(value === '' || value === null || value === 'none' || value === false || (Array.isArray(value) && !value.length));

/**
 * The block fields a save of the block editor writes. Optional fields are
 * written when they hold something or the block had them (so they can be
 * cleared); a block never gains empty defaults.
 */
export function blockFieldsOf(form: EditorForm, block?: Block): Partial<Omit<Block, 'id'>> {
  const fields: Partial<Omit<Block, 'id'>> = {
    title: form.title.trim(),
    date: form.date,
    startMin: form.startMin,
    endMin: form.endMin,
  };
  if (form.allDay || block?.allDay !== undefined) fields.allDay = form.allDay;
  for (const key of OPTIONAL_BLOCK_FIELDS) if (isSet(form[key]) || (block && key in block)) fields[key] = form[key];
  // Colour fields only when chosen here: a block keeps what it had, and gains nothing it did not have.
  if (form.category && form.category !== block?.category) fields.category = form.category;
  if (form.color !== ((typeof block?.color === 'string' && block.color) || '')) fields.color = form.color || undefined;
  if (form.taskId) {
    fields.taskId = form.taskId;
    fields.kind = 'task';
    if (form.projectId) fields.projectId = form.projectId;
  } else if (block?.taskId) {
    fields.taskId = undefined;
    fields.kind = 'event';
  }
  return fields;
}

/**
 * What an event editor save changes: only fields that differ from the event
 * (the schedule always; with an end date, the whole event's). `zone` is the
 * display zone the form was made in.
 */
export function eventChangesOf(form: EditorForm, item: ViewItem, zone?: string): EventChanges {
  const start = formOf(item, zone);
  const changes: EventChanges = {
    title: form.title,
    date: form.date,
    startMin: form.startMin,
    endMin: form.endMin,
    location: form.location,
    description: form.description,
  };
  if (form.endDate !== null) changes.endDate = form.endDate;
  if (form.useTag || form.color.toLowerCase() !== start.color.toLowerCase()) {
    changes.color = form.color;
    if (form.useTag) changes.useTag = true;
  }
  if (form.allDay !== start.allDay) changes.allDay = form.allDay;
  if (form.link !== start.link) changes.link = form.link;
  if (form.conferenceRequestId !== start.conferenceRequestId && form.conferenceRequestId)
    changes.conferenceRequestId = form.conferenceRequestId;
  if (JSON.stringify(form.attendees) !== JSON.stringify(start.attendees)) changes.attendees = form.attendees;
  if (form.sendUpdates) changes.sendUpdates = true;
  if (JSON.stringify(form.repeat) !== JSON.stringify(start.repeat)) changes.repeat = form.repeat;
  if (form.alertMinutes !== start.alertMinutes) changes.alertMinutes = form.alertMinutes;
  return changes;
}
