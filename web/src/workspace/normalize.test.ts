import { describe, expect, it } from 'vitest';
import { INTERRUPTED_OPERATION_MESSAGE, normalizeLoadedDocument } from './normalize';
import { defaultWorkspaceState, type WorkspaceState } from './state';

const store: WorkspaceState = {
  ...defaultWorkspaceState(),
  agentApprovalMode: 'auto',
  notes: [{ id: 'kept' }],
  codexModelId: 'store-codex',
  cursorModelId: 'store-cursor',
  sidebarGlass: true,
  trayTitleStyle: 'short',
};

const load = (loaded: Record<string, unknown>) => normalizeLoadedDocument(loaded, store);

describe('a loaded document', () => {
  it.each([
    ['displayName of spaces', { displayName: '  ' }, { displayName: '本地' }],
    ['displayName with spaces around', { displayName: '  Ann ' }, { displayName: 'Ann' }],
    ['agentApprovalMode "never"', { agentApprovalMode: 'never' }, { agentApprovalMode: 'auto' }],
    ['agentApprovalMode "full"', { agentApprovalMode: 'full' }, { agentApprovalMode: 'full' }],
    ['notes that are not a list', { notes: { a: 1 } }, { notes: [{ id: 'kept' }] }],
    ['aiLogSummaryPrompt that is not a text', { aiLogSummaryPrompt: 5 }, { aiLogSummaryPrompt: '' }],
    [
      'flags that are not booleans',
      { sidebarGlass: 1, reduceMotion: 'yes', referenceBrackets: true },
      { sidebarGlass: true, reduceMotion: false, referenceBrackets: true },
    ],
    ['popoverGlass other than true', { popoverGlass: 1 }, { popoverGlass: false }],
    [
      'tray flags other than false',
      { trayVisible: 0, trayShowRemaining: false },
      { trayVisible: true, trayShowRemaining: false },
    ],
    ['an unknown trayTitleStyle', { trayTitleStyle: 'long' }, { trayTitleStyle: 'short' }],
    ['a known trayTitleStyle', { trayTitleStyle: 'full' }, { trayTitleStyle: 'full' }],
    ['chatMode "plan"', { chatMode: 'plan' }, { chatMode: 'agent' }],
    [
      'codexModelId missing, Codex options set',
      { agentModelOptions: { codex: { model: 'gpt-x' } } },
      { codexModelId: 'gpt-x' },
    ],
    ['neither Codex setting', {}, { codexModelId: 'store-codex', cursorModelId: 'store-cursor' }],
    [
      'no externalAgent',
      {},
      { externalAgent: { grants: [], ledger: { handles: [], changeSets: [], operations: [], idempotency: [] } } },
    ],
    [
      'threads and history of the wrong kind',
      { threads: [], history: {}, activeByScope: null },
      { threads: {}, history: [], activeByScope: {} },
    ],
    ['blocks that are not a list', { blocks: {} }, { blocks: undefined }],
    [
      'taskSync over its defaults',
      { taskSync: { todoist: { enabled: true } } },
      { taskSync: { todoist: { enabled: true } } },
    ],
  ])('%s', (_, loaded, expected) => {
    const next = load(loaded);
    for (const [key, value] of Object.entries(expected)) expect(next[key as keyof WorkspaceState]).toEqual(value);
  });

  it('cuts aiLogSummaryPrompt to 12,000 characters without splitting a character', () => {
    expect(load({ aiLogSummaryPrompt: 'a'.repeat(12_001) }).aiLogSummaryPrompt).toHaveLength(12_000);
    const emoji = load({ aiLogSummaryPrompt: '😀'.repeat(12_001) }).aiLogSummaryPrompt!;
    expect(Array.from(emoji)).toHaveLength(12_000);
  });

  it('marks work that was running when the program ended as interrupted', () => {
    const next = load({
      aiActivities: [
        { id: 'x', status: 'running' },
        { id: 'y', status: 'done' },
      ],
      aiOperations: [
        { id: 'o', status: 'applying' },
        { id: 'u', status: 'undoing' },
        { id: 'k', status: 'applied' },
      ],
      proposals: { p: { id: 'p', status: 'applying' }, q: { id: 'q', status: 'pending' } },
    });
    expect(next.aiActivities!.map((a) => a.status)).toEqual(['interrupted', 'done']);
    expect(next.aiOperations!.map((o) => [o.status, o.error])).toEqual([
      ['interrupted', INTERRUPTED_OPERATION_MESSAGE],
      ['interrupted', INTERRUPTED_OPERATION_MESSAGE],
      ['applied', undefined],
    ]);
    expect(next.proposals!.p.status).toBe('interrupted');
    expect(next.proposals!.q.status).toBe('pending');
  });
});
