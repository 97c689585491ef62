import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { createWorkspace } from '../workspace/workspace';
import type { AgentRunEvent, ChatAgentService } from './agentService';
import { setChatAgentService } from './agentService';
import { ChatPanel } from './ChatPanel';
import { approvalStore } from './chatRuntime';
import { addToChat, assistantPanelTurn } from './chatRequests';

afterEach(() => {
  cleanup();
  setChatAgentService(undefined);
});

const tomorrow = (() => {
  const d = new Date(Date.now() + 86400000);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
})();

/** A run that asks for approval, then proposes a block and answers with Markdown and an answer block. */
function service() {
  const listeners = new Set<(e: AgentRunEvent) => void>();
  const emit = (e: Omit<AgentRunEvent, 'runId'>) => listeners.forEach((l) => l({ ...e, runId: 'r1' } as AgentRunEvent));
  let finish: () => void = () => {};
  const answered: unknown[] = [];
  const messages: string[] = [];
  const fake: ChatAgentService = {
    start: async (request) => {
      messages.push(request.message);
      return { runId: 'r1' };
    },
    wait: async () => {
      emit({ kind: 'toolCall', id: 'c1', name: 'propose_blocks', input: '{}' });
      emit({
        kind: 'approvalRequest',
        requestId: 'c1',
        title: '',
        toolName: 'propose_blocks',
        input: '{}',
        options: [
          { optionId: 'allow', kind: 'allow_once' },
          { optionId: 'reject', kind: 'reject_once' },
        ],
        multiple: false,
      });
      await new Promise<void>((resolve) => (finish = resolve));
      emit({
        kind: 'proposal',
        sequence: 0,
        summary: '写周报',
        blocks: [{ title: '写周报', date: tomorrow, startMin: 840, endMin: 900 }],
        updates: [],
        deletes: [],
        recurringDeletes: [],
        workspace: {},
      });
      emit({ kind: 'toolResult', id: 'c1', output: '' });
      return {
        kind: 'done',
        message: '',
        reply:
          'Done **now**.<script>alert(1)</script>\n\n```openui-lang\n{"component":"Stack","children":[{"component":"Text","props":{"content":"Block text"}}]}\n```',
      };
    },
    stop: async () => {},
    subscribe: async (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    respond: async (answer) => {
      answered.push(answer);
      finish();
    },
  };
  return { fake, answered, messages };
}

describe('the chat panel', () => {
  it('runs a turn: approval card, streamed reply as Markdown without HTML, answer block, proposal confirmed', async () => {
    const workspace = createWorkspace();
    workspace.store.setState({ ready: true, agent: { kind: 'cli', id: 'claude' }, agentApprovalMode: 'request' });
    const run = service();
    setChatAgentService(run.fake);
    render(<ChatPanel workspace={workspace} locale="en" onClose={() => {}} openSettings={() => {}} />);
    act(() =>
      addToChat([
        { kind: 'schedule', id: 'b9', source: 'timebox', title: 'Review', date: tomorrow, time: '10:00–11:00' },
      ]),
    );
    expect(screen.getByTestId('chat-references').textContent).toContain('Review');
    fireEvent.change(screen.getByTestId('chat-input'), { target: { value: 'Plan the report tomorrow 2pm' } });
    fireEvent.click(screen.getByTestId('chat-send'));

    const allow = await screen.findByRole('button', { name: 'Allow' });
    expect(screen.getByTestId('chat-stop')).toBeTruthy();
    fireEvent.click(allow);
    await waitFor(() => expect(screen.getByTestId('chat-proposal')).toBeTruthy());
    await waitFor(() => expect(screen.getByTestId('chat-send')).toBeTruthy());
    expect(run.answered).toEqual([{ runId: 'r1', requestId: 'c1', optionIds: ['allow'] }]);
    expect(run.messages[0]).toContain('[引用时间卡片]');
    expect(approvalStore.entries()).toEqual([]);

    const reply = screen.getByTestId('chat-reply');
    expect(reply.querySelector('strong')?.textContent).toBe('now');
    expect(reply.querySelector('script')).toBeNull();
    expect(reply.textContent).toContain('Block text');
    expect(reply.textContent).toContain('Submitting new events');

    fireEvent.click(screen.getByRole('button', { name: 'Confirm' }));
    expect(workspace.store.getState().blocks.map((b) => [b.title, b.date, b.startMin, b.status])).toEqual([
      ['写周报', tomorrow, 840, 'confirmed'],
    ]);

    // The confirmed card offers to undo it; undoing takes the block away again.
    fireEvent.click(screen.getByTestId('chat-proposal-undo'));
    await waitFor(() => expect(screen.getByTestId('chat-proposal').textContent).toContain('Undone, no longer applied'));
    expect(workspace.store.getState().blocks).toEqual([]);
    expect(screen.queryByTestId('chat-proposal-undo')).toBeNull();
  });

  it('runs a turn asked from outside in its thread, showing its display text and sending the whole message', async () => {
    const workspace = createWorkspace();
    workspace.store.setState({ ready: true, agent: { kind: 'cli', id: 'claude' } });
    const started: string[] = [];
    setChatAgentService({
      start: async (request) => {
        started.push(request.message);
        return { runId: 'r2' };
      },
      wait: async () => ({ kind: 'done', message: '', reply: 'Your day is clear.' }),
      stop: async () => {},
      subscribe: async () => () => {},
      respond: async () => {},
    });
    render(<ChatPanel workspace={workspace} locale="en" onClose={() => {}} openSettings={() => {}} />);
    const reply = assistantPanelTurn('Give me my morning brief.\nSessions:\n- claude · my-app', {
      thread: 'morning-brief',
      display: 'Give me my morning brief.',
    });
    expect(await reply).toEqual({ text: 'Your day is clear.' });
    expect(started).toEqual(['Give me my morning brief.\nSessions:\n- claude · my-app']);
    expect(screen.getByTestId('chat-user-message').textContent).toBe('Give me my morning brief.');
    const thread = Object.values(workspace.store.getState().threads).find((t) => t.title === 'Morning brief');
    expect(thread).toBeDefined();
  });

  it('asks for an assistant first when none is chosen', () => {
    const workspace = createWorkspace();
    workspace.store.setState({ ready: true });
    let opened = '';
    render(<ChatPanel workspace={workspace} locale="zh" onClose={() => {}} openSettings={(s) => (opened = s)} />);
    fireEvent.click(screen.getByRole('button', { name: '打开「模型与账号」' }));
    expect(opened).toBe('models');
  });
});
