import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Block, Task } from '../workspace/records';
import type { EditorForm } from './editorForm';
import { taskSuggestions, withDuration } from './EditorTitle';
import { EventEditor } from './EventEditor';
import { blockItem } from './items';

afterEach(cleanup);

const task = (id: string, title: string, fields: Partial<Task> = {}): Task => ({
  id,
  title,
  projectId: 'p1',
  hours: 1,
  status: 'unscheduled',
  ...fields,
});

describe('title durations', () => {
  it.each([
    ['45 minutes at 09:00', 540, 45, { startMin: 540, endMin: 585 }],
    ['45 minutes at 23:30 moves the start back', 1410, 45, { startMin: 1395, endMin: 1440 }],
    ['a whole day', 600, 1440, { startMin: 0, endMin: 1440 }],
  ])('%s', (_name, startMin, minutes, expected) => {
    expect(withDuration({ startMin, endMin: startMin + 15 }, minutes)).toEqual(expected);
  });
});

describe('task suggestions', () => {
  const tasks = Array.from({ length: 8 }, (_, i) => task(`t${i}`, `Report ${i}`));
  it.each([
    ['any case, at most six', 'rEpOrT', 6],
    ['only matching titles', 'Report 7', 1],
    ['nothing for blank text', '  ', 0],
  ])('%s', (_name, typed, count) => {
    expect(taskSuggestions(tasks, typed)).toHaveLength(count);
  });
});

describe('the block editor title', () => {
  const block = (startMin: number): Block => ({
    id: 'b',
    title: 'New event',
    date: '2026-03-04',
    startMin,
    endMin: startMin + 15,
    category: 'focus',
    status: 'confirmed',
  });

  function open(startMin: number, tasks: Task[] = [], isNew = true) {
    const saves: EditorForm[] = [];
    render(
      <EventEditor
        item={blockItem(block(startMin))}
        canWrite
        needsReconnect={false}
        providerName=""
        isNew={isNew}
        task={{ tasks, linked: (id) => tasks.find((t) => t.id === id) ?? null, onToggle: () => {}, onOpen: () => {} }}
        onSave={async (form) => {
          saves.push(form);
          return true;
        }}
        onDelete={() => {}}
        onClose={vi.fn()}
      />,
    );
    return saves;
  }

  it.each([
    ['a new block at 09:00', 540, true, ['09:00', '09:45']],
    ['a new block at 23:30', 1410, true, ['23:15', '00:00']],
    ['an existing block keeps its times', 540, false, ['09:00', '09:15']],
  ])('typing a 45-minute title into %s', (_name, startMin, isNew, times) => {
    open(startMin, [], isNew);
    fireEvent.change(screen.getByTestId('calendar-editor-title'), { target: { value: 'Write 45 min #deep' } });
    const value = (id: string) => screen.getByTestId<HTMLInputElement>(id).value;
    expect([value('calendar-editor-start'), value('calendar-editor-end')]).toEqual(times);
    expect(screen.getByTestId('calendar-editor-detected').textContent).toBe('Detected: 45 min#deep');
  });

  it('offers matching tasks; Down and Tab link the second one', () => {
    const saves = open(540, [
      task('t1', 'Write report'),
      task('t2', 'Write slides', { inboxStage: '想法' }),
      task('t3', 'Call'),
    ]);
    const title = screen.getByTestId('calendar-editor-title');
    fireEvent.change(title, { target: { value: 'write' } });
    const options = within(screen.getByTestId('calendar-editor-task-suggestions')).getAllByRole('option');
    expect(options.map((o) => o.textContent?.trim())).toEqual(['Task Write report', 'Idea Write slides']);
    fireEvent.keyDown(title, { key: 'ArrowDown' });
    expect(screen.getByText('Tab to link “Write slides”')).toBeTruthy();
    fireEvent.keyDown(title, { key: 'Tab' });
    expect(screen.queryByTestId('calendar-editor-task-suggestions')).toBeNull();
    fireEvent.click(screen.getByTestId('calendar-editor-save'));
    expect(saves[0]).toMatchObject({ taskId: 't2', title: 'Write slides', projectId: 'p1' });
  });
});
