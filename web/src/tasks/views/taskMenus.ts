// The entries of the menus of task rows, kanban cards, the project tree's
// task rows and project rows. Each entry carries an id the view acts on.
import type { Project, Task } from '../../workspace/records';
import { BOARD_STAGES, STAGE_DONE, TASK_STAGES, taskStage } from '../stages';
import type { Locale } from '../../shell/i18n';
import { stageName, tasksText, type TasksTextKey } from '../texts';

export type MenuAction =
  | 'edit'
  | 'add_child'
  | 'outdent'
  | 'toggle_done'
  | 'to_todo'
  | 'add_to_chat'
  | 'delete'
  | 'associate'
  | 'calendar'
  | 'stage'
  | 'new_project'
  | 'copy';

export interface MenuEntry {
  action: MenuAction;
  label: string;
  /** Keys shown beside the label, as on a Mac keyboard; the view writes them for the platform. */
  keys?: string;
  checked?: boolean;
  danger?: boolean;
  /** A project id for "associate", a stage for "stage". */
  value?: string;
  submenu?: MenuEntry[];
  /** The entry opens a panel instead of a list ("calendar"). */
  panel?: boolean;
}

export interface RowMenuContext {
  locale?: Locale;
  collection: 'inbox' | 'tasks';
  task: Task;
  /** The add-to-chat entry shows only when the AI chat is there to take the task. */
  chatPresent: boolean;
  projects: readonly Project[];
}

/** Menu of a row of the inbox or the task list, or of a kanban card. */
export function collectionRowMenu({ collection, task, chatPresent, projects, locale }: RowMenuContext): MenuEntry[] {
  const t = (key: TasksTextKey) => tasksText(key, {}, locale);
  const inbox = collection === 'inbox';
  const entries: MenuEntry[] = [
    { action: 'edit', label: t('edit_item'), keys: '⌘E' },
    { action: 'add_child', label: inbox ? t('menu_add_idea_child') : t('new_subtask') },
  ];
  if (task.parentId !== undefined) entries.push({ action: 'outdent', label: t('menu_outdent') });
  if (inbox) entries.push({ action: 'to_todo', label: t('to_todo'), keys: '⌘↵' });
  else
    entries.push({
      action: 'toggle_done',
      label: task.status === 'done' ? t('mark_open') : t('mark_done'),
      keys: '⌘↵',
    });
  if (chatPresent) entries.push({ action: 'add_to_chat', label: t('menu_add_to_chat'), keys: '⌘L' });
  if (inbox) {
    entries.push({
      action: 'associate',
      label: t('menu_associate_project'),
      submenu: [
        { action: 'associate', label: t('inbox_project'), value: '', checked: task.projectId === '' },
        ...projects
          .filter((p) => !p.archived)
          .map((p) => ({ action: 'associate' as const, label: p.name, value: p.id, checked: task.projectId === p.id })),
      ],
    });
  }
  entries.push({ action: 'calendar', label: t('menu_calendar'), panel: true });
  entries.push({ action: 'delete', label: t('delete'), keys: '⌘⌫', danger: true });
  return entries;
}

/** Menu "分类" of the stage mark: the board stages for an idea, the task stages otherwise. */
export function stageMenu(task: Task, isIdea: boolean, locale?: Locale): MenuEntry[] {
  const current = taskStage(task);
  return (isIdea ? BOARD_STAGES : TASK_STAGES).map((stage) => ({
    action: 'stage' as const,
    label: stageName(stage, locale),
    value: stage,
    checked: stage === current,
  }));
}

/** Menu of a row of a project's task tree: a folder (a task with children) or a plain task. */
export function projectTaskMenu(task: Task, isFolder: boolean, chatPresent: boolean, locale?: Locale): MenuEntry[] {
  const t = (key: TasksTextKey) => tasksText(key, {}, locale);
  const chat: MenuEntry[] = chatPresent ? [{ action: 'add_to_chat', label: t('menu_add_to_chat') }] : [];
  if (isFolder) {
    return [
      { action: 'edit', label: t('menu_edit_folder') },
      { action: 'add_child', label: t('new_subtask') },
      ...chat,
      { action: 'delete', label: t('menu_delete_folder'), danger: true },
    ];
  }
  return [
    { action: 'edit', label: t('menu_edit_task') },
    {
      action: 'toggle_done',
      label: taskStage(task) === STAGE_DONE ? t('mark_open') : t('mark_done'),
    },
    { action: 'add_child', label: t('new_subtask') },
    ...chat,
    { action: 'delete', label: t('menu_delete_task'), danger: true },
  ];
}

/** Menu of a row of the project column; the inbox row offers only a new (top-level) project. */
export function projectRowMenu(isInbox: boolean, locale?: Locale): MenuEntry[] {
  const t = (key: TasksTextKey) => tasksText(key, {}, locale);
  const entries: MenuEntry[] = [{ action: 'new_project', label: t('new_project') }];
  if (!isInbox) {
    entries.push({ action: 'copy', label: t('menu_copy') });
    entries.push({ action: 'delete', label: t('delete'), danger: true });
  }
  return entries;
}
