// The workspace store's state: the saved document plus what only this window
// keeps (readiness, the active owner, work in flight).
import type { NoteLinkIndex } from '../notes/links';
import { defaultPluginState } from '../plugins/host';
import type { WorkspaceDocument } from './document';

export interface WorkspaceState extends WorkspaceDocument {
  /** The stored document has been loaded (or found absent) and applied. */
  ready: boolean;
  /** Whose workspace the core holds, as the last load said; null before the load. */
  owner: string | null;
  /** The change queue's block format; null when it has none. */
  blockFormat: unknown;
  /** Agent messages whose replies are still streaming. */
  runningAgentMessageIds: string[];
  /** Calendar changes being written to a provider. */
  calendarWrites: number;
  /** The task open in an inline editor, "" for none. */
  inlineTaskId: string;
  /** Who links to whom among notes and daily lines; rebuilt from the document, never saved. */
  noteLinkIndex: NoteLinkIndex;
}

export const DEFAULT_DISPLAY_NAME = '本地';

export function defaultExternalAgent(): WorkspaceDocument['externalAgent'] {
  return { grants: [], ledger: { handles: [], changeSets: [], operations: [], idempotency: [] } };
}

export function defaultWorkspaceState(): WorkspaceState {
  return {
    externalAgent: defaultExternalAgent(),
    plugins: defaultPluginState(),
    view: 'week',
    aiOpen: false,
    board: 'project',
    selectedProjectId: '',
    blocks: [],
    projects: [],
    tasks: [],
    remindersSync: {},
    taskSync: {},
    notes: [],
    noteWorkspaces: [],
    dailyDocuments: {},
    dailyNodes: {},
    dailyNotes: {},
    threads: {},
    activeByScope: {},
    proposals: {},
    aiOperations: [],
    aiActivities: [],
    history: [],
    connections: {},
    agent: { kind: 'local' },
    cursorModelId: 'grok-4.7-high-fast',
    codexModelId: '',
    agentModelOptions: {},
    agentSessions: {},
    chatMode: 'agent',
    agentApprovalMode: 'request',
    schedulingStyle: { preset: 'off', custom: '' },
    aiLogSummaryPrompt: '',
    sidebarGlass: false,
    defaultDurationMin: 15,
    calendarDensity: 'comfortable',
    appTheme: 'default',
    popoverGlass: false,
    blockHandles: false,
    referenceBrackets: false,
    reduceMotion: false,
    trayVisible: true,
    trayShowRemaining: true,
    trayTitleStyle: 'time',
    trayRangeHours: 24,
    displayName: DEFAULT_DISPLAY_NAME,
    avatarUrl: null,
    calendarTimeZones: [],
    pageMeta: {},
    ready: false,
    owner: null,
    blockFormat: null,
    runningAgentMessageIds: [],
    calendarWrites: 0,
    inlineTaskId: '',
    noteLinkIndex: { sources: {}, incoming: {} },
  };
}
