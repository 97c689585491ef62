import { describe, expect, it } from 'vitest';
import { messageText, type Message } from '../../shell/i18n';
import { dailyLines } from '../../workspace/dailyNotes';
import { defaultWorkspaceState, type WorkspaceState } from '../../workspace/state';
import { createWorkspaceStore } from '../../workspace/store';
import type { ActionContext, IslandActionMessage } from './actions';
import { agentLogRule } from './aiLog';
import { companionRules } from './companion';

const BYOK = { kind: 'byok', baseUrl: 'https://api.example.com/v1', model: 'm1' };
const CLI = { kind: 'cli', id: 'codex' };
const START = new Date(2026, 11, 17, 9, 0).getTime();

/** A command bridge that records each call and answers from `answer`. */
function commands(answer: (command: string, args: Record<string, unknown>) => unknown) {
  const calls: { command: string; request: Record<string, unknown> }[] = [];
  const invoke = async (command: string, args: Record<string, unknown> = {}) => {
    calls.push({ command, request: args.request as Record<string, unknown> });
    return answer(command, args);
  };
  return { calls, invoke };
}

/** An island request as the action handler hands it to a rule. */
const request = (fields: Partial<IslandActionMessage> & { action: string }): IslandActionMessage => ({
  requestId: 'req-1',
  revision: 1,
  ...fields,
});

const context = (text: string, locale: 'en' | 'zh' = 'en'): ActionContext => ({
  text,
  task: undefined,
  locale,
  fail: (message: Message) => {
    throw new Error(messageText(message, 'en'));
  },
});

describe('AI log summaries by the selected assistant', () => {
  function run(
    agent: Record<string, unknown>,
    answer: (command: string) => unknown,
    setup: Partial<WorkspaceState> = {},
    message: Partial<IslandActionMessage> = {},
  ) {
    const store = createWorkspaceStore({ ...defaultWorkspaceState(), agent, ...setup });
    const bridge = commands(answer);
    const notices: string[] = [];
    let epoch = 1;
    const rule = agentLogRule({ store, invoke: bridge.invoke, epoch: () => epoch, notify: (t) => notices.push(t) });
    const outcome = rule(
      request({
        action: 'agent-log',
        startMs: START,
        endMs: START + 30 * 60_000,
        mode: 'session-abc',
        session: 'abc',
        hasReply: true,
        detail: 'user: fix the login\nassistant: done, tests pass',
        ...message,
      }),
      context('Fix login'),
    );
    const detail = () =>
      dailyLines(store.getState().dailyNotes, '2026-12-17')
        .filter((line) => /\.s\d+$/.test(line.id))
        .map((line) => line.text);
    return { outcome, calls: bridge.calls, notices, detail, changeEpoch: () => (epoch += 1) };
  }

  it('replaces the transcript by the assistant’s summary, asked once with the session’s prompt', async () => {
    const { outcome, calls, detail, notices } = run(CLI, () => 'Fixed the login; tests pass.  \n');
    await outcome;
    expect(calls).toHaveLength(1);
    expect(calls[0].command).toBe('agent_complete_once');
    expect(calls[0].request).toMatchObject({
      agentId: 'codex',
      system: 'Return only the requested summary, without tool calls.',
    });
    expect(String(calls[0].request.prompt)).toMatch(
      /^Below is the recent transcript of an AI coding session \(Fix login\)/,
    );
    expect(String(calls[0].request.prompt).endsWith('\n\nuser: fix the login\nassistant: done, tests pass')).toBe(true);
    expect(detail()).toEqual(['Fixed the login; tests pass.']);
    expect(notices).toEqual([]);
  });

  it('wraps the transcript into a custom prompt, and keeps the raw detail with a notice when the call fails', async () => {
    const { outcome, calls, detail, notices } = run(
      BYOK,
      () => {
        throw new Error('The model took too long');
      },
      { aiLogSummaryPrompt: 'Summarise in three bullet points.' },
    );
    await outcome;
    expect(calls[0].request).toMatchObject({ agentId: null, expectedByok: { baseUrl: BYOK.baseUrl, model: 'm1' } });
    expect(calls[0].request.prompt).toBe(
      'Summarise in three bullet points.\n\n<activity-title>Fix login</activity-title>\n<activity-transcript>\nuser: fix the login\nassistant: done, tests pass\n</activity-transcript>',
    );
    expect(notices).toEqual(['The model took too long']);
    expect(detail()).toEqual(['user: fix the login', 'assistant: done, tests pass']);
  });

  it.each([
    ['no assistant and no custom prompt', {}, {}, []],
    [
      'no assistant and a custom prompt',
      {},
      { aiLogSummaryPrompt: 'Short, please.' },
      ['Pick an external assistant (Claude Code, Codex, …) in AI settings to refresh summaries'],
    ],
  ])('asks nobody with %s', async (_name, agent, setup, expected) => {
    const { outcome, calls, notices, detail } = run(agent, () => 'never', setup);
    await outcome;
    expect(calls).toEqual([]);
    expect(notices).toEqual(expected);
    expect(detail()).toEqual(['user: fix the login', 'assistant: done, tests pass']);
  });

  it('fails the report when the workspace changed during the summary', async () => {
    let changeEpoch = () => 0;
    const started = run(CLI, () =>
      Promise.resolve().then(() => {
        changeEpoch();
        return 'A summary.';
      }),
    );
    changeEpoch = started.changeEpoch;
    await expect(started.outcome).rejects.toThrow('The workspace changed. Please try again.');
  });
});

describe('the companion and commit messages by the selected assistant', () => {
  const rules = (agent: Record<string, unknown>, answer: (command: string) => unknown) => {
    const bridge = commands(answer);
    const state = { ...defaultWorkspaceState(), agent, agentModelOptions: { m1: { effort: 'low' } } } as WorkspaceState;
    return {
      ...companionRules({ invoke: bridge.invoke, state: () => state, locale: () => 'en' }),
      calls: bridge.calls,
    };
  };

  it('lets the own-key model answer the cat, with the persona, the history and the model options', async () => {
    const { 'cat-chat': cat, calls } = rules(BYOK, () => ' Purr. One small step? ');
    const history = [
      { role: 'user', text: 'hello' },
      { role: 'tool', text: 'dropped' },
    ];
    const outcome = await cat(request({ action: 'cat-chat', mode: 'friend', history }), context('I am stuck'));
    expect(outcome).toEqual({ reply: 'Purr. One small step?' });
    expect(calls[0].command).toBe('agent_byok_complete');
    expect(calls[0].request).toMatchObject({
      expectedConfig: { baseUrl: BYOK.baseUrl, model: 'm1' },
      system: 'Reply in plain text.',
      history: [{ role: 'user', text: 'hello' }],
      modelOptions: { effort: 'low' },
    });
    expect(String(calls[0].request.prompt).split('\n').slice(1)).toEqual([
      'Persona: friend',
      'Current task: ',
      'Next step: ',
      'User: I am stuck',
    ]);
  });

  it.each([
    ['a command-line agent, which the cat does not ask', CLI, (): unknown => 'never'],
    ['a failing own-key model', BYOK, (): unknown => Promise.reject(new Error('down'))],
    ['an empty answer', BYOK, (): unknown => '   '],
  ])('falls back to the fixed replies with %s', async (_name, agent, answer) => {
    const { 'cat-chat': cat, calls } = rules(agent, answer);
    const outcome = await cat(request({ action: 'cat-chat' }), context('hello'));
    expect(outcome).toEqual({ reply: "Hey, I'm here. What would you like to talk about?" });
    expect(calls.length).toBe(agent === CLI ? 0 : 1);
  });

  it('asks the selected assistant for a commit message and cleans it, or fails with the texts', async () => {
    const git = { diff: '+x', branch: 'main', recent: ['feat: a'], files: ['a.ts'] };
    const { 'git-commit-message': commit, calls } = rules(CLI, () => 'Commit message: fix: x\nSigned-off-by: me');
    expect(await commit(request({ action: 'git-commit-message', git }), context(''))).toEqual({
      reply: 'fix: x',
    });
    expect(calls[0]).toMatchObject({ command: 'agent_complete_once', request: { agentId: 'codex' } });
    const empty = rules(CLI, () => '""')['git-commit-message'];
    await expect(empty(request({ action: 'git-commit-message', git }), context(''))).rejects.toThrow(
      "The assistant didn't write a commit message. Try again.",
    );
    const none = rules({ kind: 'local' }, () => 'never')['git-commit-message'];
    await expect(none(request({ action: 'git-commit-message', git }), context(''))).rejects.toThrow(
      'Choose an assistant in AI settings to generate commit messages.',
    );
  });
});
