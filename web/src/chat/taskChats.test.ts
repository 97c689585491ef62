import { describe, expect, it } from 'vitest';
import { defaultWorkspaceState } from '../workspace/state';
import { createWorkspaceStore } from '../workspace/store';
import type { ChatAgentService, ChatStartRequest } from './agentService';
import { createApprovalStore } from './approvals';
import { CANVAS_DELIVERY_CONFLICT, TITLE_SYSTEM, cleanTitle, createTaskChat, sendTaskChat } from './taskChats';
import { messagesOf } from './threads';

function setUp(agent: Record<string, unknown> = { kind: 'cli', id: 'codex' }) {
  const store = createWorkspaceStore({
    ...defaultWorkspaceState(),
    agent,
    tasks: [{ id: 't1', projectId: '', title: '新建 AI 对话', hours: 1, status: 'unscheduled' }],
  });
  const started: ChatStartRequest[] = [];
  const service: ChatAgentService = {
    start: async (request) => {
      started.push(request);
      return { runId: `run-${started.length}` };
    },
    wait: async () => ({ kind: 'done', message: '', reply: `answer ${started.length}` }),
    stop: async () => {},
    subscribe: async () => () => {},
    respond: async () => {},
  };
  const asked: Record<string, unknown>[] = [];
  const invoke = async <T>(command: string, args?: Record<string, unknown>): Promise<T> => {
    if (command !== 'agent_complete_once') throw new Error(command);
    asked.push(args!.request as Record<string, unknown>);
    return '  “周报：整理本周进展”\nextra line' as T;
  };
  const deps = { store, service, approvals: createApprovalStore(async () => {}), locale: 'zh' as const, invoke };
  return { store, deps, started, asked, thread: createTaskChat(store, 't1', 'zh') };
}

describe('task chats', () => {
  it('answer with the task as the page, and take their title (and the task’s default one) from the assistant', async () => {
    const { store, deps, started, asked, thread } = setUp();
    expect(thread).toMatchObject({
      taskId: 't1',
      scope: 'task',
      scopeKey: 'global',
      tabOpen: false,
      title: '新建 AI 对话',
    });
    await expect(sendTaskChat(deps, thread.id, '帮我整理周报')).resolves.toBe('answer 1');
    expect(asked).toEqual([
      expect.objectContaining({ system: TITLE_SYSTEM, prompt: '帮我整理周报', agentId: 'codex' }),
    ]);
    expect(store.getState().threads[thread.id].title).toBe('周报：整理本周进展');
    expect(store.getState().tasks[0].title).toBe('周报：整理本周进展');
    expect(messagesOf(store.getState().threads[thread.id])[0].pageContext).toEqual({
      kind: 'task',
      taskId: 't1',
      title: '新建 AI 对话',
    });
    await sendTaskChat(deps, thread.id, '再短一点');
    expect(asked).toHaveLength(1);
    expect(started).toHaveLength(2);
  });

  it('give a redelivered message its finished reply, and refuse one that is not the last', async () => {
    const { deps, started, thread } = setUp();
    await sendTaskChat(deps, thread.id, 'first', 'canvas-1');
    await sendTaskChat(deps, thread.id, 'second', 'canvas-2');
    await expect(sendTaskChat(deps, thread.id, 'first', 'canvas-1')).resolves.toBe('answer 1');
    expect(started).toHaveLength(2);
    deps.store.setState((s) => {
      const t = s.threads[thread.id];
      const kept = messagesOf(t).slice(0, 3); // the second message lost its reply
      return { threads: { ...s.threads, [thread.id]: { ...t, messages: kept } } };
    });
    await expect(sendTaskChat(deps, thread.id, 'second', 'canvas-2')).resolves.toBe('answer 3');
    deps.store.setState((s) => {
      const t = s.threads[thread.id];
      return { threads: { ...s.threads, [thread.id]: { ...t, messages: messagesOf(t).slice(0, 1) } } };
    });
    deps.store.setState((s) => {
      const t = s.threads[thread.id];
      return {
        threads: {
          ...s.threads,
          [thread.id]: { ...t, messages: [...messagesOf(t), { id: 'later', role: 'user', text: 'x', createdAt: 0 }] },
        },
      };
    });
    await expect(sendTaskChat(deps, thread.id, 'first', 'canvas-1')).rejects.toThrow(CANVAS_DELIVERY_CONFLICT);
  });

  it.each([
    ['no assistant', { kind: 'local' }, 'ok', '要先在 AI 设置里选一个外部助手（Claude Code、Codex 等）才能刷新总结'],
    ['a blank text', { kind: 'cli', id: 'codex' }, '  ', 'AI 助手正在忙另一轮，等它做完再刷新'],
  ])('refuse %s', async (_name, agent, text, error) => {
    const { deps, thread } = setUp(agent);
    await expect(sendTaskChat(deps, thread.id, text)).rejects.toThrow(error);
  });

  it('refuse while the workspace is being written', async () => {
    const { deps, thread } = setUp();
    deps.store.setState({ calendarWrites: 1 });
    await expect(sendTaskChat(deps, thread.id, 'hi')).rejects.toThrow('AI 助手正在忙另一轮');
  });

  it.each([
    ['  "Weekly report"  ', 'Weekly report'],
    ['「周报」\n解释', '周报'],
    ['x'.repeat(60), 'x'.repeat(48)],
  ])('clean the title %s', (answer, title) => {
    expect(cleanTitle(answer)).toBe(title);
  });
});
