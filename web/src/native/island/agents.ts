// The island's coding-agent sessions in the main window: kept for the agent
// views and turned into tasks on the board, per device; and the client of the
// island's preferences with the morning brief that follows them.
import type { Project, Task } from '../../workspace/records';
import type { WorkspaceStore } from '../../workspace/store';
import { patchWithoutHeldFields } from '../../workspace/editRegistry';
import { addTask, setInboxStage, STAGE_DOING, STAGE_DONE, updateTask } from '../../workspace/tasks';

export const AGENT_STATUSES = [
  'ready',
  'working',
  'runningTool',
  'waiting',
  'question',
  'compacting',
  'failed',
  'idle',
  'ended',
];
const ACTIVE = ['working', 'runningTool', 'compacting', 'waiting', 'question'];
const SOURCE_LABELS: Record<string, string> = {
  claude: 'Claude Code',
  codex: 'Codex',
  gemini: 'Gemini CLI',
  cursor: 'Cursor',
  opencode: 'OpenCode',
};
export const DEVICE_KEY = 'zarp:agent-device';
export const SESSION_TASKS_KEY = 'zarp:agent-session-tasks:';
const MAX_SESSIONS = 200;
const MAX_REMEMBERED = 500;

export interface AgentSession {
  id: string;
  status: string;
  updatedAt: number;
  startedAt: number;
  source: string;
  project: string;
  title?: string;
  firstPrompt?: string;
  model?: string;
  host?: string;
  taskId?: string;
  tool?: string;
  needsYou: boolean;
  turnStartedAt?: number;
}

export interface AgentSnapshot {
  version: 1;
  at: number;
  sessions: AgentSession[];
}

export interface AgentLink {
  id: string;
  source: string;
  model?: string;
  device: string;
  state: 'active' | 'ended';
  title: string;
}

const cut = (v: unknown, n: number) => (typeof v === 'string' && v !== '' ? v.slice(0, n) : undefined);
const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/** Reads the island's "agent-state" message; elements that break a rule are skipped. */
export function readAgentSnapshot(payload: unknown, now: number): AgentSnapshot {
  const raw = (payload as { sessions?: unknown } | null)?.sessions;
  const sessions: AgentSession[] = [];
  for (const value of Array.isArray(raw) ? raw.slice(0, MAX_SESSIONS) : []) {
    if (typeof value !== 'object' || value === null) continue;
    const s = value as Record<string, unknown>;
    const id = cut(s.id, 200);
    if (!id || typeof s.status !== 'string' || !AGENT_STATUSES.includes(s.status)) continue;
    if (!finite(s.updatedAt) || !finite(s.startedAt)) continue;
    const session: AgentSession = {
      id,
      status: s.status,
      updatedAt: s.updatedAt,
      startedAt: s.startedAt,
      source: typeof s.source === 'string' ? s.source.slice(0, 40) : 'claude',
      project: typeof s.project === 'string' ? s.project.slice(0, 200) : '',
      needsYou: s.status === 'waiting' || s.status === 'question',
    };
    const optional: [keyof AgentSession, number][] = [
      ['title', 300],
      ['firstPrompt', 120],
      ['model', 80],
      ['host', 100],
      ['taskId', 200],
      ['tool', 60],
    ];
    for (const [key, limit] of optional) {
      const text = cut(s[key], limit);
      if (text !== undefined) (session as unknown as Record<string, unknown>)[key] = text;
    }
    if (finite(s.turnStartedAt)) session.turnStartedAt = s.turnStartedAt;
    sessions.push(session);
  }
  return { version: 1, at: now, sessions };
}

export type SessionChange =
  | { kind: 'create'; sessionId: string; task: Parameters<typeof addTask>[1] }
  | { kind: 'update'; taskId: string; patch: Partial<Task>; stage?: string };

function projectIdOf(project: string, projects: Project[]): string {
  const wanted = project.trim().toLowerCase();
  if (wanted === '') return '';
  const open = projects.filter((p) => !p.archived);
  const byFolder = open.find(
    (p) =>
      typeof p.folder === 'string' && (p.folder.replace(/\/+$/, '').split('/').pop() ?? '').toLowerCase() === wanted,
  );
  return (byFolder ?? open.find((p) => p.name.trim().toLowerCase() === wanted))?.id ?? '';
}

export function syncAgentSessionTasks(
  snapshot: AgentSnapshot,
  tasks: Task[],
  projects: Project[],
  device: string,
  known: ReadonlySet<string>,
): SessionChange[] {
  const linked = new Map<string, Task>();
  for (const t of tasks) {
    const id = (t.agentSession as AgentLink | undefined)?.id;
    if (typeof id === 'string' && !linked.has(id)) linked.set(id, t);
  }
  const changes: SessionChange[] = [];
  const seen = new Set<string>();
  for (const s of snapshot.sessions) {
    seen.add(s.id);
    const task = linked.get(s.id);
    const link = task?.agentSession as AgentLink | undefined;
    const projectId = task?.projectId ?? projectIdOf(s.project, projects);
    let title = s.title ?? s.firstPrompt ?? SOURCE_LABELS[s.source] ?? s.source;
    if (projectId === '' && s.project) title = `${s.project} · ${title}`;
    const active = ACTIVE.includes(s.status);
    if (!task || !link) {
      if (!active || known.has(s.id) || (s.taskId && tasks.some((t) => t.id === s.taskId))) continue;
      const agentSession: AgentLink = { id: s.id, source: s.source, device, state: 'active', title };
      if (s.model) agentSession.model = s.model;
      changes.push({
        kind: 'create',
        sessionId: s.id,
        task: { title, hours: 1, projectId, origin: 'task', inboxStage: STAGE_DOING, agentSession },
      });
      continue;
    }
    if (link.device !== device) continue;
    const next: AgentLink = { ...link };
    const patch: Partial<Task> = {};
    let stage: string | undefined;
    if (s.model && s.model !== link.model) next.model = s.model;
    if ((s.title || s.firstPrompt) && title !== link.title) {
      if (task.title === link.title) patch.title = title;
      next.title = title;
    }
    if (s.status === 'ended' && link.state === 'active') {
      next.state = 'ended';
      if (task.status !== 'done') stage = STAGE_DONE;
    } else if (active && link.state === 'ended') {
      next.state = 'active';
      if (task.status === 'done') stage = STAGE_DOING;
    }
    if (next.model !== link.model || next.title !== link.title || next.state !== link.state) patch.agentSession = next;
    if (Object.keys(patch).length > 0 || stage) changes.push({ kind: 'update', taskId: task.id, patch, stage });
  }
  for (const [id, task] of linked) {
    const link = task.agentSession as AgentLink;
    if (seen.has(id) || link.device !== device || link.state !== 'active') continue;
    changes.push({
      kind: 'update',
      taskId: task.id,
      patch: { agentSession: { ...link, state: 'ended' } },
      stage: task.status === 'done' ? undefined : STAGE_DONE,
    });
  }
  return changes;
}

/** This device's id: made once and kept; "local" when the storage cannot be used. */
export function agentDevice(storage: () => Storage = () => localStorage): string {
  try {
    const stored = storage().getItem(DEVICE_KEY);
    if (stored) return stored;
    const id = crypto.randomUUID();
    storage().setItem(DEVICE_KEY, id);
    return id;
  } catch {
    return 'local';
  }
}

function rememberedSessions(storage: Storage, workspaceId: string): string[] {
  try {
    const value: unknown = JSON.parse(storage.getItem(SESSION_TASKS_KEY + workspaceId) ?? '[]');
    return Array.isArray(value) ? value.filter((x): x is string => typeof x === 'string') : [];
  } catch {
    return [];
  }
}

/** The agent sessions the agent views read. */
export const agentSessions = (() => {
  let current: AgentSnapshot = { version: 1, at: 0, sessions: [] };
  const listeners = new Set<() => void>();
  return {
    get: () => current,
    set: (next: AgentSnapshot) => {
      current = next;
      for (const l of listeners) l();
    },
    subscribe: (l: () => void) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
  };
})();

/** "island-agents": keep the sessions, then give this device's new active sessions a task each. */
export function onIslandAgents(
  payload: unknown,
  deps: {
    store: WorkspaceStore;
    workspaceId: () => string;
    bound: () => boolean;
    storage?: () => Storage;
    now?: () => number;
  },
): void {
  const snapshot = readAgentSnapshot(payload, (deps.now ?? Date.now)());
  agentSessions.set(snapshot);
  if (!deps.bound()) return;
  const storage = deps.storage ?? (() => localStorage);
  const device = agentDevice(storage);
  let remembered: string[] = [];
  try {
    remembered = rememberedSessions(storage(), deps.workspaceId());
  } catch {
    remembered = [];
  }
  const { tasks, projects } = deps.store.getState();
  const changes = syncAgentSessionTasks(snapshot, tasks, projects, device, new Set(remembered));
  if (changes.length === 0) return;
  for (const change of changes) {
    if (change.kind === 'update') {
      // Fields open in a task editor stay the editor's.
      const patch = patchWithoutHeldFields(deps.store, change.taskId, change.patch);
      if (Object.keys(patch).length > 0) updateTask(deps.store, change.taskId, patch);
      if (change.stage) setInboxStage(deps.store, change.taskId, change.stage);
    } else {
      addTask(deps.store, change.task);
      remembered.push(change.sessionId);
    }
  }
  try {
    storage().setItem(SESSION_TASKS_KEY + deps.workspaceId(), JSON.stringify(remembered.slice(-MAX_REMEMBERED)));
  } catch {
    // the memory is a convenience: without it a deleted task may come back
  }
}
