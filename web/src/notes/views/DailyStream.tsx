// The stream of daily notes: today (or the focused day) back a week, each day
// with its calendar items and its note.
import { useMemo } from 'react';
import { dateOf, systemZone } from '../../calendar/dates';
import type { TimeBlock } from '../../calendar/blocks/timeBlock';
import { currentLocale } from '../../shell/i18n';
import { useStoreValue } from '../../workspace/WorkspaceProvider';
import type { Workspace } from '../../workspace/workspace';
import { dayItems, relativeLabel, relativeText, streamDays } from '../pages';
import { DailyPage, type OpenPage } from './PageView';
import { notesText } from './texts';

export const STREAM_SPAN = 7;

const minutes = (m: number) => `${String(Math.floor(m / 60)).padStart(2, '0')}:${String(m % 60).padStart(2, '0')}`;

export function DailyStream({
  workspace,
  focus,
  open,
}: {
  workspace: Workspace;
  focus?: string;
  open: (page: OpenPage) => void;
}) {
  const blocks = useStoreValue(workspace, (state) => state.blocks);
  const zone = systemZone();
  const now = Date.now();
  const today = dateOf(now, zone);
  const days = useMemo(() => streamDays(today, focus ?? today, STREAM_SPAN), [today, focus]);
  const items = useMemo(() => dayItems(blocks as TimeBlock[], [], days), [blocks, days]);
  const locale = currentLocale();
  return (
    <div className="daily-stream" data-testid="daily-stream">
      {days.map((day) => {
        const list = items.get(day) ?? [];
        const label = relativeLabel(day, now, zone);
        return (
          <article key={day} className="daily-day" data-testid={`stream-day-${day}`} data-focused={day === focus}>
            <header className="daily-day-head">
              <button type="button" className="daily-day-title" onClick={() => open({ kind: 'daily', date: day })}>
                {day}
              </button>
              {label && label.kind !== 'date' && <span className="daily-day-label">{relativeText(label, locale)}</span>}
              {list.length > 0 && <span className="daily-day-count">{notesText('items', { n: list.length })}</span>}
            </header>
            {list.length > 0 && (
              <ul className="daily-day-items">
                {list.map((item) => (
                  <li key={item.id}>
                    {!item.allDay && <time>{minutes(item.startMin)}</time>} {item.title}
                  </li>
                ))}
              </ul>
            )}
            <DailyPage workspace={workspace} date={day} open={open} compact />
          </article>
        );
      })}
    </div>
  );
}
