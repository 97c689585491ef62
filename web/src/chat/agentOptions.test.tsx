import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeShell, type FakeShell } from '../ipc/testing/fakeShell';
import { defaultWorkspaceState } from '../workspace/state';
import { createWorkspace } from '../workspace/workspace';
import { assistantOf, modelOptionsOf, sessionKey, type AssistantChoice } from './assistant';
import { configOptionsOf, forgetOptionLists, optionsQuery, optionsStillApply, withOption } from './agentOptions';
import { AgentOptionPickers } from './ModelsAccountsSection';

const settings = (over: Partial<ReturnType<typeof defaultWorkspaceState>> = {}) => ({
  ...defaultWorkspaceState(),
  cursorModelId: '',
  codexModelId: '',
  agentModelOptions: {},
  ...over,
});

describe('the options a choice is asked for', () => {
  it.each<[string, AssistantChoice, Partial<ReturnType<typeof settings>>, unknown]>([
    ['nothing chosen', { kind: 'local' }, {}, undefined],
    [
      'a command-line agent with its picks and model',
      { kind: 'cli', id: 'claude' },
      { agentModelOptions: { claude: { model: 'opus', effort: 'high' } } },
      { agentId: 'claude', selections: { model: 'opus', effort: 'high' }, expectedByok: null },
    ],
    [
      "Codex's own model setting",
      { kind: 'cli', id: 'codex' },
      { codexModelId: 'gpt-5-codex' },
      { agentId: 'codex', selections: { model: 'gpt-5-codex' }, expectedByok: null },
    ],
    [
      'the hosted account, by endpoint alone',
      { kind: 'byok', baseUrl: 'chatgpt://plan', model: 'gpt-5.4' },
      { agentModelOptions: { 'chatgpt://plan#gpt-5.4': { effort: 'low' } } },
      { agentId: 'byok', selections: {}, expectedByok: { baseUrl: 'chatgpt://plan', model: 'gpt-5.4' } },
    ],
  ])('%s', (_name, choice, over, expected) => {
    expect(optionsQuery(choice, settings(over))).toEqual(expected);
  });

  it('reads well-formed options only, and keeps a pick per endpoint that travels with the run', () => {
    const read = configOptionsOf([
      {
        id: 'effort',
        name: 'Effort',
        category: 'thought_level',
        type: 'select',
        currentValue: '',
        options: [{ value: 'low', name: 'Low' }, { name: 'no value' }],
      },
      { id: 'fast', name: 'Fast', category: 'model_config', type: 'boolean', currentValue: 'yes', options: [] },
      { id: 'broken', type: 'slider' },
      null,
    ]);
    expect(read.map((o) => [o.id, o.currentValue, o.options.length])).toEqual([
      ['effort', '', 1],
      ['fast', false, 0],
    ]);
    const choice: AssistantChoice = { kind: 'byok', baseUrl: 'https://api.openai.com/v1', model: 'gpt-5.4' };
    const picked = settings(withOption(choice, settings(), 'effort', 'xhigh'));
    const next = settings(withOption(choice, picked, 'fast', true));
    expect(modelOptionsOf(choice, next)).toEqual({ effort: 'xhigh', fast: true });
    // Another model of the same endpoint keeps its own picks.
    expect(modelOptionsOf({ ...choice, model: 'gpt-5' }, next)).toEqual({});
    // Options beyond the model start a session of their own.
    expect(sessionKey(choice, next, 'agent', 'full', 't1')).toContain('"effort":"xhigh"');
  });

  it('drops an answer once another model or assistant is chosen', () => {
    const asked = optionsQuery(
      { kind: 'cli', id: 'claude' },
      settings({ agentModelOptions: { claude: { model: 'opus' } } }),
    )!;
    const claude: AssistantChoice = { kind: 'cli', id: 'claude' };
    expect(
      optionsStillApply(asked, claude, settings({ agentModelOptions: { claude: { model: 'opus', effort: 'x' } } })),
    ).toBe(true);
    expect(optionsStillApply(asked, claude, settings({ agentModelOptions: { claude: { model: 'sonnet' } } }))).toBe(
      false,
    );
    expect(optionsStillApply(asked, { kind: 'cli', id: 'codex' }, settings())).toBe(false);
  });
});

describe('the option pickers', () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell();
    forgetOptionLists();
  });
  afterEach(() => {
    cleanup();
    shell.uninstall();
  });

  const effort = (levels: string[]) => ({
    id: 'effort',
    name: 'Effort',
    category: 'thought_level',
    type: 'select',
    currentValue: levels[0],
    options: levels.map((value) => ({ value, name: value })),
  });

  it('shows the reported options, keeps the pick, and ignores an answer for a model no longer chosen', async () => {
    const pending = new Map<string, (levels: string[]) => void>();
    shell.handle('agent_model_options', (args) => {
      const model = String((args.selections as Record<string, unknown>).model);
      return new Promise((resolve) =>
        pending.set(model, (levels) =>
          resolve({ resolve: [{ id: 'model', type: 'select', currentValue: model, options: [] }, effort(levels)] }),
        ),
      );
    });
    const workspace = createWorkspace();
    workspace.store.setState({
      agent: { kind: 'cli', id: 'claude' },
      agentModelOptions: { claude: { model: 'opus' } },
    });
    render(<AgentOptionPickers workspace={workspace} locale="en" />);
    await waitFor(() => expect(pending.has('opus')).toBe(true));
    // The person picks another model before the first list arrives.
    act(() => workspace.store.setState({ agentModelOptions: { claude: { model: 'sonnet' } } }));
    await waitFor(() => expect(pending.has('sonnet')).toBe(true));
    await act(async () => pending.get('opus')!(['opus-only']));
    expect(screen.queryByTestId('agent-option-effort')).toBeNull();
    await act(async () => pending.get('sonnet')!(['low', 'high']));
    const select = await screen.findByTestId('agent-option-effort');
    expect([...(select as HTMLSelectElement).options].map((o) => o.value)).toEqual(['low', 'high']);
    fireEvent.change(select, { target: { value: 'high' } });
    const state = workspace.store.getState();
    expect(modelOptionsOf(assistantOf(state.agent), state)).toEqual({ model: 'sonnet', effort: 'high' });
    const asked = shell.calls.filter((c) => c.cmd === 'agent_model_options').map((c) => c.args);
    expect(asked).toEqual([
      { agentId: 'claude', selections: { model: 'opus' }, expectedByok: null },
      { agentId: 'claude', selections: { model: 'sonnet' }, expectedByok: null },
    ]);
  });

  it('shows a failed read with a retry that asks again', async () => {
    let fail = true;
    shell.handle('agent_model_options', () =>
      fail
        ? { reject: '没有找到 Kimi CLI' }
        : { resolve: [{ id: 'fast', name: 'Fast', type: 'boolean', currentValue: false, options: [] }] },
    );
    const workspace = createWorkspace();
    workspace.store.setState({ agent: { kind: 'cli', id: 'kimi' } });
    render(<AgentOptionPickers workspace={workspace} locale="zh" />);
    await screen.findByText(/没有找到 Kimi CLI/);
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: '重试' }));
    const box = await screen.findByTestId('agent-option-fast');
    fireEvent.click(box);
    expect(workspace.store.getState().agentModelOptions.kimi).toEqual({ fast: true });
  });
});
