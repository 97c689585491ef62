// Chats bound to one task: made for the task, answered with the task as the
// page in question, and titled by the assistant from their first message.
import { invoke as ipcInvoke } from '../ipc';
import { isSyncBusy } from '../workspace/busy';
import { assistantOf, modelOptionsOf, runAgentId } from './assistant';
import { chatText } from './texts';
import { DEFAULT_TITLE, addThread, messagesOf, newThread, updateThread } from './threads';
import { runningTurn, sendTurn, type TurnDeps } from './turn';
import type { Thread } from '../workspace/records';
import type { WorkspaceStore } from '../workspace/store';

export const CANVAS_DELIVERY_CONFLICT = 'CANVAS_DELIVERY_CONFLICT';
export const TITLE_SYSTEM =
  "Generate a concise task title in the user's language, at most 12 Chinese characters or 7 English words. Return only the title, no quotes or explanation.";
const TITLE_INPUT_CHARS = 4000;
const TITLE_CHARS = 48;
const QUOTES: [string, string][] = [
  ['"', '"'],
  ["'", "'"],
  ['“', '”'],
  ['「', '」'],
  ['《', '》'],
];

export function createTaskChat(store: WorkspaceStore, taskId: string, locale: 'en' | 'zh'): Thread {
  return addThread(store, newThread(DEFAULT_TITLE[locale], taskId), false);
}

/** The model's answer as a title: trimmed, without surrounding quotes, its first line, at most 48 characters. */
export function cleanTitle(answer: string): string {
  const unquoted = (text: string) => {
    let t = text.trim();
    for (const [open, close] of QUOTES)
      if (t.length >= 2 && t.startsWith(open) && t.endsWith(close)) t = t.slice(open.length, -close.length).trim();
    return t;
  };
  // Quotes around the whole answer or around its first line are dropped alike.
  const first = unquoted(unquoted(answer).split(/\r?\n/)[0]);
  return Array.from(first).slice(0, TITLE_CHARS).join('');
}

function threadBusy(store: WorkspaceStore, thread: Thread): boolean {
  const state = store.getState();
  const ids = new Set(messagesOf(thread).map((m) => m.id));
  return state.runningAgentMessageIds.some((id) => ids.has(id) || runningTurn(id)) || isSyncBusy(state);
}

/**
 * Sends a message to a task chat and resolves with the reply's text. A
 * message delivered again under the same id gives the finished reply, runs
 * the last unanswered one again, and is refused otherwise.
 */
export async function sendTaskChat(
  deps: TurnDeps,
  threadId: string,
  text: string,
  messageId?: string,
): Promise<string> {
  const { store, locale } = deps;
  const call = deps.invoke ?? ((command: string, args?: Record<string, unknown>) => ipcInvoke(command, args));
  const thread = store.getState().threads[threadId];
  const missing = chatText('missing_thread', locale);
  if (!thread?.taskId || text.trim() === '' || threadBusy(store, thread))
    throw new Error(chatText('busy_turn', locale));
  const state = store.getState();
  const task = state.tasks.find((t) => t.id === thread.taskId);
  const choice = assistantOf(state.agent);
  if (!task || choice.kind === 'local' || choice.kind === 'managed') throw new Error(chatText('pick_external', locale));

  const messages = messagesOf(thread);
  if (messageId !== undefined) {
    const at = messages.findIndex((m) => m.id === messageId);
    if (at >= 0) {
      const reply = messages[at + 1];
      if (reply?.role === 'assistant' && reply.completedAt !== undefined && !reply.error) return reply.text;
      const lastUser = messages.map((m) => m.role).lastIndexOf('user');
      if (at !== lastUser) throw new Error(CANVAS_DELIVERY_CONFLICT);
      // The last message never got its answer: it is run again, replacing what was left of it.
      updateThread(store, threadId, (t) => ({ messages: messagesOf(t).slice(0, at) }));
    }
  }

  const untitled = !thread.manualTitle && messages.length === 0;
  const titleRun = crypto.randomUUID();
  const titling = untitled
    ? call<string>('agent_complete_once', {
        request: {
          runId: titleRun,
          system: TITLE_SYSTEM,
          prompt: Array.from(text).slice(0, TITLE_INPUT_CHARS).join(''),
          agentId: runAgentId(choice),
          expectedByok: choice.kind === 'byok' ? { baseUrl: choice.baseUrl, model: choice.model } : null,
          modelOptions: modelOptionsOf(choice, state),
        },
      }).then(
        (answer) => {
          const title = cleanTitle(answer);
          const now = store.getState();
          const current = now.threads[threadId];
          if (!title || !current || current.manualTitle || current.title !== thread.title) return;
          updateThread(store, threadId, () => ({ title }));
          const bound = now.tasks.find((t) => t.id === thread.taskId);
          if (bound && (bound.title === '' || bound.title === DEFAULT_TITLE[locale]))
            store.setState((s) => ({ tasks: s.tasks.map((t) => (t.id === bound.id ? { ...t, title } : t)) }));
        },
        () => undefined,
      )
    : Promise.resolve();

  const replyId = await sendTurn(deps, threadId, text, {
    ...(messageId ? { id: messageId } : {}),
    pageContext: { kind: 'task', taskId: task.id, title: task.title },
  });
  const reply = messagesOf(store.getState().threads[threadId]).find((m) => m.id === replyId);
  if (reply?.stopped && untitled) {
    // Stopping the turn stops the title request too.
    void call('agent_byok_stop', { runId: titleRun }).catch(() => undefined);
    void call('agent_stop', { runId: titleRun }).catch(() => undefined);
  }
  await titling;
  if (!reply) throw new Error(missing);
  if (reply.error) throw new Error(reply.error);
  return reply.text;
}
