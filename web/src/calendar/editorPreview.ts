// What the views draw while an embedded editor holds unsaved changes: the
// edited block or provider event as the form has it, so its card moves and
// retitles as the user types, before any save.
import type { EditorForm } from './editorForm';
import type { TimeBlock } from './blocks/timeBlock';
import { DAY_MINUTES } from './dates';
import type { ExternalEvent } from './types';

type Shown = Pick<EditorForm, 'title' | 'date' | 'startMin' | 'endMin' | 'allDay'>;

// A provider event in the all-day lane spans its whole day.
const schedule = (form: Shown) => ({
  date: form.date,
  startMin: form.allDay ? 0 : form.startMin,
  endMin: form.allDay ? DAY_MINUTES : form.endMin,
  allDay: form.allDay,
});

/**
 * The blocks and provider events with the previews of open editors in place:
 * blocks by id, provider events by record id. An event drawn in pieces over
 * several days only takes the new title; its pieces stay where they are.
 */
export function withEditorPreviews(
  blocks: readonly TimeBlock[],
  events: readonly ExternalEvent[],
  previews: ReadonlyMap<string, Shown>,
): { blocks: TimeBlock[]; events: ExternalEvent[] } {
  if (previews.size === 0) return { blocks: blocks as TimeBlock[], events: events as ExternalEvent[] };
  const pieces = new Map<string, number>();
  for (const event of events) pieces.set(event.sourceId, (pieces.get(event.sourceId) ?? 0) + 1);
  return {
    blocks: blocks.map((block) => {
      const form = previews.get(block.id);
      if (!form) return block;
      const { title, date, startMin, endMin, allDay } = form;
      return { ...block, title, date, startMin, endMin, allDay };
    }),
    events: events.map((event) => {
      const form = previews.get(event.sourceId);
      if (!form) return event;
      return pieces.get(event.sourceId) === 1
        ? { ...event, title: form.title, ...schedule(form) }
        : { ...event, title: form.title };
    }),
  };
}
