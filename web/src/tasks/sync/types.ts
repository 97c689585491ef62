// The records of two-way task sync, as the workspace document keeps them.

export type TaskProvider = 'microsoft-todo' | 'google-tasks' | 'todoist' | 'dida';
export const TASK_PROVIDERS: readonly TaskProvider[] = ['microsoft-todo', 'google-tasks', 'todoist', 'dida'];

/** One task as a task service holds it (the core's normalised item). */
export interface RemoteItem {
  id: string;
  parentId?: string | null;
  sectionId?: string | null;
  listId: string;
  title: string;
  notes: string;
  due?: string | null;
  priority: number;
  completed: boolean;
  remindAt?: string | null;
  clientId?: string | null;
  version: string;
  deleted?: boolean;
  recurring?: boolean;
  nativeDue?: unknown;
  nativeRecurrence?: unknown;
  nativeData?: unknown;
  /** Apple Reminders: the reminder's repeat rules and its identifier across devices. */
  recurrenceRules?: unknown[];
  externalId?: string | null;
}

export interface RemoteList {
  id: string;
  title: string;
  writable: boolean;
  isInbox?: boolean;
}

export interface RemoteSection {
  id: string;
  listId: string;
  title: string;
  deleted?: boolean;
}

/** What both sides agree a task is: the fields that travel. Key order is fixed (values compare as JSON). */
export interface SyncValue {
  recurrenceRules?: unknown;
  title: string;
  notes: string;
  due: string | null;
  priority: number;
  completed: boolean;
  remindAt: string | null;
}

export interface LinkRecord {
  taskId: string;
  /** The remote item's id; "" while its create is pending. */
  reminderId: string;
  externalId?: string;
  listId: string;
  baseline: SyncValue;
  localCheckpoint: string;
  pendingCreate?: boolean;
  /** The open stage to restore when the remote side reopens a completed task. */
  openStage?: string;
  sectionProjectId?: string;
  parentTaskId?: string;
}

export interface SyncOperation {
  id: string;
  signature: string;
}

export interface ImportRecord {
  reminderId: string;
  listId: string;
  baseline: SyncValue;
}

export interface TaskSyncSettings {
  enabled: boolean;
  account?: string;
  label?: string;
  connected?: boolean;
  lists: RemoteList[];
  selectedIds: string[];
  defaultListId: string;
  projectByList: Record<string, string>;
  links: Record<string, LinkRecord>;
  cache: Record<string, RemoteItem>;
  operations: Record<string, SyncOperation>;
  retiredLinks: Record<string, LinkRecord>;
  retiredItems: Record<string, RemoteItem>;
  exportDestinations: Record<string, { account: string; listId: string }>;
  exportExcludedIds: string[];
  imported: Record<string, ImportRecord>;
  cursor?: string | null;
  unknownIds: string[];
  sections?: RemoteSection[];
  selectedSectionIds: string[];
  syncInboxUnsectioned?: boolean;
  exportProjects?: boolean;
  exportProjectIds: Record<string, string>;
  error?: string;
  conflicts: number;
  lastSyncedAt?: string;
}

/** The answer of a "read". */
export interface TaskSnapshot {
  full: boolean;
  items: RemoteItem[];
  lists: RemoteList[];
  cursor?: string | null;
  sections?: RemoteSection[];
  removedListIds?: string[];
}

/** The tag a linked task carries for its service. */
export const SERVICE_TAGS: Record<TaskProvider | 'apple-reminders', string> = {
  'apple-reminders': 'AppleReminders',
  'microsoft-todo': 'MicrosoftToDo',
  'google-tasks': 'GoogleTasks',
  todoist: 'Todoist',
  dida: 'Dida365',
};

/** Apple Reminders' sync settings: the task services' record without account, cache and operations. */
export type RemindersSyncSettings = Pick<
  TaskSyncSettings,
  | 'enabled'
  | 'lists'
  | 'selectedIds'
  | 'defaultListId'
  | 'projectByList'
  | 'links'
  | 'imported'
  | 'exportDestinations'
  | 'exportExcludedIds'
  | 'error'
  | 'conflicts'
  | 'lastSyncedAt'
>;

/** One reminder as the core's `reminders_request` gives it. */
export interface ReminderRecord {
  id: string;
  externalId?: string | null;
  listId: string | null;
  title: string;
  notes: string;
  due: string | null;
  priority: number;
  completed: boolean;
  remindAt: string | null;
  clientId: string | null;
  recurrenceRules?: unknown[];
}

/** Where a one-time import or a tag comes from: a task service or Apple Reminders. */
export type TaskSource = TaskProvider | 'apple-reminders';
