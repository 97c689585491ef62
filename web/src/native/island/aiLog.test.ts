import { describe, expect, it } from 'vitest';
import { dailyLines } from '../../workspace/dailyNotes';
import { notesOf } from '../../workspace/notes';
import { createWorkspaceStore } from '../../workspace/store';
import { migrateLegacyAgentBlocks, writeAiLogEntry } from './aiLog';
import { cannedCatReply, cleanCommitMessage, commitPrompt } from './companion';

const at = (h: number, m: number) => new Date(2026, 11, 17, h, m).getTime();
const DAY = '2026-12-17';

describe('the AI log', () => {
  it('appends a header linked to the log note, replaces an entry of the same kind and keeps time order', () => {
    const store = createWorkspaceStore();
    store.setState({ dailyNotes: { [DAY]: [{ id: 'mine', text: 'my own line', indent: 0 }] } });
    writeAiLogEntry(store, { key: 'summary-day', startMs: at(9, 0), title: '  Fix   login  ', detail: '' }, 'en');
    const note = notesOf(store.getState().notes).find((n) => n.title === 'AI Log')!;
    let lines = dailyLines(store.getState().dailyNotes, DAY);
    expect(lines[1]).toEqual({
      id: `ai-log-${DAY}`,
      text: '[[AI Log]]',
      indent: 0,
      links: [{ start: 0, end: 10, targetId: note.id }],
    });
    expect(lines[2]).toMatchObject({ text: '09:00 Fix login', indent: 1 });

    writeAiLogEntry(store, { key: 'other', startMs: at(8, 0), title: 'Earlier', detail: 'one\n\ntwo' }, 'en');
    const id = writeAiLogEntry(store, { key: 'summary-day', startMs: at(10, 0), title: 'Again', detail: '' }, 'en');
    lines = dailyLines(store.getState().dailyNotes, DAY);
    expect(lines.map((l) => l.text)).toEqual([
      'my own line',
      '[[AI Log]]',
      '08:00 Earlier',
      'one',
      'two',
      '10:00 Again',
    ]);
    expect(lines.at(-1)!.id).toBe(id);
    expect(id).toBe(`ai-log-${at(10, 0)}-summary-day`);
    expect(notesOf(store.getState().notes)).toHaveLength(1);
  });

  it('an entry with an end and a task shows the task, its times and the summary blocks', () => {
    const store = createWorkspaceStore();
    const detail = Array.from({ length: 50 }, (_, i) => `Paragraph ${i}`).join('\n\n');
    writeAiLogEntry(
      store,
      { key: 'abc', startMs: at(9, 0), endMs: at(9, 30), title: 'x', detail, task: { id: 't', title: 'Task' } },
      'en',
    );
    const lines = dailyLines(store.getState().dailyNotes, DAY);
    expect(lines[1]).toMatchObject({ text: '[[Task]]', links: [{ start: 0, end: 8, targetId: 'task:t' }] });
    expect(lines[2]).toMatchObject({ text: 'Started 09:00, ended 09:30', indent: 2 });
    expect(lines[3]).toMatchObject({ text: 'Summary', indent: 2 });
    expect(lines.filter((l) => /\.s\d+$/.test(l.id))).toHaveLength(40);
  });

  it('turns a legacy agent block into an entry and removes the block', () => {
    const store = createWorkspaceStore();
    store.setState({
      blocks: [
        {
          id: 'b',
          title: 'AI · Review',
          date: DAY,
          startMin: 840,
          endMin: 885,
          category: 'focus',
          status: 'confirmed',
          description: 'notes\nzarp-island-agent:abc',
        },
      ],
    });
    migrateLegacyAgentBlocks(store, 'en');
    expect(store.getState().blocks).toEqual([]);
    const entry = dailyLines(store.getState().dailyNotes, DAY)[1];
    expect(entry).toMatchObject({ text: '14:00 Review (45 min)', id: `ai-log-${at(14, 0)}-abc-${at(14, 0)}` });
  });
});

describe('companion replies and commit messages', () => {
  const reply = (text: string, extra: Partial<Parameters<typeof cannedCatReply>[0]> = {}) =>
    cannedCatReply({ text, persona: 'quillon', history: [], english: true, ...extra });

  it('answer by the first rule that matches', () => {
    expect(reply("I'm stuck", { step: 'Write intro' })).toBe(
      "Let's only do this first: Write intro. Two minutes is enough to begin.",
    );
    expect(reply('hi there')).toBe("Hey, I'm here. What would you like to talk about?");
    expect(reply('history of x')).toBe(
      "We don't need the whole answer yet. What's one small thing you can choose now?",
    );
    expect(reply("I'm tired", { persona: 'psych' })).toMatch(/^That sounds tiring/);
    expect(reply("I'm tired", { persona: 'friend' })).toMatch(/^I'm here. We can rest/);
    expect(reply("I'm tired")).toMatch(/^You don't have to push the stone/);
    expect(reply('what should I do', { task: 'Draft' })).toBe('“Draft” is here. Want to pick one small step?');
    expect(reply('嗨', { english: false, task: '写作' })).toBe('嘿，我在呢。想聊聊「写作」，还是先从手边的小事开始？');
  });

  it('clean an assistant answer into a commit message', () => {
    expect(cleanCommitMessage('Commit message: fix: typo')).toBe('fix: typo');
    expect(cleanCommitMessage('```text\nfeat: x\n```')).toBe('feat: x');
    expect(cleanCommitMessage('“fix: quote”')).toBe('fix: quote');
    expect(cleanCommitMessage('feat: y\n\n\n\n\nbody\nCo-Authored-By: x\nSigned-off-by: y')).toBe('feat: y\n\nbody');
  });

  it('prompt with at most ten subjects and a cut diff', () => {
    const prompt = commitPrompt(
      { diff: 'd'.repeat(20_000), recent: Array.from({ length: 15 }, (_, i) => `s${i}`), files: [] },
      true,
    );
    expect(prompt).toContain('Diff (truncated):');
    expect(prompt).toContain('- s9\n\n');
    expect(prompt).not.toContain('- s10');
    expect(prompt.endsWith('d'.repeat(16_000))).toBe(true);
    const empty = commitPrompt({ diff: '', recent: [] }, false);
    expect(empty).toContain('(none)');
    expect(empty).toContain('(no textual diff: new or binary files only)');
    expect(empty).toContain('Branch: (detached)');
  });
});
