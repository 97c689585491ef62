// Where dragged tasks will land on the calendar: one box per task over the
// day column under the pointer, at the time it will get, with that time and
// its title, as the dropped blocks will stand (`dropSpans`).
import { clockRange } from '../../calendar/dates';
import type { Task } from '../../workspace/records';
import { stripTags } from '../capture';
import { dropSpans, type CalendarDrop } from './scheduleDrop';

const DAY_MINUTES = 24 * 60;

export function CalendarDropPreview({
  tasks,
  ids,
  drop,
}: {
  tasks: readonly Task[];
  ids: readonly string[];
  drop: CalendarDrop;
}) {
  const column = [...document.querySelectorAll<HTMLElement>('[data-testid="calendar-day-column"]')].find(
    (each) => each.dataset.date === drop.date,
  );
  if (!column) return null;
  const box = column.getBoundingClientRect();
  const at = (minute: number) => box.top + (minute / DAY_MINUTES) * box.height;
  return (
    <>
      {dropSpans(tasks, ids, drop).map(({ task, startMin, endMin }) => (
        <div
          key={task.id}
          className="task-calendar-drop"
          data-testid="task-calendar-drop"
          style={{ left: box.left + 2, width: box.width - 4, top: at(startMin), height: at(endMin) - at(startMin) }}
        >
          <span>{clockRange(startMin, endMin)}</span> {stripTags(task.title)}
        </div>
      ))}
    </>
  );
}
