// Whether a chat turn's new proposal is written without the user's click.
// It follows the user's own approval setting, never the mode a run was
// started with: the in-app agent runs with "full" so that its tool calls need
// no answer, but that says nothing about writing their proposals.
import { IN_APP_AGENT_ID } from '../agent/runTypes';
import type { AgentApprovalMode } from '../workspace/document';
import { isPlainObject, type Block, type Proposal } from '../workspace/records';

/** Command-line agents whose proposals may be confirmed on their own. */
export const AUTO_CONFIRM_CLI_AGENTS: readonly string[] = [
  'claude',
  'codex',
  'opencode',
  'cursor',
  'kimi',
  'codebuddy',
  'qwen',
  'copilot',
  'antigravity',
];

// These two never ask before a tool call even in "full"; their proposals get
// the careful rule.
const FULL_READS_AS_AUTO: readonly string[] = ['qwen', 'copilot'];

/** What a proposal would change, as far as confirming it on its own goes. */
export interface ProposalChangeFacts {
  /** Removes anything: blocks, events or occurrences of a series. */
  deletes: boolean;
  /** Replaces or appends to a note's text. */
  changesNoteBody: boolean;
  /** Creates or changes anything outside the local blocks (a calendar provider's event). */
  touchesRemote: boolean;
}

export interface AutoConfirmInput {
  /** The user's `agentApprovalMode` setting. */
  approvalMode: AgentApprovalMode;
  agentId: string;
  chatMode: string;
  proposal: { status: string; generating: boolean; error?: string | null };
  facts: ProposalChangeFacts;
}

export function shouldAutoConfirm(input: AutoConfirmInput): boolean {
  const { agentId, chatMode, proposal, facts } = input;
  if (chatMode !== 'agent') return false;
  if (agentId !== IN_APP_AGENT_ID && !AUTO_CONFIRM_CLI_AGENTS.includes(agentId)) return false;
  if (proposal.status !== 'pending' || proposal.generating || proposal.error) return false;
  const mode = input.approvalMode === 'full' && FULL_READS_AS_AUTO.includes(agentId) ? 'auto' : input.approvalMode;
  switch (mode) {
    case 'full':
      return true;
    case 'auto':
      return !facts.deletes && !facts.changesNoteBody && !facts.touchesRemote;
    default:
      return false;
  }
}

/** The turn's schedule item a proposal may name (the `items` of its schedule context). */
export interface TurnItem {
  id: string;
  source?: string;
  calendarId?: string | null;
  eventId?: string | null;
}

const list = (value: unknown): Record<string, unknown>[] =>
  Array.isArray(value) ? value.filter((v): v is Record<string, unknown> => typeof v === 'object' && v !== null) : [];

const nonEmpty = (value: unknown) => Array.isArray(value) && value.length > 0;

const filled = (value: unknown) => typeof value === 'string' && value.trim() !== '';

const REMOTE_FIELDS = ['calendarProvider', 'calendarId', 'eventId', 'remoteEventId', 'remoteCreateId'];

function isLocalItem(item: TurnItem | undefined): boolean {
  if (!item) return false; // a target the turn never read counts as someone else's
  return item.source === 'timebox' && !filled(item.calendarId) && !filled(item.eventId);
}

/**
 * Reads the facts from a proposal as the chat stores it (proposals.ts): its
 * new blocks by id in `blocks`, block deletes in `deletes`, series deletes in
 * `seriesDeletes`, the workspace lists under `workspace`, the outside events
 * it changes in `remoteTargets`; and from the items the turn read.
 */
export function proposalChangeFacts(
  proposal: Proposal,
  items: readonly TurnItem[],
  blocks: readonly Block[],
): ProposalChangeFacts {
  const byId = new Map(items.map((item) => [item.id, item]));
  const workspace = isPlainObject(proposal.workspace) ? proposal.workspace : {};
  const made = new Set(Array.isArray(proposal.blockIds) ? proposal.blockIds : []);
  const newRemote = blocks.some((block) => made.has(block.id) && REMOTE_FIELDS.some((field) => filled(block[field])));
  const updatesRemote = list(proposal.updates).some(
    (update) => !isLocalItem(byId.get(String(update.id))) || REMOTE_FIELDS.some((field) => filled(update[field])),
  );
  const remoteTargets = isPlainObject(proposal.remoteTargets) && Object.keys(proposal.remoteTargets).length > 0;
  return {
    deletes: nonEmpty(proposal.deletes) || nonEmpty(proposal.seriesDeletes),
    changesNoteBody: list(workspace.noteUpdates).some(
      (update) => update.body !== undefined || update.append !== undefined,
    ),
    touchesRemote: newRemote || updatesRemote || remoteTargets,
  };
}
