import { useMemo, useRef, useState, useSyncExternalStore } from 'react';
import type { Task } from '../../workspace/records';
import type { Workspace } from '../../workspace/workspace';
import { useStoreValue } from '../../workspace/WorkspaceProvider';
import { STAGE_TODO, addTask, associateTaskProject, updateTask } from '../../workspace/tasks';
import { parse, titleWithTags } from '../capture';
import {
  changeDraft,
  conflictingFields,
  createDraft,
  loadLatest,
  shownValues,
  submitDraft,
  type DraftValues,
  type TaskEditDraft,
} from '../editor/draft';
import { useEditLease } from '../editor/useEditLease';
import { tasksText } from '../texts';
import { inAppleRemindersList } from './appleReminders';
import { PRIORITIES, priorityChoice } from './priorityChoice';
import { RepeatRuleField } from './RepeatRuleField';
import { dailyNoteOpener, subscribeDailyNoteOpener } from '../../calendar/dailyNoteOpener';
import { chooseDestination, currentDestination, listChoices } from './taskLists';

export const DIALOG_ERRORS = {
  listChanged: '待办账号或清单已变化，请重新选择后保存。',
} as const;

/** Hours of a captured task typed without a duration. */
const CAPTURE_HOURS = 2;

/**
 * What the dialog is for: an existing task, a new one (in a project or not), or
 * a quick capture of one typed line ("换模板" goes back to the capture chooser).
 */
export type TaskDialogMode =
  | { kind: 'edit'; taskId: string }
  | { kind: 'new'; projectId?: string }
  | { kind: 'capture'; text?: string; projectId?: string };

/** A task not yet in the workspace: the draft of a new task starts from it. */
function blankTask(projectId: string, title: string): Task {
  return { id: '', title, hours: 1, projectId, status: 'unscheduled', priority: 0 };
}

/** The duration and tags the title's text names, as the dialog lists them. */
function detectedItems(title: string): string[] {
  const result = parse(title, 'task', true);
  const items = result.tags.map((tag) => `#${tag}`);
  if (result.durationMinutes !== null) items.unshift(`${result.durationMinutes / 60}h`);
  return items;
}

/** A task's fields in a dialog, backed by the inline editor's draft; nothing is written until saving. */
export function TaskDialog({
  workspace,
  mode,
  onClose,
  onChangeTemplate,
  onOpenNote,
}: {
  workspace: Workspace;
  mode: TaskDialogMode;
  onClose: () => void;
  onChangeTemplate?: () => void;
  onOpenNote?: (date: string) => void;
}) {
  const { store } = workspace;
  // Without an opener of its own the dialog opens the day as the calendar's note buttons do.
  const registered = useSyncExternalStore(subscribeDailyNoteOpener, dailyNoteOpener);
  const openNote = onOpenNote ?? registered;
  const tasks = useStoreValue(workspace, (state) => state.tasks);
  const projects = useStoreValue(workspace, (state) => state.projects);
  const taskSync = useStoreValue(workspace, (state) => state.taskSync);
  const remindersSync = useStoreValue(workspace, (state) => state.remindersSync);
  const editing = mode.kind === 'edit';
  const capture = mode.kind === 'capture';
  const [blank] = useState(() =>
    blankTask(mode.kind === 'edit' ? '' : (mode.projectId ?? ''), mode.kind === 'capture' ? (mode.text ?? '') : ''),
  );
  const task = editing ? tasks.find((t) => t.id === mode.taskId) : blank;
  const [draft, setDraft] = useState<TaskEditDraft | null>(() => (task ? createDraft(task) : null));
  const draftRef = useRef(draft);
  draftRef.current = draft;
  /** The list picked here; undefined while the task's own destination stands. */
  const [pickedList, setPickedList] = useState<string | undefined>(undefined);
  const [error, setError] = useState<string | null>(null);
  useEditLease(store, editing ? mode.taskId : null, editing ? draft : null);

  const choices = useMemo(() => listChoices({ taskSync }), [taskSync]);
  if (!task || !draft) return null;
  const values: DraftValues = shownValues(draft, editing ? task : undefined);
  const destination = editing ? currentDestination({ taskSync }, task.id) : { value: '', linked: false };
  const listValue = pickedList ?? destination.value;

  const edit = (key: keyof DraftValues, value: string) => {
    const current = draftRef.current;
    if (!current) return;
    const next = changeDraft(current, task, key, value);
    draftRef.current = next;
    setDraft(next);
    setError(null);
  };

  /** The picked list, when it can still be applied: the account or list may have changed meanwhile. */
  const listStillThere = (): boolean =>
    pickedList === undefined || pickedList === '' || listChoices(store.getState()).some((c) => c.value === pickedList);

  const saveCapture = () => {
    const result = parse(values.title, 'task');
    const title = titleWithTags(result);
    if (title === '') return;
    addTask(store, {
      title,
      hours: result.durationMinutes === null ? CAPTURE_HOURS : result.durationMinutes / 60,
      projectId: values.projectId,
      priority: Number(values.priority) || 0,
      inboxStage: STAGE_TODO,
    });
    onClose();
  };

  const save = () => {
    if (capture) return saveCapture();
    if (!listStillThere()) {
      setError(DIALOG_ERRORS.listChanged);
      return;
    }
    const latest = editing ? store.getState().tasks.find((t) => t.id === task.id) : blank;
    const result = submitDraft(draft, latest);
    if (!result.ok) {
      setError(result.error);
      return;
    }
    const { projectId, ...patch } = result.patch;
    let id = task.id;
    if (editing) {
      if (projectId !== undefined) associateTaskProject(store, id, projectId);
      if (Object.keys(patch).length > 0) updateTask(store, id, patch);
    } else {
      const title = patch.title ?? '';
      if (title.trim() === '') return;
      id = addTask(store, {
        ...patch,
        title,
        hours: patch.hours ?? blank.hours,
        projectId: projectId ?? blank.projectId,
        inboxStage: STAGE_TODO,
      });
    }
    if (pickedList !== undefined) chooseDestination(store, id, pickedList);
    onClose();
  };

  const projectName = projects.find((p) => p.id === values.projectId)?.name;
  const items = detectedItems(values.title);

  const titleField = (
    <label className="task-dialog-field">
      {tasksText('dialog_title')}
      <textarea
        data-testid="task-dialog-title"
        autoFocus
        rows={capture ? 2 : Math.max(1, values.title.split('\n').length)}
        placeholder={capture ? tasksText('capture_placeholder') : undefined}
        value={values.title}
        onChange={(e) => edit('title', e.target.value)}
      />
      {items.length > 0 && (
        <span className="task-dialog-detected" data-testid="task-dialog-detected">
          {tasksText('dialog_detected', { items: items.join(' ') })}
        </span>
      )}
    </label>
  );

  const projectField = (
    <label className="task-dialog-field">
      {tasksText('project')}
      <select value={values.projectId} onChange={(e) => edit('projectId', e.target.value)}>
        <option value="">{tasksText('no_project')}</option>
        {projects
          .filter((p) => !p.archived || p.id === values.projectId)
          .map((p) => (
            <option key={p.id} value={p.id}>
              {p.name}
            </option>
          ))}
      </select>
    </label>
  );

  const priorityField = (
    <label className="task-dialog-field">
      {tasksText('priority')}
      <select
        value={String(priorityChoice(Number(values.priority)))}
        onChange={(e) => edit('priority', e.target.value)}
      >
        {PRIORITIES.map((p) => (
          <option key={p} value={p}>
            {tasksText(`priority_${p}`)}
          </option>
        ))}
      </select>
    </label>
  );

  return (
    <div className="task-dialog-backdrop">
      <div
        className="task-dialog task-edit-dialog"
        role="dialog"
        aria-label={editing ? tasksText('dialog_edit') : tasksText('new_task')}
        data-testid="task-dialog"
        onKeyDown={(e) => {
          if (e.key === 'Escape' && !e.nativeEvent.isComposing) onClose();
        }}
      >
        <header>
          <h2>{editing ? tasksText('dialog_edit') : tasksText('new_task')}</h2>
          {!capture && (
            <p>
              {projectName === undefined
                ? tasksText('dialog_in_tasks')
                : tasksText('dialog_in_project', { project: projectName })}
            </p>
          )}
        </header>
        {titleField}
        {capture ? (
          <>
            {projectField}
            {priorityField}
          </>
        ) : (
          <>
            <label className="task-dialog-field">
              {tasksText('hours')}
              <input
                type="number"
                min={0}
                step={0.25}
                value={values.hours}
                onChange={(e) => edit('hours', e.target.value)}
              />
            </label>
            <label className="task-dialog-field">
              {tasksText('dialog_notes')}
              <textarea value={values.notes} onChange={(e) => edit('notes', e.target.value)} />
            </label>
            <fieldset className="task-dialog-field">
              <legend>{tasksText('dialog_due')}</legend>
              <input
                type="date"
                aria-label={tasksText('due_date')}
                value={values.dueDate}
                onChange={(e) => edit('dueDate', e.target.value)}
              />
              <input
                type="time"
                aria-label={tasksText('due_time')}
                disabled={values.dueDate === ''}
                value={values.dueTime}
                onChange={(e) => edit('dueTime', e.target.value)}
              />
            </fieldset>
            {priorityField}
            <label className="task-dialog-field">
              {tasksText('dialog_remind')}
              <input type="datetime-local" value={values.remindAt} onChange={(e) => edit('remindAt', e.target.value)} />
            </label>
            {projectField}
            <label className="task-dialog-field">
              {tasksText('task_list')}
              <select
                value={listValue}
                disabled={destination.linked || choices.length === 0}
                onChange={(e) => (setPickedList(e.target.value), setError(null))}
              >
                <option value="">{tasksText('local_only')}</option>
                {choices.map((choice) => (
                  <option key={choice.value} value={choice.value}>
                    {choice.label}
                  </option>
                ))}
                {listValue !== '' && !choices.some((c) => c.value === listValue) && (
                  <option value={listValue}>{listValue}</option>
                )}
              </select>
            </label>
            {editing && inAppleRemindersList({ remindersSync }, task) && (
              <RepeatRuleField
                rules={task.recurrenceRules}
                due={task.due}
                onChange={(rules) => updateTask(store, task.id, { recurrenceRules: rules })}
              />
            )}
            {editing && task.noteSource && (
              <button
                type="button"
                className="task-dialog-note-link"
                disabled={openNote === null}
                onClick={() => openNote?.(task.noteSource!.date)}
              >
                {tasksText('dialog_note_link', { date: task.noteSource.date })}
              </button>
            )}
          </>
        )}
        {error && (
          <div className="task-editor-error" role="alert">
            <p>{error}</p>
            {editing && conflictingFields(draft, task).length > 0 && (
              <button
                type="button"
                onClick={() => {
                  const next = loadLatest(draft, task);
                  draftRef.current = next;
                  setDraft(next);
                  setError(null);
                }}
              >
                {tasksText('load_latest')}
              </button>
            )}
          </div>
        )}
        <footer>
          {capture && onChangeTemplate && (
            <button type="button" onClick={onChangeTemplate}>
              {tasksText('capture_change_template')}
            </button>
          )}
          <button type="button" onClick={onClose}>
            {tasksText('cancel')}
          </button>
          <button type="button" className="primary" onClick={save}>
            {editing ? tasksText('dialog_save') : tasksText('dialog_add')}
          </button>
        </footer>
      </div>
    </div>
  );
}
