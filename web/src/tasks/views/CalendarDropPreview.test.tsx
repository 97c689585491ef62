import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { Task } from '../../workspace/records';
import { CalendarDropPreview } from './CalendarDropPreview';
import { holdTextSelection } from './scheduleDrop';

const task = (id: string, title: string, hours: number): Task => ({
  id,
  projectId: '',
  title,
  hours,
  status: 'unscheduled',
});

afterEach(() => {
  cleanup();
  document.body.innerHTML = '';
});

/** A day column of the grid, 1,440 px tall (a pixel a minute) from the top of the page, 100 px from its left. */
function column(date: string) {
  const element = document.createElement('div');
  element.dataset.testid = 'calendar-day-column';
  element.dataset.date = date;
  element.getBoundingClientRect = () => ({ top: 0, left: 100, width: 120, height: 1440 }) as DOMRect;
  document.body.append(element);
}

describe('the drop preview of dragged tasks', () => {
  it('shows each task over the day column where and for as long as it will be placed', () => {
    column('2026-05-03');
    column('2026-05-04');
    const tasks = [task('t1', 'Write report #work', 1.5), task('t2', 'Call', 0), task('t3', 'Not dragged', 2)];
    render(<CalendarDropPreview tasks={tasks} ids={['t1', 't2']} drop={{ date: '2026-05-04', startMin: 540 }} />);
    const boxes = screen.getAllByTestId('task-calendar-drop');
    expect(
      boxes.map((box) => [box.textContent, box.style.top, box.style.height, box.style.left, box.style.width]),
    ).toEqual([
      ['09:00–10:30 Write report', '540px', '90px', '102px', '116px'],
      ['10:30–11:30 Call', '630px', '60px', '102px', '116px'],
    ]);
  });

  it('shows nothing over a day the grid does not show', () => {
    render(
      <CalendarDropPreview tasks={[task('t1', 'A', 1)]} ids={['t1']} drop={{ date: '2026-05-04', startMin: 0 }} />,
    );
    expect(screen.queryByTestId('task-calendar-drop')).toBeNull();
  });

  it('keeps the page’s text from being selected while a task is dragged', () => {
    document.body.textContent = 'some text of the page';
    window.getSelection()!.selectAllChildren(document.body);
    holdTextSelection(true);
    expect(String(window.getSelection())).toBe('');
    expect(document.documentElement.dataset.taskDragging).toBe('true');
    const started = new Event('selectstart', { bubbles: true, cancelable: true });
    document.body.dispatchEvent(started);
    expect(started.defaultPrevented).toBe(true);
    holdTextSelection(false);
    expect(document.documentElement.dataset.taskDragging).toBeUndefined();
    const again = new Event('selectstart', { bubbles: true, cancelable: true });
    document.body.dispatchEvent(again);
    expect(again.defaultPrevented).toBe(false);
  });
});
