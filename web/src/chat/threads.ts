// The chat's threads and messages in the workspace store: the actions a turn
// uses to grow its reply (text, thinking, tool steps), end it, and keep the
// thread's memory and the agents' sessions.
import { newRecordId } from '../workspace/ids';
import type { Thread } from '../workspace/records';
import type { WorkspaceStore } from '../workspace/store';
import type { ChatReference } from './references';

export interface ToolStep {
  id: string;
  name: string;
  label: string;
  detail?: string;
  done: boolean;
}

export interface ChatMessage {
  id: string;
  role: 'user' | 'assistant';
  /** What was sent; the history of later turns carries it too. */
  text: string;
  /** What the thread shows in its place (the morning brief's request without its session list). */
  displayText?: string;
  thinking?: string;
  createdAt: number;
  context?: 'fresh';
  pageContext?: unknown;
  trace?: ToolStep[];
  error?: string;
  stopped?: boolean;
  proposalId?: string;
  proposalIds?: string[];
  proposalCursor?: number;
  completedAt?: number;
  stoppedAt?: number;
  runModel?: string;
  steeringFor?: string;
  references?: ChatReference[];
  /** Previews of the images sent with the message (the images themselves go only to the run). */
  images?: { mimeType: string; preview: string }[];
}

export const GLOBAL_SCOPE = 'global';
export const DEFAULT_TITLE = { zh: '新建 AI 对话', en: 'New AI chat' } as const;
export const MORNING_BRIEF_TITLE = { zh: '晨报', en: 'Morning brief' } as const;

export const messagesOf = (thread: Thread | undefined): ChatMessage[] =>
  Array.isArray(thread?.messages) ? (thread.messages as ChatMessage[]) : [];

export function newThread(title: string, taskId?: string): Thread {
  return {
    id: newRecordId('thread'),
    title,
    scope: taskId ? 'task' : GLOBAL_SCOPE,
    scopeKey: GLOBAL_SCOPE,
    updatedAt: Date.now(),
    messages: [],
    tabOpen: !taskId,
    ...(taskId ? { taskId } : {}),
  };
}

export function addThread(store: WorkspaceStore, thread: Thread, active = true): Thread {
  store.setState((s) => ({
    threads: { ...s.threads, [thread.id]: thread },
    ...(active && !thread.taskId ? { activeByScope: { ...s.activeByScope, [GLOBAL_SCOPE]: thread.id } } : {}),
  }));
  return thread;
}

/** The thread the panel shows: the active one of the global scope, made when there is none. */
export function activeThread(store: WorkspaceStore, title: string): Thread {
  const state = store.getState();
  const id = state.activeByScope[GLOBAL_SCOPE];
  const thread = typeof id === 'string' ? state.threads[id] : undefined;
  return thread ?? addThread(store, newThread(title));
}

export function updateThread(store: WorkspaceStore, threadId: string, change: (thread: Thread) => Partial<Thread>) {
  store.setState((s) => {
    const thread = s.threads[threadId];
    if (!thread) return {};
    return { threads: { ...s.threads, [threadId]: { ...thread, ...change(thread), updatedAt: Date.now() } } };
  });
}

function updateMessage(
  store: WorkspaceStore,
  threadId: string,
  messageId: string,
  change: (message: ChatMessage) => Partial<ChatMessage>,
) {
  updateThread(store, threadId, (thread) => ({
    messages: messagesOf(thread).map((m) => (m.id === messageId ? { ...m, ...change(m) } : m)),
  }));
}

export function addUserMessage(
  store: WorkspaceStore,
  threadId: string,
  text: string,
  extra: Partial<ChatMessage> = {},
): ChatMessage {
  const message: ChatMessage = { id: newRecordId('msg'), role: 'user', text, createdAt: Date.now(), ...extra };
  updateThread(store, threadId, (thread) => ({ messages: [...messagesOf(thread), message] }));
  return message;
}

/** Adds the empty reply to a user message and marks it running. */
export function beginAgentTurn(store: WorkspaceStore, threadId: string, runModel?: string): ChatMessage {
  const message: ChatMessage = {
    id: newRecordId('msg'),
    role: 'assistant',
    text: '',
    createdAt: Date.now(),
    trace: [],
    ...(runModel ? { runModel } : {}),
  };
  updateThread(store, threadId, (thread) => ({ messages: [...messagesOf(thread), message] }));
  store.setState((s) => ({ runningAgentMessageIds: [...s.runningAgentMessageIds, message.id] }));
  return message;
}

export function setAgentRun(store: WorkspaceStore, threadId: string, run: { id: string; messageId: string } | null) {
  updateThread(store, threadId, () => ({ agentRun: run ?? undefined }));
}

/**
 * The most of one reply's text, and of its thinking, that a thread keeps (in
 * UTF-16 code units). A reply that runs on without end, up to the model
 * transport's 16 MiB, would otherwise stay in the thread and in every save
 * of the workspace; what passes the limit is left out, marked by "…". The
 * figure is the history's budget of one message: a kept reply never stops
 * the thread's later turns from being compacted.
 */
export const REPLY_TEXT_LIMIT = 24_000;
const CUT_MARK = '…';

/** `text`, cut to the limit (never inside a surrogate pair) with the mark after it. */
export function boundedReplyText(text: string): string {
  if (text.length <= REPLY_TEXT_LIMIT) return text;
  const end = /[\uD800-\uDBFF]/.test(text[REPLY_TEXT_LIMIT - 1]) ? REPLY_TEXT_LIMIT - 1 : REPLY_TEXT_LIMIT;
  return text.slice(0, end) + CUT_MARK;
}

/** Adds `piece` to a reply's field, unless the field already holds all it may. */
function appendBounded(
  store: WorkspaceStore,
  threadId: string,
  messageId: string,
  field: 'text' | 'thinking',
  piece: string,
) {
  const message = messagesOf(store.getState().threads[threadId]).find((m) => m.id === messageId);
  const current = message?.[field] ?? '';
  const full = current.length > REPLY_TEXT_LIMIT || (current.length === REPLY_TEXT_LIMIT && current.endsWith(CUT_MARK));
  if (!message || full) return;
  // Only what can still be kept is joined: a runaway piece is not copied whole.
  const kept = piece.slice(0, REPLY_TEXT_LIMIT + 1 - current.length);
  updateMessage(store, threadId, messageId, () => ({ [field]: boundedReplyText(current + kept) }));
}

export const appendAgentText = (store: WorkspaceStore, threadId: string, messageId: string, text: string) =>
  appendBounded(store, threadId, messageId, 'text', text);

export const replaceAgentText = (store: WorkspaceStore, threadId: string, messageId: string, text: string) =>
  updateMessage(store, threadId, messageId, () => ({ text: boundedReplyText(text) }));

export const pushThought = (store: WorkspaceStore, threadId: string, messageId: string, text: string) =>
  appendBounded(store, threadId, messageId, 'thinking', text);

export const pushToolStep = (store: WorkspaceStore, threadId: string, messageId: string, step: ToolStep) =>
  updateMessage(store, threadId, messageId, (m) => ({ trace: [...(m.trace ?? []), step] }));

export const completeToolStep = (store: WorkspaceStore, threadId: string, messageId: string, stepId: string) =>
  updateMessage(store, threadId, messageId, (m) => ({
    trace: (m.trace ?? []).map((step) => (step.id === stepId ? { ...step, done: true } : step)),
  }));

export const attachProposal = (
  store: WorkspaceStore,
  threadId: string,
  messageId: string,
  proposalId: string,
  cursor: number,
) =>
  updateMessage(store, threadId, messageId, (m) => ({
    proposalId,
    proposalIds: [...(m.proposalIds ?? []), proposalId],
    proposalCursor: cursor,
  }));

function endRunning(store: WorkspaceStore, messageId: string) {
  store.setState((s) => ({ runningAgentMessageIds: s.runningAgentMessageIds.filter((id) => id !== messageId) }));
}

/** Ends a reply with a failure, or as stopped when `stopped` is set. */
export function failAgent(
  store: WorkspaceStore,
  threadId: string,
  messageId: string,
  error: string,
  stopped = false,
): void {
  updateMessage(store, threadId, messageId, (m) => ({
    error,
    ...(stopped ? { stopped: true, stoppedAt: Date.now() } : {}),
    completedAt: Date.now(),
    trace: (m.trace ?? []).map((step) => ({ ...step, done: true })),
  }));
  endRunning(store, messageId);
  setAgentRun(store, threadId, null);
}

export function finishAgentTurn(store: WorkspaceStore, threadId: string, messageId: string): void {
  updateMessage(store, threadId, messageId, (m) => ({
    completedAt: Date.now(),
    trace: (m.trace ?? []).map((step) => ({ ...step, done: true })),
  }));
  endRunning(store, messageId);
  setAgentRun(store, threadId, null);
}

export function setThreadMemory(store: WorkspaceStore, threadId: string, summary: string, throughId: string) {
  updateThread(store, threadId, () => ({ memory: { summary, throughId } }));
}

export function setAgentSession(store: WorkspaceStore, key: string, sessionId: string) {
  store.setState((s) => ({ agentSessions: { ...s.agentSessions, [key]: sessionId } }));
}

export function clearAgentSession(store: WorkspaceStore, key: string) {
  store.setState((s) => {
    if (!(key in s.agentSessions)) return {};
    const next = { ...s.agentSessions };
    delete next[key];
    return { agentSessions: next };
  });
}

/** Drops the saved sessions of one thread (every key that ends with its id, options aside). */
export function clearThreadSessions(store: WorkspaceStore, threadId: string) {
  for (const key of Object.keys(store.getState().agentSessions))
    if (key.split(':').includes(threadId)) clearAgentSession(store, key);
}
