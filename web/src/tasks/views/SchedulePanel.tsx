import { useState } from 'react';
import type { WorkspaceStore } from '../../workspace/store';
import { localDate } from '../stages';
import { tasksText } from '../texts';
import { scheduleTasks } from './scheduleDrop';

function nextHour(now: Date): string {
  const hour = Math.min(23, now.getHours() + 1);
  return `${String(hour).padStart(2, '0')}:00`;
}

/** Puts a task on the calendar at a chosen day and time (the row menu's "日历"). */
export function SchedulePanel({
  store,
  taskIds,
  onDone,
}: {
  store: WorkspaceStore;
  taskIds: readonly string[];
  onDone: () => void;
}) {
  const now = new Date();
  const [date, setDate] = useState(localDate(now));
  const [time, setTime] = useState(nextHour(now));
  const valid = /^\d{4}-\d{2}-\d{2}$/.test(date) && /^\d{2}:\d{2}$/.test(time);
  return (
    <form
      className="schedule-panel"
      onSubmit={(event) => {
        event.preventDefault();
        if (!valid) return;
        const [h, m] = time.split(':').map(Number);
        scheduleTasks(store, taskIds, { date, startMin: h * 60 + m });
        onDone();
      }}
    >
      <label>
        {tasksText('schedule_date')}
        <input type="date" value={date} onChange={(e) => setDate(e.target.value)} />
      </label>
      <label>
        {tasksText('schedule_start')}
        <input type="time" step={900} value={time} onChange={(e) => setTime(e.target.value)} />
      </label>
      <button type="submit" disabled={!valid}>
        {tasksText('schedule_confirm')}
      </button>
    </form>
  );
}
