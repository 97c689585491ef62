// One message of a thread: the person's text, or a reply with its thinking,
// tool steps, answer, proposals and failure.
import { clockRange } from '../calendar/dates';
import type { Locale } from '../shell/i18n';
import {
  OPERATION_APPLIED,
  OPERATION_UNDOING,
  OPERATION_UNDONE,
  operationChangedAnything,
} from '../agent/proposalOperation';
import type { AiOperation, Block, Proposal } from '../workspace/records';
import { calendarText } from '../calendar/texts';
import { AnswerView } from './AnswerView';
import { remoteTargetsOf } from './proposals';
import type { BlockActions } from './OpenUiBlock';
import { referenceLabel } from './references';
import type { ChatMessage } from './threads';
import { chatText, proposalFailureText } from './texts';

interface ProposalProps {
  proposal: Proposal;
  /** The operation its confirmation wrote, when it was confirmed. */
  operation: AiOperation | undefined;
  blocks: readonly Block[];
  locale: Locale;
  onConfirm: (id: string) => void;
  onDiscard: (id: string) => void;
  onUndo: (id: string) => void;
}

function statusText(proposal: Proposal, operation: AiOperation | undefined, locale: Locale): string {
  if (proposal.status === 'applying') return chatText('status_writing', locale);
  if (proposal.status === 'discarded') return chatText('status_discarded', locale);
  if (proposal.status !== 'accepted') return chatText('status_pending', locale);
  if (operation?.status === OPERATION_UNDONE) return chatText('status_undone', locale);
  if (operation?.status === OPERATION_UNDOING) return chatText('undoing', locale);
  if (operation && !operationChangedAnything(operation)) return chatText('status_unchanged', locale);
  return chatText('status_accepted', locale);
}

const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

function ProposalCard({ proposal, operation, blocks, locale, onConfirm, onDiscard, onUndo }: ProposalProps) {
  const made = new Set(list(proposal.blockIds) as string[]);
  const remote = remoteTargetsOf(proposal);
  const titleOf = (id: string) => blocks.find((b) => b.id === id)?.title ?? remote[id]?.title ?? id;
  const seriesDeletes = list(proposal.seriesDeletes) as { seriesId: string; date: string; scope: string }[];
  const updates = list(proposal.updates) as { id: string; startMin?: number; endMin?: number; date?: string }[];
  const deletes = list(proposal.deletes) as string[];
  const workspace = proposal.workspace && typeof proposal.workspace === 'object' ? proposal.workspace : {};
  const status = statusText(proposal, operation, locale);
  const undoable =
    proposal.status === 'accepted' &&
    operation !== undefined &&
    (operation.status === OPERATION_APPLIED || operation.status === OPERATION_UNDOING) &&
    operationChangedAnything(operation);
  return (
    <section className={`chat-proposal ${proposal.status}`} data-testid="chat-proposal">
      <header>
        <strong>{proposal.summary || chatText('proposal_title', locale)}</strong>
        <span className="chat-proposal-status">{status}</span>
      </header>
      <ul>
        {blocks
          .filter((b) => made.has(b.id))
          .map((b) => (
            <li key={b.id}>
              <span className="chat-tag new">{chatText('proposal_new', locale)}</span> {b.title} · {b.date}{' '}
              {clockRange(b.startMin, b.endMin)}
            </li>
          ))}
        {updates.map((u) => (
          <li key={`u-${u.id}`}>
            <span className="chat-tag edit">{chatText('proposal_edit', locale)}</span> {titleOf(u.id)}
            {u.date ? ` · ${u.date}` : ''}
            {u.startMin !== undefined && u.endMin !== undefined ? ` ${clockRange(u.startMin, u.endMin)}` : ''}
          </li>
        ))}
        {deletes.map((id) => (
          <li key={`d-${id}`}>
            <span className="chat-tag delete">{chatText('proposal_delete', locale)}</span> {titleOf(id)}
          </li>
        ))}
        {seriesDeletes.map((d) => (
          <li key={`s-${d.seriesId}`}>
            <span className="chat-tag delete">{chatText('proposal_series_delete', locale)}</span> {titleOf(d.seriesId)}{' '}
            · {d.date} · {calendarText(`scope_${d.scope}` as 'scope_this', {}, locale)}
          </li>
        ))}
        {Object.keys(workspace).length > 0 && <li>{chatText('proposal_workspace', locale)}</li>}
      </ul>
      {proposal.error && <p className="chat-error">{proposalFailureText(proposal.error, locale)}</p>}
      {operation?.error && (
        <p className="chat-error" data-testid="chat-proposal-undo-error">
          {proposalFailureText(operation.error, locale)}
        </p>
      )}
      {undoable && (
        <div className="chat-proposal-actions">
          <button
            type="button"
            data-testid="chat-proposal-undo"
            disabled={operation.status === OPERATION_UNDOING}
            onClick={() => onUndo(proposal.id)}
          >
            {chatText(operation.status === OPERATION_UNDOING ? 'undoing' : 'undo', locale)}
          </button>
        </div>
      )}
      {proposal.status === 'pending' && (
        <div className="chat-proposal-actions">
          <button type="button" className="primary" onClick={() => onConfirm(proposal.id)}>
            {chatText('confirm', locale)}
          </button>
          <button type="button" onClick={() => onDiscard(proposal.id)}>
            {chatText('discard', locale)}
          </button>
        </div>
      )}
    </section>
  );
}

export function ChatMessageView({
  message,
  running,
  proposals,
  operations,
  blocks,
  locale,
  actions,
  onConfirm,
  onDiscard,
  onUndo,
  interrupted = false,
  onResume,
}: {
  message: ChatMessage;
  running: boolean;
  /** The app stopped while this reply ran. */
  interrupted?: boolean;
  /** Takes the interrupted run up again, when the runtime still has it. */
  onResume?: () => void;
  proposals: Record<string, Proposal>;
  /** The AI operation history: a confirmed proposal's operation is found by its id. */
  operations: readonly AiOperation[];
  blocks: readonly Block[];
  locale: Locale;
  actions: BlockActions;
  onConfirm: (id: string) => void;
  onDiscard: (id: string) => void;
  onUndo: (id: string) => void;
}) {
  if (message.role === 'user')
    return (
      <div className="chat-message user" data-testid="chat-user-message">
        <div className="chat-bubble">
          {message.displayText ?? message.text}
          {(message.references ?? []).map((reference) => (
            <span key={`${reference.kind}:${reference.id}`} className="chat-bubble-reference">
              {referenceLabel(reference)}
            </span>
          ))}
          {(message.images ?? []).map((image, i) =>
            image.preview ? <img key={i} className="chat-image-preview" src={image.preview} alt="" /> : null,
          )}
        </div>
      </div>
    );
  const mine = (message.proposalIds ?? (message.proposalId ? [message.proposalId] : []))
    .map((id) => proposals[id])
    .filter((p): p is Proposal => p !== undefined);
  return (
    <div className="chat-message assistant" data-testid="chat-reply">
      {message.thinking && (
        <details className="chat-thinking">
          <summary>{chatText('thinking', locale)}</summary>
          <p>{message.thinking}</p>
        </details>
      )}
      {(message.trace ?? []).length > 0 && (
        <ul className="chat-steps">
          {(message.trace ?? []).map((step) => (
            <li key={step.id} className={step.done ? 'done' : 'running'}>
              <span className="chat-step-mark" aria-hidden="true">
                {step.done ? '✓' : '…'}
              </span>
              {step.label}
              {step.detail && <span className="chat-step-detail"> · {step.detail}</span>}
            </li>
          ))}
        </ul>
      )}
      {message.text !== '' && <AnswerView text={message.text} streaming={running} actions={actions} locale={locale} />}
      {running && message.text === '' && <p className="chat-muted">{chatText('working', locale)}</p>}
      {mine.map((proposal) => (
        <ProposalCard
          key={proposal.id}
          proposal={proposal}
          operation={operations.find((operation) => operation.proposalId === proposal.id)}
          blocks={blocks}
          locale={locale}
          onConfirm={onConfirm}
          onDiscard={onDiscard}
          onUndo={onUndo}
        />
      ))}
      {message.error && <p className={message.stopped ? 'chat-muted' : 'chat-error'}>{message.error}</p>}
      {interrupted && (
        <div className="chat-interrupted">
          <span className="chat-muted">{chatText('interrupted', locale)}</span>
          {onResume && (
            <button type="button" data-testid="chat-resume" onClick={onResume}>
              {chatText('resume', locale)}
            </button>
          )}
        </div>
      )}
    </div>
  );
}
