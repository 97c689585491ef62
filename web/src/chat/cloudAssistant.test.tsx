import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { installFakeShell, type FakeShell } from '../ipc/testing/fakeShell';
import { defaultWorkspaceState } from '../workspace/state';
import { createWorkspaceStore, type WorkspaceStore } from '../workspace/store';
import { createWorkspace } from '../workspace/workspace';
import { WorkspaceProvider } from '../workspace/WorkspaceProvider';
import type { ChatAgentService } from './agentService';
import { createApprovalStore } from './approvals';
import { cloudRunnerOf } from './cloudAssistant';
import { ModelsAccountsSection } from './ModelsAccountsSection';
import { addThread, messagesOf, newThread } from './threads';
import { sendTurn } from './turn';

const ALICE = 'account:' + 'a'.repeat(64);
const BOB = 'account:' + 'b'.repeat(64);
const bytes = (text: string) => [...new TextEncoder().encode(text)];

let shell: FakeShell | undefined;
afterEach(() => {
  cleanup();
  shell?.uninstall();
  shell = undefined;
});

/** The agent service must not hear of a managed turn. */
const agentService: ChatAgentService = {
  start: () => Promise.reject(new Error('the agent service was asked')),
  wait: () => Promise.reject(new Error('the agent service was asked')),
  stop: async () => {},
  subscribe: async () => () => {},
  respond: async () => {},
};

/**
 * A managed turn through the real cloud runner over the shell's
 * cloud_ai_stream; `during` runs once the stream is open, before it ends.
 */
async function managedTurn(owner: string | null, during: (store: WorkspaceStore) => void = () => {}) {
  const store = createWorkspaceStore({
    ...defaultWorkspaceState(),
    owner,
    agent: { kind: 'managed', model: 'zarp-1' },
  });
  const thread = addThread(store, newThread('chat'));
  shell = installFakeShell();
  const bodies: Record<string, unknown>[] = [];
  shell.handle('cloud_ai_stream', async (args) => {
    bodies.push(args);
    const channel = Number(String(args.onEvent).replace('__CHANNEL__:', ''));
    shell!.sendToChannel(channel, 0, { type: 'head', status: 200, content_type: 'text/event-stream' });
    shell!.sendToChannel(channel, 1, { type: 'chunk', data: bytes('data: {"delta":"Your afternoon"}\n\n') });
    during(store);
    await new Promise((resolve) => setTimeout(resolve, 5));
    shell!.sendToChannel(channel, 2, { type: 'chunk', data: bytes('data: {"delta":" is free."}\n\ndata: [DONE]\n\n') });
    shell!.sendToChannel(channel, 3, { type: 'end' });
    return { resolve: null };
  });
  shell.handle('cloud_ai_abort', () => ({ resolve: null }));
  const deps = {
    store,
    service: agentService,
    cloud: cloudRunnerOf(store),
    approvals: createApprovalStore(async () => {}),
    locale: 'en' as const,
    invoke: async <T,>(command: string): Promise<T> => {
      throw new Error(`unexpected ${command}`);
    },
  };
  const id = await sendTurn(deps, thread.id, 'Am I free this afternoon?');
  const reply = messagesOf(store.getState().threads[thread.id]).find((m) => m.id === id);
  return { reply, bodies };
}

describe('the managed assistant', () => {
  it('runs on the cloud model runner of the signed-in account, not on the agent service', async () => {
    const { reply, bodies } = await managedTurn(ALICE);
    expect(reply?.text).toBe('Your afternoon is free.');
    expect(reply?.error).toBeUndefined();
    expect(bodies).toHaveLength(1);
    expect(bodies[0].owner).toBe(ALICE);
    expect(bodies[0].body).toMatchObject({
      stream: true,
      model: 'zarp-1',
      messages: [{ role: 'user', content: 'Am I free this afternoon?' }],
    });
    expect(typeof (bodies[0].body as Record<string, unknown>).schedule).toBe('string');
  });

  it.each([
    ['no account is signed in', null, undefined, 'Sign in to your Zarp account to use Zarp Managed AI.'],
    ['the local workspace is open', 'local', undefined, 'Sign in to your Zarp account to use Zarp Managed AI.'],
    [
      'the account changes while it answers',
      ALICE,
      (store: WorkspaceStore) => store.setState({ owner: BOB }),
      'The account changed, so this reply stopped. Send it again.',
    ],
  ])('fails with its text when %s', async (_name, owner, during, text) => {
    const { reply } = await managedTurn(owner, during);
    expect(reply?.error).toBe(text);
  });
});

describe('the assistant picker', () => {
  it.each([
    ['offers', ALICE, true],
    ['hides', 'local', false],
  ])('%s Zarp Managed AI with owner %s', async (_what, owner, shown) => {
    shell = installFakeShell();
    shell.handle('agent_detect', () => ({ resolve: [] }));
    shell.handle('agent_byok_status', () => ({ resolve: { configured: false } }));
    shell.handle('chatgpt_status', () => ({ resolve: { connected: false, available: false } }));
    shell.handle('agent_usage_bridge_status', () => ({ resolve: { installed: false } }));
    const workspace = createWorkspace();
    workspace.store.setState({ ready: true, owner });
    render(
      <WorkspaceProvider workspace={workspace}>
        <ModelsAccountsSection locale="en" />
      </WorkspaceProvider>,
    );
    const picker = await screen.findByTestId('assistant-picker');
    await waitFor(() => expect(picker.querySelectorAll('option').length).toBeGreaterThan(1));
    const labels = [...picker.querySelectorAll('option')].map((option) => option.textContent);
    expect(labels.includes('Zarp Managed AI')).toBe(shown);
  });
});
