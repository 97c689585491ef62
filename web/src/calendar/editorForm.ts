// The editors' form: what it starts from, when it is valid, how the times
// change together, and what a save hands to the block or event write.
import type { Block } from '../workspace/records';
import type { EventChanges } from './controller';
import { DAY_MINUTES } from './dates';
import type { ViewItem } from './items';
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
}

export const REMINDER_CHOICES: readonly (number | null)[] = [null, 0, 5, 15, 60, 1440];

const text = (value: unknown) => (typeof value === 'string' ? value : '');

export function formOf(item: ViewItem): EditorForm {
  const source = (item.block ?? item.event ?? {}) as Record<string, unknown>;
  const alert = source.alertMinutes;
  return {
    title: item.title,
    date: item.date,
    startMin: item.startMin,
    endMin: item.endMin,
    allDay: item.allDay,
    location: text(source.location),
    description: text(source.description),
    repeat: repeatOfValue(source.repeat),
    alertMinutes: typeof alert === 'number' ? alert : null,
    link: text(source.link),
    conferenceRequestId: typeof source.conferenceRequestId === 'string' ? source.conferenceRequestId : null,
    attendees: Array.isArray(source.attendees) ? (source.attendees as EventAttendee[]) : [],
    sendUpdates: source.sendUpdates === true,
    taskId: item.block?.taskId ?? null,
    projectId: item.block?.projectId ?? null,
  };
}

/** Valid with a title and, unless all-day, an end after the start. */
export function validForm(form: Pick<EditorForm, 'title' | 'startMin' | 'endMin'>, allDay: boolean): boolean {
  return form.title.trim() !== '' && (allDay || form.endMin > form.startMin);
}

/** A new start keeps the length (at least 5 minutes) inside the day. */
export function withStart<F extends Pick<EditorForm, 'startMin' | 'endMin'>>(form: F, start: number): F {
  const duration = Math.max(5, form.endMin - form.startMin);
  const startMin = Math.max(0, Math.min(DAY_MINUTES - duration, start));
  return { ...form, startMin, endMin: startMin + duration };
}

/** A new end stays at least 5 minutes after the start; 00:00 is the end of the day. */
export function withEnd<F extends Pick<EditorForm, 'startMin' | 'endMin'>>(form: F, end: number): F {
  const value = end === 0 ? DAY_MINUTES : end;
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

/** What an event editor save changes: only fields that differ from the event (the schedule always). */
export function eventChangesOf(form: EditorForm, item: ViewItem): EventChanges {
  const start = formOf(item);
  const changes: EventChanges = {
    title: form.title,
    date: form.date,
    startMin: form.startMin,
    endMin: form.endMin,
    location: form.location,
    description: form.description,
  };
  if (form.allDay !== start.allDay) changes.allDay = form.allDay;
  if (form.link !== start.link) changes.link = form.link;
  if (form.conferenceRequestId !== start.conferenceRequestId && form.conferenceRequestId)
    changes.conferenceRequestId = form.conferenceRequestId;
  if (JSON.stringify(form.attendees) !== JSON.stringify(start.attendees)) changes.attendees = form.attendees;
  if (form.sendUpdates) changes.sendUpdates = true;
  if (JSON.stringify(form.repeat) !== JSON.stringify(start.repeat)) changes.repeat = form.repeat;
  return changes;
}
