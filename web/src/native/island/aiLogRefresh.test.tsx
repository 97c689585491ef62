import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { AiLogRefresh } from '../../notes/views/AiLogRefresh';
import { dailyLines } from '../../workspace/dailyNotes';
import { createWorkspace } from '../../workspace/workspace';
import type { WorkspaceStore } from '../../workspace/store';
import { writeAiLogEntry } from './aiLog';
import {
  refreshAiLogSummary,
  refreshableSession,
  sessionTranscript,
  summaryLanguage,
  type RefreshDeps,
} from './aiLogRefresh';

afterEach(cleanup);

const START = new Date(2026, 11, 17, 9, 0).getTime();
const DAY = '2026-12-17';

describe('the parts of a summary refresh', () => {
  it.each([
    [`ai-log-${START}-abc-${START}`, 'abc'],
    [`ai-log-${START}-summary-daily-${START}`, undefined],
    [`ai-log-${START}-abc-${START}.s1`, undefined],
    [`ai-log-${START}-session-abc`, undefined],
  ])('line %s refreshes session %s', (id, session) => {
    expect(refreshableSession(id)).toBe(session);
  });

  it.each([
    ['', 'zh', 'zh'],
    ['请用英文总结', 'zh', 'en'],
    ['Summarise in Chinese please', 'en', 'zh'],
    ['总结要点 in bullets', 'en', 'zh'],
    ['Three short bullets, 短', 'zh', 'en'],
    ['两个要点 two', 'en', 'zh'],
    ['123', 'en', 'en'],
  ] as const)('prompt %j with interface %s answers in %s', (custom, locale, expected) => {
    expect(summaryLanguage(custom, locale)).toBe(expected);
  });

  it('takes the newest turns within the budget, each cut, in time order', () => {
    const items = [
      { role: 'user', text: 'old question' },
      { role: 'tool', text: 'ignored' },
      { role: 'assistant', text: 'x'.repeat(5_000) },
      { role: 'user', text: '  latest  ' },
    ];
    const transcript = sessionTranscript({ source: 'claude', items }, 'en');
    expect(transcript.split('\n\n')).toEqual(['You：old question', `claude：${'x'.repeat(1_500)}`, 'You：latest']);
    const many = Array.from({ length: 20 }, (_, i) => ({ role: 'assistant', text: `${i}`.padEnd(1_500, '.') }));
    const kept = sessionTranscript({ items: many }, 'zh').split('\n\n');
    expect(kept).toHaveLength(7);
    expect(kept[6].startsWith('AI：19')).toBe(true);
  });
});

function entryRig(agent: Record<string, unknown> = { kind: 'cli', id: 'claude' }) {
  const workspace = createWorkspace();
  const store: WorkspaceStore = workspace.store;
  store.setState({ agent });
  const id = writeAiLogEntry(
    store,
    { key: `abc-${START}`, startMs: START, endMs: START + 1_800_000, title: 'Fix login', detail: 'raw transcript' },
    'en',
  );
  const sent: { message: string; display: string }[] = [];
  const commands: string[] = [];
  let epoch = 1;
  let reply: { text: string; error?: string } | undefined = { text: 'Fixed the login.\n\nTests pass.' };
  const deps: RefreshDeps = {
    store,
    invoke: async (command) => {
      expect(command).toBe('island_agent_session');
      return { source: 'claude', items: [{ role: 'user', text: 'fix login' }] };
    },
    epoch: () => epoch,
    locale: () => 'en',
    desktop: () => true,
    turn: async (message, options) => {
      sent.push({ message, display: options.display });
      options.track('starting');
      options.track('run-3');
      return reply;
    },
    command: async (command) => commands.push(command),
  };
  const lines = () => dailyLines(store.getState().dailyNotes, DAY).filter((l) => l.id.startsWith(`${id}.`));
  return {
    workspace,
    store,
    id,
    deps,
    sent,
    commands,
    lines,
    setReply: (next: typeof reply) => (reply = next),
    bump: () => (epoch += 1),
  };
}

describe('refreshing an AI log summary', () => {
  it('asks the assistant in a chat turn with the session transcript, and writes the reply under Summary', async () => {
    const rig = entryRig();
    expect(await refreshAiLogSummary(rig.deps, DAY, rig.id)).toBeUndefined();
    expect(rig.sent).toHaveLength(1);
    // The entry line holds the clock time and the title.
    expect(rig.sent[0].display).toBe('Refresh the summary of “09:00 Fix login”');
    expect(rig.sent[0].message.endsWith('\n\nYou：fix login')).toBe(true);
    expect(rig.commands).toEqual(['quiet-run:starting', 'quiet-run:run-3']);
    const summary = rig.lines().find((l) => l.id.endsWith('.summary'));
    expect(rig.lines().map((l) => [l.id.slice(rig.id.length), l.text, l.indent - (summary?.indent ?? 0)])).toEqual([
      ['.time', 'Started 09:00, ended 09:30', 0],
      ['.summary', 'Summary', 0],
      ['.s1', 'Fixed the login.', 1],
      ['.s2', 'Tests pass.', 1],
    ]);
  });

  it.each([
    [
      'no assistant is chosen',
      { agent: {} },
      'Pick an external assistant (Claude Code, Codex, …) in AI settings to refresh summaries',
    ],
    [
      'another turn runs',
      { runningAgentMessageIds: ['m1'] },
      "The AI assistant is busy with another turn; refresh once it's done",
    ],
  ])('shows a notice and asks nobody when %s', async (_name, state, notice) => {
    const rig = entryRig();
    rig.store.setState(state);
    expect(await refreshAiLogSummary(rig.deps, DAY, rig.id)).toBe(notice);
    expect(rig.sent).toEqual([]);
    expect(rig.lines().map((l) => l.text)).toContain('raw transcript');
  });

  it('keeps the old summary when nothing came back or the workspace changed meanwhile', async () => {
    const rig = entryRig();
    rig.setReply({ text: '', error: 'Agent run failed' });
    expect(await refreshAiLogSummary(rig.deps, DAY, rig.id)).toBe('No summary came back this time');
    rig.setReply({ text: 'Late summary' });
    const turn = rig.deps.turn;
    rig.deps.turn = async (message, options) => {
      rig.bump();
      return turn(message, options);
    };
    expect(await refreshAiLogSummary(rig.deps, DAY, rig.id)).toBeUndefined();
    expect(rig.lines().map((l) => l.text)).toContain('raw transcript');
  });

  it('offers the control on the day page and turns it off while it runs', async () => {
    const rig = entryRig();
    let release: () => void = () => {};
    const turn = rig.deps.turn;
    rig.deps.turn = (message, options) => new Promise((resolve) => (release = () => resolve(turn(message, options))));
    render(<AiLogRefresh workspace={rig.workspace} date={DAY} deps={rig.deps} />);
    const button = screen.getByRole('button', { name: 'Refresh summary' });
    fireEvent.click(button);
    await waitFor(() => expect(button).toHaveProperty('disabled', true));
    release();
    await waitFor(() => expect(button).toHaveProperty('disabled', false));
    expect(rig.lines().map((l) => l.text)).toContain('Fixed the login.');
  });
});
