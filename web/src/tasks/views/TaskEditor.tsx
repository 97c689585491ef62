import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { isDesktopShell } from '../../ipc';
import { RecorderToolbar } from '../../recording/RecorderToolbar';
import { recordingText } from '../../recording/recordingTexts';
import { workRecording } from '../../recording/workRecording';
import { currentLocale } from '../../shell/i18n';
import type { Task } from '../../workspace/records';
import type { Workspace } from '../../workspace/workspace';
import { useStoreValue } from '../../workspace/WorkspaceProvider';
import { associateTaskProject, removeTask, setInboxStage, toggleTask, updateTask } from '../../workspace/tasks';
import { STAGE_DONE, STAGE_TODO, isInboxTask, taskStage, tasksById } from '../stages';
import { TAG_NAME, composeTitle, taskTags, titleTags, titleTextKeepingLines } from '../tags';
import { stageName, tasksText } from '../texts';
import {
  changeDraft,
  conflictingFields,
  createDraft,
  loadLatest,
  setComposing,
  shownValues,
  submitDraft,
  type DraftValues,
  type TaskEditDraft,
} from '../editor/draft';
import { useEditLease } from '../editor/useEditLease';
import { inAppleRemindersList } from './appleReminders';
import { PlaceField } from './PlaceField';
import { PRIORITIES, priorityChoice } from './priorityChoice';
import { RepeatRuleField } from './RepeatRuleField';
import type { TaskLocation } from './placeService';
import { chooseDestination, currentDestination, listChoices } from './taskLists';

const MAX_SUGGESTIONS = 8;

/** A task opened in place: its title and tags in a draft, its other properties written at once. */
export function TaskEditor({
  workspace,
  taskId,
  deepNesting,
  onClose,
}: {
  workspace: Workspace;
  taskId: string;
  deepNesting: boolean;
  onClose: () => void;
}) {
  const { store } = workspace;
  const tasks = useStoreValue(workspace, (state) => state.tasks);
  const blocks = useStoreValue(workspace, (state) => state.blocks);
  const projects = useStoreValue(workspace, (state) => state.projects);
  const taskSync = useStoreValue(workspace, (state) => state.taskSync);
  const remindersSync = useStoreValue(workspace, (state) => state.remindersSync);
  const task = tasks.find((t) => t.id === taskId);
  const [draft, setDraft] = useState<TaskEditDraft | null>(() => (task ? createDraft(task) : null));
  const [error, setError] = useState<string | null>(null);
  const [tagInput, setTagInput] = useState('');
  const [suggestion, setSuggestion] = useState(0);
  // The title field holds what was typed (tags typed into it stay there until saved); the saved tags show as chips.
  const [titleText, setTitleText] = useState(() => titleTextKeepingLines(task?.title ?? ''));
  const [chipTags, setChipTags] = useState(() => titleTags(task?.title ?? '').tags);
  const card = useRef<HTMLDivElement>(null);
  const draftRef = useRef(draft);
  draftRef.current = draft;

  useEditLease(store, taskId, draft);
  const recordingAvailable = isDesktopShell();
  const recordingFlow = workRecording(workspace);
  const recorded = useSyncExternalStore(recordingFlow.subscribe, () => recordingFlow.getState()?.taskId === taskId);

  const inInbox = task ? isInboxTask(task, blocks, tasksById(tasks)) : false;
  const values: DraftValues | null = draft ? shownValues(draft, task) : null;
  const choices = useMemo(() => listChoices({ taskSync }), [taskSync]);
  const destination = currentDestination({ taskSync }, taskId);

  const edit = (key: keyof DraftValues, value: string) => {
    if (!draftRef.current || !task) return;
    const next = changeDraft(draftRef.current, task, key, value);
    draftRef.current = next;
    setDraft(next);
  };

  /** Writes the draft; gives whether the card may close. */
  const save = (): boolean => {
    const current = draftRef.current;
    if (!current) return true;
    const latest = store.getState().tasks.find((t) => t.id === taskId);
    const result = submitDraft(current, latest);
    if (!result.ok) {
      setError(result.error);
      return false;
    }
    if (Object.keys(result.patch).length > 0) updateTask(store, taskId, result.patch);
    const fresh = store.getState().tasks.find((t) => t.id === taskId);
    if (fresh) {
      const next = createDraft(fresh);
      draftRef.current = next;
      setDraft(next);
      setTitleText(titleTextKeepingLines(fresh.title));
      setChipTags(titleTags(fresh.title).tags);
    }
    setError(null);
    return true;
  };

  const close = () => {
    if (draftRef.current && draftRef.current.composing.size > 0) return;
    if (!save()) return;
    const latest = store.getState().tasks.find((t) => t.id === taskId);
    if (latest && latest.title.trim() === '') removeTask(store, taskId, { preserveChildren: true });
    onClose();
  };
  const closeRef = useRef(close);
  closeRef.current = close;

  useEffect(() => {
    const onPress = (event: PointerEvent) => {
      const target = event.target as HTMLElement;
      if (card.current?.contains(target) || target.closest('[role="dialog"], [role="menu"], select')) return;
      closeRef.current();
    };
    document.addEventListener('pointerdown', onPress, true);
    return () => document.removeEventListener('pointerdown', onPress, true);
  }, []);

  if (!task || !draft || !values) return null;

  const typeTitle = (text: string) => {
    setTitleText(text);
    edit('title', chipTags.length === 0 ? text : `${text} ${chipTags.map((tag) => `#${tag}`).join(' ')}`);
  };
  const setTags = (tags: string[]) => {
    setChipTags(tags);
    edit('title', composeTitle(titleText, tags));
    save();
  };
  const otherTags = [...new Set(tasks.filter((t) => t.id !== taskId).flatMap((t) => taskTags(t)))];
  const typed = tagInput.trim().replace(/^#/, '');
  const suggestions = [
    ...otherTags.filter(
      (tag) => typed !== '' && tag.toLowerCase().includes(typed.toLowerCase()) && !chipTags.includes(tag),
    ),
    ...(typed !== '' && TAG_NAME.test(typed) && !otherTags.includes(typed) ? [typed] : []),
  ].slice(0, MAX_SUGGESTIONS);
  const addTag = (tag: string) => {
    setTagInput('');
    setSuggestion(0);
    if (tag !== '' && !chipTags.includes(tag)) setTags([...chipTags, tag]);
  };

  const conflicts = conflictingFields(draft, task);
  const stage = taskStage(task);

  return (
    <div className="task-editor" ref={card} data-testid="task-editor" data-task-id={taskId}>
      <div className="task-editor-head">
        <button
          type="button"
          className="task-stage-mark"
          data-stage={stage}
          aria-label={stageName(stage)}
          aria-pressed={stage === STAGE_DONE}
          onClick={() => toggleTask(store, taskId)}
        >
          {stage === STAGE_DONE ? '✓' : ''}
        </button>
        <textarea
          className="task-editor-title"
          data-testid="task-editor-title"
          autoFocus
          rows={Math.max(1, titleText.split('\n').length)}
          placeholder={inInbox ? tasksText('title_idea') : tasksText('title_todo')}
          value={titleText}
          onChange={(e) => typeTitle(e.target.value)}
          onBlur={() => save()}
          onCompositionStart={() => setDraft((d) => d && setComposing(d, 'title', true))}
          onCompositionEnd={() => setDraft((d) => d && setComposing(d, 'title', false))}
          onKeyDown={(e) => {
            if (e.nativeEvent.isComposing) return;
            if (e.key === 'Enter' && (e.metaKey || e.ctrlKey)) {
              e.preventDefault();
              close();
            } else if (e.key === 'Escape') {
              e.preventDefault();
              close();
            } else if ((e.key === 'Backspace' || e.key === 'Delete') && titleText === '' && chipTags.length === 0) {
              e.preventDefault();
              removeTask(store, taskId, { preserveChildren: true });
              onClose();
            } else if (e.key === 'Tab') {
              e.preventDefault();
              if (!save()) return;
              nestTask(task, e.shiftKey);
            }
          }}
        />
      </div>
      <textarea
        className="task-editor-body"
        aria-label={tasksText('body_label')}
        placeholder={tasksText('body_placeholder')}
        value={values.notes}
        onChange={(e) => edit('notes', e.target.value)}
        onBlur={() => save()}
      />
      <div className="task-editor-tags">
        {chipTags.map((tag) => (
          <span key={tag} className="task-tag">
            #{tag}
            <button
              type="button"
              aria-label={tasksText('remove_tag', { tag })}
              onClick={() => setTags(chipTags.filter((t) => t !== tag))}
            >
              ×
            </button>
          </span>
        ))}
        {(task.sourceTags ?? []).map((tag) => (
          <span key={`s-${tag}`} className="task-tag task-service-tag">
            {tag}
          </span>
        ))}
        <input
          aria-label={tasksText('add_tag')}
          placeholder={tasksText('add_tag')}
          value={tagInput}
          onChange={(e) => setTagInput(e.target.value)}
          onKeyDown={(e) => {
            if (e.nativeEvent.isComposing) return;
            if (e.key === 'ArrowDown') setSuggestion((i) => Math.min(i + 1, suggestions.length - 1));
            else if (e.key === 'ArrowUp') setSuggestion((i) => Math.max(i - 1, 0));
            else if (e.key === 'Enter' || e.key === ',') {
              e.preventDefault();
              addTag(suggestions[suggestion] ?? '');
            } else if (e.key === 'Backspace' && tagInput === '' && chipTags.length > 0) {
              setTags(chipTags.slice(0, -1));
            }
          }}
        />
        {suggestions.length > 0 && (
          <ul className="task-tag-suggestions" role="listbox">
            {suggestions.map((tag, i) => (
              <li
                key={tag}
                role="option"
                aria-selected={i === suggestion}
                onPointerDown={(e) => (e.preventDefault(), addTag(tag))}
              >
                #{tag}
              </li>
            ))}
          </ul>
        )}
      </div>
      <div className="task-editor-props">
        <label>
          {tasksText('hours')}
          <input
            type="number"
            min={0}
            step={0.25}
            value={values.hours}
            onChange={(e) => edit('hours', e.target.value)}
            onBlur={() => save()}
          />
        </label>
        <label>
          {tasksText('project')}
          <select
            value={task.projectId}
            onChange={(e) => (save(), associateTaskProject(store, taskId, e.target.value))}
          >
            <option value="">{tasksText('no_project')}</option>
            {projects
              .filter((p) => !p.archived)
              .map((p) => (
                <option key={p.id} value={p.id}>
                  {p.name}
                </option>
              ))}
          </select>
        </label>
        <label>
          {tasksText('task_list')}
          <select
            data-testid="task-editor-list"
            value={destination.value}
            disabled={destination.linked || choices.length === 0}
            onChange={(e) => (save(), chooseDestination(store, taskId, e.target.value))}
          >
            <option value="">{tasksText('local_only')}</option>
            {choices.map((choice) => (
              <option key={choice.value} value={choice.value}>
                {choice.label}
              </option>
            ))}
            {destination.value !== '' && !choices.some((c) => c.value === destination.value) && (
              <option value={destination.value}>{destination.value}</option>
            )}
          </select>
        </label>
        <label>
          {tasksText('priority')}
          <select
            value={String(priorityChoice(Number(values.priority)))}
            onChange={(e) => (edit('priority', e.target.value), save())}
          >
            {PRIORITIES.map((p) => (
              <option key={p} value={p}>
                {tasksText(`priority_${p}`)}
              </option>
            ))}
          </select>
        </label>
        {inAppleRemindersList({ remindersSync }, task) && (
          <RepeatRuleField
            rules={task.recurrenceRules}
            due={task.due}
            onChange={(rules) => (save(), updateTask(store, taskId, { recurrenceRules: rules }))}
          />
        )}
        <PlaceField
          value={task.location as TaskLocation | undefined}
          onChange={(place) => updateTask(store, taskId, { location: place })}
        />
        {recordingAvailable && (
          <label>
            <input
              type="checkbox"
              data-testid="task-editor-recording"
              checked={task.recordingEnabled === true}
              onChange={(e) => updateTask(store, taskId, { recordingEnabled: e.target.checked })}
            />
            {recordingText('enable', currentLocale())}
          </label>
        )}
        <label>
          {tasksText('due_date')}
          <input
            type="date"
            data-testid="task-editor-due-date"
            value={values.dueDate}
            onChange={(e) => edit('dueDate', e.target.value)}
            onBlur={() => save()}
          />
        </label>
        <label>
          {tasksText('due_time')}
          <input
            type="time"
            data-testid="task-editor-due-time"
            disabled={values.dueDate === ''}
            value={values.dueTime}
            onChange={(e) => edit('dueTime', e.target.value)}
            onBlur={() => save()}
          />
        </label>
        {inInbox && (
          <button
            type="button"
            onClick={() => {
              if (!save()) return;
              setInboxStage(store, taskId, STAGE_TODO);
              onClose();
            }}
          >
            {tasksText('to_todo')}
          </button>
        )}
      </div>
      {recordingAvailable && (task.recordingEnabled === true || recorded) && (
        <div className="recorder-slot">
          <RecorderToolbar workspace={workspace} taskId={taskId} />
        </div>
      )}
      {error && (
        <div className="task-editor-error" role="alert">
          <p>{error}</p>
          {conflicts.length > 0 && (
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
    </div>
  );

  function nestTask(current: Task, outdent: boolean) {
    const siblings = tasks.filter((t) => t.projectId === current.projectId && t.parentId === current.parentId);
    if (outdent) {
      if (current.parentId === undefined) return;
      updateTask(store, current.id, { parentId: tasks.find((t) => t.id === current.parentId)?.parentId });
      return;
    }
    const previous = siblings[siblings.findIndex((t) => t.id === current.id) - 1];
    if (!previous) return;
    if (
      !deepNesting &&
      (current.parentId !== undefined ||
        previous.parentId !== undefined ||
        tasks.some((t) => t.parentId === current.id))
    ) {
      setError(tasksText('two_levels'));
      return;
    }
    updateTask(store, current.id, { parentId: previous.id });
  }
}
