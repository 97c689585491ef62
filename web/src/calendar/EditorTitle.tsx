// The block editor's title: read with the quick-capture grammar (a duration
// and tags shown as recognised), and open tasks whose title matches offered
// for linking with Tab.
import { useMemo, useState, type CompositionEvent } from 'react';
import { parse } from '../tasks/capture';
import type { Task } from '../workspace/records';
import { DAY_MINUTES } from './dates';
import type { EditorForm } from './editorForm';
import { calendarText } from './texts';

export const MAX_TASK_SUGGESTIONS = 6;

/** A recognised duration on a new timed block: the end follows, the start moves back to keep the end in the day. */
export function withDuration(form: Pick<EditorForm, 'startMin' | 'endMin'>, minutes: number) {
  const duration = Math.min(DAY_MINUTES, minutes);
  const startMin = Math.min(form.startMin, DAY_MINUTES - duration);
  return { startMin, endMin: startMin + duration };
}

/** Open tasks whose title holds the typed text (any case), at most six. */
export function taskSuggestions(tasks: readonly Task[], typed: string): Task[] {
  const needle = typed.trim().toLowerCase();
  if (needle === '') return [];
  return tasks.filter((task) => task.title.toLowerCase().includes(needle)).slice(0, MAX_TASK_SUGGESTIONS);
}

export function EditorTitle({
  value,
  invalid,
  autoFocus,
  tasks,
  projectName,
  onChange,
  onLink,
  composition,
}: {
  value: string;
  invalid: boolean;
  autoFocus: boolean;
  /** Tasks that may be linked; none for an event. */
  tasks: readonly Task[] | null;
  projectName: (projectId: string) => string;
  onChange: (title: string, durationMinutes: number | null) => void;
  onLink: (task: Task) => void;
  composition: {
    onCompositionStart: (event: CompositionEvent) => void;
    onCompositionEnd: (event: CompositionEvent) => void;
  };
}) {
  const [open, setOpen] = useState(false);
  const [highlight, setHighlight] = useState(0);
  const parsed = useMemo(() => (tasks ? parse(value) : null), [tasks, value]);
  const suggestions = useMemo(() => (tasks && open ? taskSuggestions(tasks, value) : []), [tasks, open, value]);
  const chosen = suggestions[Math.min(highlight, suggestions.length - 1)];
  return (
    <div className="calendar-editor-title">
      <label>
        {calendarText('field_title')}
        <input
          data-testid="calendar-editor-title"
          value={value}
          aria-invalid={invalid}
          autoFocus={autoFocus}
          onChange={(e) => {
            setOpen(true);
            setHighlight(0);
            onChange(e.target.value, tasks ? parse(e.target.value).durationMinutes : null);
          }}
          onKeyDown={(e) => {
            // Enter confirms a composition, never the form.
            if (e.nativeEvent.isComposing) {
              if (e.key === 'Enter') e.preventDefault();
              return;
            }
            if (suggestions.length === 0) return;
            if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
              e.preventDefault();
              const step = e.key === 'ArrowDown' ? 1 : -1;
              setHighlight((h) => (h + step + suggestions.length) % suggestions.length);
            } else if (e.key === 'Tab' && chosen) {
              e.preventDefault();
              setOpen(false);
              onLink(chosen);
            } else if (e.key === 'Escape') {
              e.preventDefault();
              e.stopPropagation();
              setOpen(false);
            }
          }}
          {...composition}
        />
      </label>
      {parsed && (parsed.durationMinutes !== null || parsed.tags.length > 0) && (
        <p className="calendar-note" data-testid="calendar-editor-detected">
          {parsed.durationMinutes !== null &&
            calendarText('detected', { items: calendarText('minutes_short', { minutes: parsed.durationMinutes }) })}
          {parsed.tags.map((tag) => (
            <span key={tag} className="calendar-tag-chip">
              #{tag}
            </span>
          ))}
        </p>
      )}
      {suggestions.length > 0 && (
        <ul className="calendar-task-suggestions" role="listbox" data-testid="calendar-editor-task-suggestions">
          {suggestions.map((task) => (
            <li
              key={task.id}
              role="option"
              aria-selected={task === chosen}
              onMouseDown={(e) => {
                e.preventDefault();
                setOpen(false);
                onLink(task);
              }}
            >
              <span className="calendar-suggestion-kind">
                {task.inboxStage === '想法' ? calendarText('suggestion_idea') : calendarText('suggestion_task')}
              </span>{' '}
              {task.title}
              {task.projectId && <small> {projectName(task.projectId)}</small>}
            </li>
          ))}
          {chosen && <li className="calendar-note">{calendarText('tab_to_link', { title: chosen.title })}</li>}
        </ul>
      )}
    </div>
  );
}
