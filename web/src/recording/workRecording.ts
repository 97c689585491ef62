// The main window's one recording flow over the workspace: the owner, the
// task list, the task's notes and the permission guide. The notes page of a
// task is its notes text, one block a line; the transcript's lines go after
// its last non-empty line.
import { permissionClient, requestWithGuide } from '../permissions/permissionClient';
import { currentLocale } from '../shell/i18n';
import { currentWorkspaceOwner } from '../workspace/owner';
import { updateTask } from '../workspace/tasks';
import type { Workspace } from '../workspace/workspace';
import { createRecordingClient } from './recordingClient';
import { type Notice, type RecordingFlow, type TaskNotes, createRecordingFlow } from './recordingFlow';

type Listener = () => void;

let notices: Notice[] = [];
const noticeListeners = new Set<Listener>();

export const recordingNotices = {
  get: () => notices,
  subscribe: (listener: Listener): (() => void) => {
    noticeListeners.add(listener);
    return () => noticeListeners.delete(listener);
  },
  dismiss: (notice: Notice): void => {
    notices = notices.filter((n) => n !== notice);
    for (const listener of noticeListeners) listener();
  },
};

function addNotice(notice: Notice): void {
  notices = [...notices.slice(-2), notice];
  for (const listener of noticeListeners) listener();
}

let accountSettings: () => void = () => undefined;
/** The main window installs how the sign-in buttons open the account settings. */
export function setAccountSettingsOpener(open: () => void): void {
  accountSettings = open;
}
export function openAccountSettings(): void {
  accountSettings();
}

const TASK_KEY = 'task:';

function taskNotes(workspace: Workspace): TaskNotes {
  const taskOf = (key: string) =>
    key.startsWith(TASK_KEY)
      ? workspace.store.getState().tasks.find((t) => t.id === key.slice(TASK_KEY.length))
      : undefined;
  return {
    composing: () => false,
    flush: () => undefined,
    readBlocks: (key) => {
      const task = taskOf(key);
      return task ? (task.notes ?? '').split('\n') : undefined;
    },
    markdownBlocks: (markdown) => markdown.split('\n'),
    isEmptyParagraph: (block) => typeof block === 'string' && block.trim() === '',
    storeBlocks: (key, blocks) => {
      const task = taskOf(key);
      if (task) updateTask(workspace.store, task.id, { notes: blocks.join('\n') });
    },
    // Task notes have no undo history in this front end yet: nothing to record.
    recordUndo: () => undefined,
  };
}

let flow: { workspace: Workspace; flow: RecordingFlow } | null = null;

/** The flow of this window's workspace, made on first use. */
export function workRecording(workspace: Workspace): RecordingFlow {
  if (flow?.workspace === workspace) return flow.flow;
  const made = createRecordingFlow({
    client: createRecordingClient(),
    owner: () => currentWorkspaceOwner(workspace.store.getState()),
    taskExists: (id) => workspace.store.getState().tasks.some((t) => t.id === id),
    notify: addNotice,
    openGuide: (kind) => void requestWithGuide(kind, permissionClient()),
    notes: taskNotes(workspace),
    locale: currentLocale,
  });
  flow = { workspace, flow: made };
  return made;
}

/** Enables the flow while the window shows a loaded workspace; runs the deleted-task check on task changes. */
export function watchWorkRecording(workspace: Workspace): () => void {
  const recording = workRecording(workspace);
  void recording.setEnabled(true);
  let tasks = workspace.store.getState().tasks;
  const stop = workspace.store.subscribe(() => {
    const next = workspace.store.getState().tasks;
    if (next === tasks) return;
    tasks = next;
    if (recording.getState()) recording.tasksChanged();
  });
  return () => {
    stop();
    void recording.setEnabled(false);
  };
}
