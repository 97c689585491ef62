// The domain records of the workspace document. Each record keeps the keys the
// core stores in columns of their own; any other key travels with the record
// and comes back unchanged (the core keeps it in the row's extras).

type Extra = { [key: string]: unknown };

/** A time block of the day plan. Minutes count from midnight of `date` (YYYY-MM-DD). */
export interface Block extends Extra {
  id: string;
  title: string;
  date: string;
  startMin: number;
  endMin: number;
  allDay?: boolean;
  category: string;
  projectId?: string;
  taskId?: string;
  status: string;
  calendarProvider?: string;
  calendarId?: string;
  remoteAccount?: unknown;
  remoteEventId?: string;
  remoteCreateId?: string;
}

export interface Project extends Extra {
  id: string;
  name: string;
  color: string;
  due?: string;
  weeklyGoalHours: number;
  archived?: boolean;
  group?: string;
  folder?: string;
  parentId?: string;
  cloudPosition?: number | string;
}

export interface Task extends Extra {
  id: string;
  projectId: string;
  parentId?: string;
  title: string;
  hours: number;
  status: string;
  doneOn?: string;
  blockId?: string;
  blockIds?: string[];
  /** Where the task was made: "idea", "project", "task" or "note". */
  origin?: string;
  /** "想法", "待办", "进行中" or "已完成". */
  inboxStage?: string;
  createdAt?: string;
  /** Manual position in its collection; absent until placed by hand. */
  collectionOrder?: number;
  noteSource?: { date: string; lineId: string };
  /** Tags an outside task service gave the task. */
  sourceTags?: string[];
  notes?: string;
  due?: string;
  priority?: number;
  remindAt?: string;
  /** The recorder toolbar shows on the task. */
  recordingEnabled?: boolean;
}

/** An assistant chat thread; `threads` holds them by id. */
export interface Thread extends Extra {
  id: string;
  title: string;
  scope: string;
  scopeKey: string;
  updatedAt: number;
  messages: unknown;
  memory?: unknown;
  tabOpen: boolean;
  draft?: unknown;
}

/** A change an agent or the assistant proposed; `proposals` holds them by id. */
export interface Proposal extends Extra {
  id: string;
  blockIds: unknown;
  included: unknown;
  status: string;
  summary: string;
  updates: unknown;
  deletes: unknown;
  error?: string;
  workspace: unknown;
  calendarAccounts?: unknown;
  deleteBaselines?: unknown;
  remoteVersions?: unknown;
  timeZone?: string;
  /** Content of the blocks the proposal edits or deletes, as it was when the proposal was made. */
  baselines?: unknown;
  /** Content of the tasks the proposal touches, as it was when the proposal was made. */
  taskBaselines?: unknown;
  /** The workspace the proposal was made in. */
  workspaceOwner?: string | null;
}

/** One entry of the AI operation history (a change applied, or being undone). */
export interface AiOperation extends Extra {
  id: string;
  status: string;
  error?: string;
}

/** One entry of the AI activity log. */
export interface AiActivity extends Extra {
  id: string;
  status: string;
}

export interface ExternalAgentLedger extends Extra {
  handles: unknown[];
  changeSets: unknown[];
  operations: unknown[];
  idempotency: unknown[];
}

/** What outside agents were granted and did, per workspace. */
export interface ExternalAgentWorkspace extends Extra {
  grants: unknown[];
  ledger: ExternalAgentLedger;
}

/** A record's identity: its `id` when that is a non-empty text. */
export function recordId(record: unknown): string | undefined {
  if (typeof record !== 'object' || record === null) return undefined;
  const id = (record as { id?: unknown }).id;
  return typeof id === 'string' && id !== '' ? id : undefined;
}

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}
