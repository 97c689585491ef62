// Turning a loaded document into store state: values of the wrong kind keep
// what the store has, work that a previous run left half-done is marked
// interrupted, and a few settings are held to their allowed forms.
import { restorePlugins } from '../plugins/restore';
import { DOCUMENT_KEYS, type AgentApprovalMode, type TrayTitleStyle } from './document';
import { isPlainObject } from './records';
import { DEFAULT_DISPLAY_NAME, defaultExternalAgent, defaultWorkspaceState, type WorkspaceState } from './state';

export const AI_LOG_SUMMARY_PROMPT_LIMIT = 12_000;

export const INTERRUPTED_OPERATION_MESSAGE = '上次退出时此操作尚未完成，请检查日历后重试。';
export const INTERRUPTED_PROPOSAL_MESSAGE = '上次退出时此建议尚未应用完成，请检查日历后重试。';

const APPROVAL_MODES: readonly AgentApprovalMode[] = ['request', 'auto', 'full'];
const TRAY_TITLE_STYLES: readonly TrayTitleStyle[] = ['time', 'short', 'full'];
const FLAG_KEYS = ['sidebarGlass', 'blockHandles', 'referenceBrackets', 'reduceMotion'] as const;
/** Keys with a rule of their own below; every other document key is taken as loaded. */
// prettier-ignore
const RULED_KEYS = new Set<string>([
  'notes', 'dailyNotes', 'agentApprovalMode', 'aiLogSummaryPrompt', ...FLAG_KEYS, 'popoverGlass', 'trayVisible',
  'trayShowRemaining', 'trayTitleStyle', 'externalAgent', 'threads', 'activeByScope', 'history',
  'aiActivities', 'aiOperations', 'proposals', 'remindersSync', 'taskSync', 'codexModelId',
  'cursorModelId', 'displayName', 'chatMode', 'plugins',
]);

/** The store members that a loaded document sets; `store` supplies what it keeps. */
export function normalizeLoadedDocument(
  loaded: Record<string, unknown>,
  store: WorkspaceState,
): Partial<WorkspaceState> {
  const defaults = defaultWorkspaceState();
  const next: Record<string, unknown> = {};
  for (const key of DOCUMENT_KEYS) {
    if (!RULED_KEYS.has(key) && fitsDefault(loaded[key], defaults[key])) next[key] = loaded[key];
  }

  next.notes = Array.isArray(loaded.notes) ? loaded.notes : store.notes;
  next.dailyNotes = isPlainObject(loaded.dailyNotes) ? loaded.dailyNotes : store.dailyNotes;
  next.agentApprovalMode = APPROVAL_MODES.includes(loaded.agentApprovalMode as AgentApprovalMode)
    ? loaded.agentApprovalMode
    : store.agentApprovalMode;
  next.aiLogSummaryPrompt =
    typeof loaded.aiLogSummaryPrompt === 'string'
      ? cutToCharacters(loaded.aiLogSummaryPrompt, AI_LOG_SUMMARY_PROMPT_LIMIT)
      : '';
  for (const key of FLAG_KEYS) next[key] = typeof loaded[key] === 'boolean' ? loaded[key] : store[key];
  next.popoverGlass = loaded.popoverGlass === true;
  next.trayVisible = loaded.trayVisible !== false;
  next.trayShowRemaining = loaded.trayShowRemaining !== false;
  next.trayTitleStyle = TRAY_TITLE_STYLES.includes(loaded.trayTitleStyle as TrayTitleStyle)
    ? loaded.trayTitleStyle
    : store.trayTitleStyle;
  next.externalAgent = isPlainObject(loaded.externalAgent) ? loaded.externalAgent : defaultExternalAgent();
  next.threads = isPlainObject(loaded.threads) ? loaded.threads : {};
  next.activeByScope = isPlainObject(loaded.activeByScope) ? loaded.activeByScope : {};
  next.history = Array.isArray(loaded.history) ? loaded.history : [];
  next.aiActivities = mapList(loaded.aiActivities, store.aiActivities, (activity) =>
    activity.status === 'running' ? { ...activity, status: 'interrupted' } : activity,
  );
  next.aiOperations = mapList(loaded.aiOperations, store.aiOperations, (operation) =>
    operation.status === 'applying' || operation.status === 'undoing'
      ? { ...operation, status: 'interrupted', error: INTERRUPTED_OPERATION_MESSAGE }
      : operation,
  );
  next.proposals = isPlainObject(loaded.proposals)
    ? mapValues(loaded.proposals, (proposal) =>
        proposal.status === 'applying'
          ? { ...proposal, status: 'interrupted', error: INTERRUPTED_PROPOSAL_MESSAGE }
          : proposal,
      )
    : store.proposals;
  next.remindersSync = {
    ...defaults.remindersSync,
    ...(isPlainObject(loaded.remindersSync) ? loaded.remindersSync : {}),
  };
  next.taskSync = { ...defaults.taskSync, ...(isPlainObject(loaded.taskSync) ? loaded.taskSync : {}) };
  next.codexModelId = codexModel(loaded) ?? store.codexModelId;
  next.cursorModelId = typeof loaded.cursorModelId === 'string' ? loaded.cursorModelId : store.cursorModelId;
  next.displayName = normalizeDisplayName(loaded.displayName);
  next.chatMode = 'agent';
  next.plugins = restorePlugins(loaded.plugins);
  return next;
}

export function normalizeDisplayName(value: unknown): string {
  const trimmed = typeof value === 'string' ? value.trim() : '';
  return trimmed === '' ? DEFAULT_DISPLAY_NAME : trimmed;
}

/** Lists and objects must stay lists and objects; other values are taken when present. */
function fitsDefault(value: unknown, fallback: unknown): boolean {
  if (value === undefined) return false;
  if (Array.isArray(fallback)) return Array.isArray(value);
  if (isPlainObject(fallback)) return isPlainObject(value);
  return true;
}

/** Cuts by characters (code points), never inside a surrogate pair. */
function cutToCharacters(text: string, limit: number): string {
  if (text.length <= limit) return text;
  return Array.from(text).slice(0, limit).join('');
}

function codexModel(loaded: Record<string, unknown>): string | undefined {
  if (typeof loaded.codexModelId === 'string') return loaded.codexModelId;
  const options = loaded.agentModelOptions;
  const codex = isPlainObject(options) ? options.codex : undefined;
  const model = isPlainObject(codex) ? codex.model : undefined;
  return typeof model === 'string' && model !== '' ? model : undefined;
}

type Entry = Record<string, unknown> & { status?: unknown };

function mapList<T>(value: unknown, fallback: T[], fn: (entry: Entry) => Entry): T[] {
  if (!Array.isArray(value)) return fallback;
  const entries: unknown[] = value;
  return entries.map((entry) => (isPlainObject(entry) ? fn(entry) : entry)) as T[];
}

function mapValues(map: Record<string, unknown>, fn: (entry: Entry) => Entry): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, entry] of Object.entries(map)) out[key] = isPlainObject(entry) ? fn(entry) : entry;
  return out;
}
