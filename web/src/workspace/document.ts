// The saved workspace document: exactly these keys of the store, in four
// classes that decide how a change travels in a patch.
import { pluginsForSave } from '../plugins/restore';
import type { PluginState } from '../plugins/types';
import type {
  AiActivity,
  AiOperation,
  Block,
  ExternalAgentWorkspace,
  Project,
  Proposal,
  Task,
  Thread,
} from './records';

export type TrayTitleStyle = 'time' | 'short' | 'full';
export type AgentApprovalMode = 'request' | 'auto' | 'full';

export interface WorkspaceDocument {
  externalAgent: ExternalAgentWorkspace;
  plugins: PluginState;
  view: string;
  aiOpen: boolean;
  board: string;
  selectedProjectId: string;
  blocks: Block[];
  projects: Project[];
  tasks: Task[];
  remindersSync: Record<string, unknown>;
  taskSync: Record<string, unknown>;
  notes: unknown[];
  noteWorkspaces: unknown[];
  dailyDocuments: Record<string, unknown>;
  dailyNodes: Record<string, unknown>;
  /** Daily notes by day ("YYYY-MM-DD"): lists of lines. */
  dailyNotes: Record<string, unknown>;
  threads: Record<string, Thread>;
  activeByScope: Record<string, unknown>;
  proposals: Record<string, Proposal>;
  aiOperations: AiOperation[];
  aiActivities: AiActivity[];
  history: unknown[];
  connections: Record<string, unknown>;
  agent: Record<string, unknown>;
  cursorModelId: string;
  codexModelId: string;
  agentModelOptions: Record<string, unknown>;
  agentSessions: Record<string, unknown>;
  chatMode: string;
  agentApprovalMode: AgentApprovalMode;
  schedulingStyle: Record<string, unknown>;
  aiLogSummaryPrompt: string;
  sidebarGlass: boolean;
  defaultDurationMin: number;
  calendarDensity: string;
  appTheme: string;
  popoverGlass: boolean;
  blockHandles: boolean;
  referenceBrackets: boolean;
  reduceMotion: boolean;
  trayVisible: boolean;
  trayShowRemaining: boolean;
  trayTitleStyle: TrayTitleStyle;
  trayRangeHours: number;
  displayName: string;
  avatarUrl: string | null;
  calendarTimeZones: unknown[];
  pageMeta: Record<string, unknown>;
}

export type DocumentKey = keyof WorkspaceDocument;

// prettier-ignore
export const DOCUMENT_KEYS = [
  'externalAgent', 'plugins', 'view', 'aiOpen', 'board', 'selectedProjectId', 'blocks', 'projects',
  'tasks', 'remindersSync', 'taskSync', 'notes', 'noteWorkspaces', 'dailyDocuments', 'dailyNodes', 'dailyNotes',
  'threads', 'activeByScope', 'proposals', 'aiOperations', 'aiActivities', 'history', 'connections',
  'agent', 'cursorModelId', 'codexModelId', 'agentModelOptions', 'agentSessions', 'chatMode',
  'agentApprovalMode', 'schedulingStyle', 'aiLogSummaryPrompt', 'sidebarGlass', 'defaultDurationMin',
  'calendarDensity', 'appTheme', 'popoverGlass', 'blockHandles', 'referenceBrackets', 'reduceMotion',
  'trayVisible', 'trayShowRemaining', 'trayTitleStyle', 'trayRangeHours', 'displayName', 'avatarUrl',
  'calendarTimeZones', 'pageMeta',
] as const satisfies readonly DocumentKey[];

/** Lists of records with an `id`: a patch carries `upsert` (records) and `delete` (ids). */
export const RECORD_LIST_KEYS = ['blocks', 'projects', 'tasks'] as const;
/** Objects of records by id: a patch carries `upsert` (records by key) and `delete` (ids). */
export const RECORD_MAP_KEYS = ['threads', 'proposals'] as const;
/** Payloads a patch carries whole. */
export const WHOLE_VALUE_KEYS = ['aiOperations', 'aiActivities', 'plugins', 'externalAgent', 'noteWorkspaces'] as const;

const collectionKeys = new Set<string>([...RECORD_LIST_KEYS, ...RECORD_MAP_KEYS, ...WHOLE_VALUE_KEYS]);
/** Every other key: a patch gathers all of them under `state` when one changed. */
export const STATE_KEYS = DOCUMENT_KEYS.filter((key) => !collectionKeys.has(key));

/**
 * The document part of a store state; the values keep their identity. The
 * plugin state goes in its stored form, which is the state itself unless it
 * holds what this front end could not read (then one object per state).
 */
export function documentOf(state: WorkspaceDocument): WorkspaceDocument {
  const document = {} as Record<DocumentKey, unknown>;
  for (const key of DOCUMENT_KEYS) document[key] = state[key];
  document.plugins = pluginsForSave(state.plugins);
  return document as unknown as WorkspaceDocument;
}

/** Shallow: the same top-level values, by identity. */
export function sameDocument(a: WorkspaceDocument, b: WorkspaceDocument): boolean {
  return DOCUMENT_KEYS.every((key) => Object.is(a[key], b[key]));
}
