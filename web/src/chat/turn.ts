// One chat turn: the reply to a user message. It gathers the schedule context
// of the weeks in question and the thread's history (summarised when over
// budget), starts the chosen assistant's run, shows its events as they stream,
// stages its proposals in order, and confirms them by itself only as far as
// the person's approval setting allows.
import { addDays, dateOf, systemZone, weekStart } from '../calendar/dates';
import { connectionsOf } from '../calendar/connections';
import { invoke as ipcInvoke } from '../ipc';
import type { Locale } from '../shell/i18n';
import type { WorkspaceStore } from '../workspace/store';
import type { AiOperation, Thread } from '../workspace/records';
import { OPERATION_UNDONE, operationChangedAnything } from '../agent/proposalOperation';
import { newRecordId } from '../workspace/ids';
import type { ChatAgentService, AgentRunEvent, ChatStartRequest, RunOutcome } from './agentService';
import { approvalRequestOf, type ApprovalStore } from './approvals';
import {
  HOSTED_BASE_URL,
  IN_APP_AGENT_ID,
  assistantOf,
  chosenModel,
  modelOptionsOf,
  runAgentId,
  runApprovalMode,
  sessionKey,
  usageKey,
  type AssistantChoice,
} from './assistant';
import { choiceSnapshot, withModelChange } from './agentOptions';
import { cursorFailure } from './cursorFailures';
import { imageOwner, imagesForTurn, type ChatImage } from './images';
import { compactHistory, inAppFixedBytes, type CompactionBudget, type HistoryMessage } from './compaction';
import { isGreeting } from './calendarsToRead';
import { readTurnCalendars } from './calendarEvents';
import { readLinkedBlocks } from './linkedBlocks';
import { confirmWithCalendar, type CalendarWriter } from './proposalWrites';
import { expandLocalRepeats } from '../calendar/blocks/localRepeats';
import type { TimeBlock } from '../calendar/blocks/timeBlock';
import type { ExternalEvent } from '../calendar/types';
import { SequenceGate } from '../agent/sequenceGate';
import { proposalChangeFacts, shouldAutoConfirm, type TurnItem } from './autoConfirm';
import { agentProposalOf, discardProposal, ProposalCheckError, stageProposal, type AgentProposal } from './proposals';
import { chatText, proposalFailureText } from './texts';
import { modelFailureText } from './modelFailures';
import {
  addUserMessage,
  appendAgentText,
  attachProposal,
  beginAgentTurn,
  clearAgentSession,
  clearThreadSessions,
  completeToolStep,
  failAgent,
  finishAgentTurn,
  messagesOf,
  pushThought,
  pushToolStep,
  replaceAgentText,
  setAgentRun,
  updateThread,
  setAgentSession,
  setThreadMemory,
  type ChatMessage,
} from './threads';
import { toolDetail, toolLabel } from './toolSteps';
import { turnWeeks } from './weeks';
import { messageWithReferences } from './references';
import type { RunTracker } from './chatRequests';

type Invoke = <T>(command: string, args?: Record<string, unknown>) => Promise<T>;

export interface TurnDeps {
  store: WorkspaceStore;
  service: ChatAgentService;
  approvals: ApprovalStore;
  locale: Locale;
  invoke?: Invoke;
  now?: () => number;
  timeZone?: () => string;
  /** A "usage" event of the turn, with the usage key of the turn's assistant and whether it bills by API tokens. */
  onUsage?: (threadId: string, event: AgentRunEvent, providerKey: string, api: boolean) => void;
  /** Called when a run ends, for the usage meters to read again. */
  onRunEnd?: () => void;
  /** The calendar's audited writes, for a proposal that changes outside events. */
  calendarWriter?: () => CalendarWriter | undefined;
  /** The cloud model runner that the "managed" assistant's runs go to; without it that assistant cannot run. */
  cloud?: ChatAgentService;
}

const PROPOSAL_STATUS: Record<string, [string, string]> = {
  pending: ['待确认', 'Waiting for confirmation'],
  applying: ['写入中', 'Writing'],
  accepted: ['已接受', 'Accepted'],
  discarded: ['已取消', 'Cancelled'],
};

interface Controller {
  threadId: string;
  /** Where the turn's run goes: the agent service, or the cloud runner for the managed assistant. */
  service: ChatAgentService;
  runId?: string;
  cancelled: boolean;
  key: string;
  /** The schedule items the turn read: what its proposals may name. */
  items: TurnItem[];
  /** The outside events behind the turn's external items. */
  events: ExternalEvent[];
  track?: RunTracker;
  /** The assistant, model and picks the turn started with (choiceSnapshot). */
  startedWith: string;
  /** The usage key of the turn's assistant. */
  usageKey: string;
}

const controllers = new Map<string, Controller>();

export const runningTurn = (messageId: string) => controllers.has(messageId);

/** The history a turn sends: from the last fresh start up to the message, with each reply's status notes. */
export function turnHistory(
  messages: readonly ChatMessage[],
  upTo: string,
  proposals: Record<string, { status: string; error?: string }>,
  locale: Locale,
  operations: readonly AiOperation[] = [],
): HistoryMessage[] {
  const end = messages.findIndex((m) => m.id === upTo);
  const before = messages.slice(0, end < 0 ? messages.length : end);
  let start = 0;
  before.forEach((m, i) => {
    if (m.role === 'user' && m.context === 'fresh') start = i;
  });
  const history: HistoryMessage[] = [];
  for (const m of before.slice(start)) {
    if (m.steeringFor) continue;
    let text = m.text;
    if (m.role === 'assistant') {
      if (m.error && !m.stopped)
        text +=
          locale === 'zh'
            ? '\n[回复状态：运行中断，内容可能不完整]'
            : '\n[Reply status: interrupted, the reply may be incomplete]';
      const proposal = m.proposalId ? proposals[m.proposalId] : undefined;
      if (proposal) {
        const operation = operations.find((each) => each.proposalId === m.proposalId);
        const status =
          proposal.status === 'pending' && proposal.error
            ? ['写入失败，待重试', 'Write failed, will retry']
            : proposal.status === 'accepted' && operation?.status === OPERATION_UNDONE
              ? ['已撤销，不再生效', 'Undone, no longer applied']
              : proposal.status === 'accepted' && operation && !operationChangedAnything(operation)
                ? ['未写入任何改动。', 'No changes were written.']
                : PROPOSAL_STATUS[proposal.status];
        if (status) text += locale === 'zh' ? `\n[提案状态：${status[0]}]` : `\n[Proposal status: ${status[1]}]`;
      }
    }
    if (text.trim() === '') continue;
    history.push({ id: m.id, role: m.role, text });
  }
  return history;
}

interface ScheduleInput {
  text: string;
  today: string;
  timeZone: string;
  now: number;
  /** The memory summary and the last history messages, newest first, each with the day it was written. */
  earlier: { text: string; date: string }[];
}

/**
 * The turn's schedule context: the workspace's own blocks and the outside
 * calendars' events of the weeks in question. Throws TooManyWeeks past seven
 * weeks, and the calendar read's failures.
 */
export async function scheduleContext(
  store: WorkspaceStore,
  input: ScheduleInput,
  locale: Locale,
  call: Invoke,
  onEvents?: (events: ExternalEvent[]) => void,
): Promise<Record<string, unknown>> {
  const state = store.getState();
  const greeting = isGreeting(input.text);
  const weeks = greeting
    ? []
    : turnWeeks({
        text: input.text,
        today: input.today,
        page: { date: input.today, view: 'week' },
        earlier: input.earlier,
        locale,
      });
  const inWeeks = (date: string) => weeks.includes(weekStart(date));
  const calendars = await readTurnCalendars({
    call,
    text: input.text,
    weeks,
    zone: input.timeZone,
    locale,
    connections: () => connectionsOf(store.getState().connections),
  });
  onEvents?.(calendars.events);
  const linked = await readLinkedBlocks({
    call,
    blocks: state.blocks.filter((block) => inWeeks(block.date)),
    zone: input.timeZone,
    locale,
    connections: connectionsOf(store.getState().connections),
  });
  const first = weeks.length > 0 ? [...weeks].sort()[0] : input.today;
  const last = weeks.length > 0 ? addDays([...weeks].sort()[weeks.length - 1], 6) : input.today;
  const local = state.blocks.filter((block) => block.status === 'confirmed' && !block.calendarProvider);
  // A repeating block shows on each of its dates; an occurrence is deleted through its series.
  const blocks = expandLocalRepeats(local as TimeBlock[], first, last)
    .filter((block) => inWeeks(block.date))
    .map((block) => ({
      id: block.id,
      title: block.title,
      date: block.date,
      startMin: block.startMin,
      endMin: block.endMin,
      allDay: block.allDay === true,
      source: 'timebox',
      category: block.category,
      calendarId: null,
      eventId: null,
      canUpdate: !block.localSeriesId,
      canDelete: !block.localSeriesId,
      canDeleteRecurring: Boolean(block.localSeriesId),
      syncIssue: null,
      linkedTask: block.taskId ?? null,
    }));
  return {
    pluginContext: {},
    schedulingStyle: state.schedulingStyle,
    locale,
    today: input.today,
    timeZone: input.timeZone,
    now: new Date(input.now).toISOString(),
    coveredWeeks: weeks,
    unverifiedProviders: calendars.unverifiedProviders,
    calendarReadScope: calendars.calendarReadScope,
    linkedReadScope: linked.linkedReadScope,
    unverifiedLinkedSources: linked.unverifiedLinkedSources,
    items: [...blocks, ...calendars.items],
    workspace: {
      current: { kind: 'calendar', date: input.today },
      projects: state.projects.filter((p) => !p.archived).map((p) => ({ id: p.id, name: p.name })),
      tasks: state.tasks
        .filter((t) => t.status !== 'done')
        .map((t) => ({
          id: t.id,
          title: t.title,
          projectId: t.projectId,
          hours: t.hours,
          stage: t.inboxStage ?? null,
        })),
    },
    noteLibrary: [],
    taskLibrary: [],
    operationHistory: [],
  };
}

/** A text buffer flushed to the store at most every 50 ms, and before any other event. */
function streamBuffer(flush: (text: string, thought: string) => void) {
  let text = '';
  let thought = '';
  let timer: ReturnType<typeof setTimeout> | undefined;
  const now = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
    if (text || thought) flush(text, thought);
    text = '';
    thought = '';
  };
  return {
    add(kind: 'text' | 'thought', piece: string) {
      if (kind === 'text') text += piece;
      else thought += piece;
      timer ??= setTimeout(now, 50);
    },
    flush: now,
  };
}

/**
 * Sends a user message to the chosen assistant and runs the reply. Resolves
 * with the reply's message id once the turn has ended (done, failed or stopped).
 */
export async function sendTurn(
  deps: TurnDeps,
  threadId: string,
  text: string,
  extra: Partial<ChatMessage> = {},
  track?: RunTracker,
  attached: readonly ChatImage[] = [],
): Promise<string> {
  const { store } = deps;
  const state = store.getState();
  // Throws ImageRefused, before anything is written, for images attached under another owner.
  const images = imagesForTurn(attached, imageOwner(state, threadId), deps.locale);
  const previews = attached.map(({ mimeType, preview }) => ({ mimeType, preview }));
  const user = addUserMessage(store, threadId, text, previews.length > 0 ? { ...extra, images: previews } : extra);
  const model = chosenModel(assistantOf(state.agent), state);
  const reply = beginAgentTurn(store, threadId, model || undefined);
  await runReply(deps, threadId, user, reply.id, { track, images });
  return reply.id;
}

/** Whether a reply was left without an end: the app stopped while it ran. */
export function isInterrupted(message: ChatMessage, running: readonly string[]): boolean {
  return message.role === 'assistant' && message.completedAt === undefined && !running.includes(message.id);
}

/**
 * Takes up a reply that was running when the app stopped: the same message
 * again, asking the runtime for the interrupted run `runId` so that it goes
 * on where it was instead of starting over.
 */
export async function resumeTurn(deps: TurnDeps, threadId: string, replyId: string, runId: string): Promise<void> {
  const { store } = deps;
  const messages = messagesOf(store.getState().threads[threadId]);
  const at = messages.findIndex((m) => m.id === replyId);
  const user = messages
    .slice(0, Math.max(at, 0))
    .reverse()
    .find((m) => m.role === 'user' && !m.steeringFor);
  if (at < 0 || !user || runningTurn(replyId)) return;
  updateThread(store, threadId, (thread) => ({
    messages: messagesOf(thread).map((m) =>
      m.id === replyId
        ? {
            ...m,
            text: '',
            thinking: undefined,
            error: undefined,
            stopped: undefined,
            completedAt: undefined,
            trace: [],
          }
        : m,
    ),
  }));
  store.setState((s) => ({ runningAgentMessageIds: [...s.runningAgentMessageIds, replyId] }));
  await runReply(deps, threadId, user, replyId, { recoverRunId: runId });
}

async function runReply(
  deps: TurnDeps,
  threadId: string,
  user: ChatMessage,
  replyId: string,
  options: { track?: RunTracker; recoverRunId?: string; images?: ChatStartRequest['images'] },
): Promise<void> {
  const { store, locale } = deps;
  const { track } = options;
  const text = user.text;
  const extra: Partial<ChatMessage> = user;
  const call: Invoke = deps.invoke ?? ((command, args) => ipcInvoke(command, args));
  const now = deps.now ?? Date.now;
  const zone = deps.timeZone?.() ?? systemZone();
  const state = store.getState();
  const thread = state.threads[threadId];
  const choice = assistantOf(state.agent);
  const model = chosenModel(choice, state);
  const reply = { id: replyId };
  const fail = (message: string, stopped = false) => failAgent(store, threadId, reply.id, message, stopped);
  if (!thread) {
    fail(chatText('missing_thread', locale));
    return;
  }
  if (choice.kind === 'local' || (choice.kind === 'managed' && !deps.cloud)) {
    fail(chatText('choose_first', locale));
    return;
  }
  const service = choice.kind === 'managed' && deps.cloud ? deps.cloud : deps.service;

  const approvalMode = runApprovalMode(choice, state.agentApprovalMode);
  const key = sessionKey(choice, state, state.chatMode, approvalMode, threadId);
  const controller: Controller = {
    threadId,
    service,
    cancelled: false,
    key,
    items: [],
    events: [],
    track,
    startedWith: choiceSnapshot(state),
    usageKey: usageKey(choice, state),
  };
  controllers.set(reply.id, controller);
  track?.('starting');
  try {
    const today = dateOf(now(), zone);
    const messages = messagesOf(store.getState().threads[threadId]);
    const memory = (thread.memory ?? {}) as { summary?: string; throughId?: string };
    const earlier = [
      ...messages
        .filter((m) => m.id !== user.id)
        .slice(-6)
        .reverse()
        .map((m) => ({ text: m.text, date: dateOf(m.createdAt, zone) })),
      ...(memory.summary ? [{ text: memory.summary, date: today }] : []),
    ];
    const schedule = await scheduleContext(
      store,
      { text, today, timeZone: zone, now: now(), earlier },
      locale,
      call,
      (events) => (controller.events = events),
    );
    if (controller.cancelled) return;
    controller.items = schedule.items as TurnItem[];
    const fresh = extra.context === 'fresh';
    const history = fresh
      ? []
      : turnHistory(messages, user.id, store.getState().proposals, locale, store.getState().aiOperations);
    const memoryUsed =
      memory.summary && memory.throughId && messages.some((m) => m.id === memory.throughId) ? memory.summary : '';
    const keptHistory = memoryUsed ? history.slice(history.findIndex((m) => m.id === memory.throughId) + 1) : history;
    const expectedByok = choice.kind === 'byok' ? { baseUrl: choice.baseUrl, model: choice.model } : undefined;
    const modelOptions = modelOptionsOf(choice, state);
    const base: Omit<ChatStartRequest, 'history'> = {
      agentId: runAgentId(choice),
      message: messageWithReferences(text, extra.references ?? []),
      scheduleJson: JSON.stringify(schedule),
      memorySummary: memoryUsed,
      ...((choice.kind === 'cli' || choice.kind === 'managed') && model ? { model } : {}),
      modelOptions,
      mode: state.chatMode,
      approvalMode,
      ...(expectedByok ? { expectedByok } : {}),
      images: options.images ?? [],
      threadId,
      messageId: reply.id,
    };
    let budget: CompactionBudget = { kind: 'characters' };
    if (choice.kind === 'byok' && choice.baseUrl !== HOSTED_BASE_URL) {
      const status = await call<{ baseUrl?: string; model?: string; contextWindowTokens?: number | null }>(
        'agent_byok_status',
      ).catch(() => undefined);
      const same =
        status?.baseUrl?.replace(/\/+$/, '') === choice.baseUrl.replace(/\/+$/, '') && status?.model === choice.model;
      if (same && typeof status?.contextWindowTokens === 'number')
        budget = { kind: 'window', tokens: status.contextWindowTokens, fixedBytes: inAppFixedBytes(text, schedule) };
    }
    // The hosted model takes the history as it is; only agents and the in-app agent summarise it.
    const compacted =
      choice.kind === 'managed'
        ? { history: keptHistory, summary: memoryUsed, throughId: undefined }
        : await compactHistory({
            history: keptHistory,
            summary: memoryUsed,
            budget,
            locale,
            summarize: (chunk, previousSummary) =>
              call<string>('agent_compact', {
                request: {
                  runId: crypto.randomUUID(),
                  agentId: runAgentId(choice),
                  history: chunk.map(({ role, text: turnText }) => ({ role, text: turnText })),
                  expectedByok: expectedByok ?? null,
                  modelOptions,
                  previousSummary,
                },
              }),
          });
    if (compacted.throughId) setThreadMemory(store, threadId, compacted.summary, compacted.throughId);
    if (controller.cancelled) return;
    const resume = fresh ? undefined : state.agentSessions[key];
    const request: ChatStartRequest = {
      ...base,
      history: compacted.history.map(({ role, text: turnText }) => ({ role, text: turnText })),
      memorySummary: compacted.summary,
      ...(typeof resume === 'string' ? { resume } : {}),
      ...(options.recoverRunId ? { recoverRunId: options.recoverRunId } : {}),
    };

    const outcome = await runEvents(deps, controller, reply.id, request);
    if (controller.cancelled) return;
    finishReply(deps, controller, reply.id, outcome, choice);
  } catch (error) {
    if (!controller.cancelled) {
      clearAgentSession(store, key);
      fail(modelFailureText(error, locale));
    }
  } finally {
    controllers.delete(reply.id);
    if (controller.runId) deps.approvals.endRun(controller.runId);
    track?.(null);
    deps.onRunEnd?.();
  }
}

async function runEvents(
  deps: TurnDeps,
  controller: Controller,
  messageId: string,
  request: ChatStartRequest,
): Promise<RunOutcome> {
  const { store, locale } = deps;
  const { threadId, service } = controller;
  const held: AgentRunEvent[] = [];
  let refused: string | undefined;
  const gate = new SequenceGate<AgentProposal>(
    (proposal, sequence) => {
      if (refused === undefined) refused = takeProposal(deps, controller, messageId, proposal, sequence);
      // A proposal that fails its checks ends the turn with the check's text.
      if (refused !== undefined && controller.runId) void service.stop(controller.runId).catch(() => undefined);
      // A reply taken up again starts after the proposals it already holds.
    },
    messagesOf(store.getState().threads[threadId]).find((m) => m.id === messageId)?.proposalCursor ?? 0,
  );
  const buffer = streamBuffer((text, thought) => {
    if (text) appendAgentText(store, threadId, messageId, text);
    if (thought) pushThought(store, threadId, messageId, thought);
  });
  let ended: RunOutcome | undefined;

  const handle = (event: AgentRunEvent) => {
    if (event.kind === 'text' || event.kind === 'thought') {
      if (typeof event.text === 'string') buffer.add(event.kind, event.text);
      return;
    }
    buffer.flush();
    switch (event.kind) {
      case 'toolCall': {
        const name = typeof event.name === 'string' ? event.name : '';
        const input = typeof event.input === 'string' ? event.input : '';
        const detail = toolDetail(name, input);
        pushToolStep(store, threadId, messageId, {
          id: String(event.id),
          name,
          label: toolLabel(name, locale),
          ...(detail ? { detail } : {}),
          done: false,
        });
        break;
      }
      case 'toolResult':
        completeToolStep(store, threadId, messageId, String(event.id));
        break;
      case 'approvalRequest': {
        const request = approvalRequestOf(event, threadId);
        if (request) deps.approvals.add(request);
        break;
      }
      case 'approvalExpired':
        deps.approvals.remove(event.runId, String(event.requestId));
        pushToolStep(store, threadId, messageId, {
          id: `denied-${String(event.requestId)}`,
          name: '',
          label: chatText('step_denied', locale),
          done: true,
        });
        break;
      case 'usage':
        // The in-app agent's runs bill by the model API's tokens.
        deps.onUsage?.(threadId, event, controller.usageKey, request.agentId === IN_APP_AGENT_ID);
        break;
      case 'proposal': {
        const proposal = agentProposalOf(event);
        if (store.getState().chatMode === 'agent' && proposal) gate.push(proposal.sequence ?? gate.cursor, proposal);
        break;
      }
      case 'session':
        if (typeof event.sessionId === 'string') setAgentSession(store, controller.key, event.sessionId);
        break;
      case 'modelChanged': {
        // The agent's own switch is kept only while the person has not picked something else meanwhile.
        const now = store.getState();
        if (typeof event.model === 'string' && choiceSnapshot(now) === controller.startedWith)
          store.setState(withModelChange(assistantOf(now.agent), now, event.model, event.options));
        break;
      }
      case 'done':
      case 'error':
        ended = {
          kind: event.kind,
          message: typeof event.message === 'string' ? event.message : '',
          reply: typeof event.message === 'string' && event.kind === 'done' ? event.message : undefined,
          sessionId: typeof event.sessionId === 'string' ? event.sessionId : null,
          proposals: Array.isArray(event.proposals) ? event.proposals : [],
        };
        break;
    }
  };

  const unsubscribe = await service.subscribe((event) => {
    if (controller.runId === undefined) held.push(event);
    else if (event.runId === controller.runId) handle(event);
  });
  try {
    const { runId } = await service.start(request);
    controller.runId = runId;
    controller.track?.(runId);
    setAgentRun(store, threadId, { id: runId, messageId });
    if (controller.cancelled) {
      await service.stop(runId).catch(() => undefined);
      return { kind: 'error', message: '' };
    }
    for (const event of held.splice(0)) if (event.runId === runId) handle(event);
    const outcome = await service.wait(runId);
    buffer.flush();
    if (outcome.kind === 'done')
      for (const p of outcome.proposals ?? []) handle({ kind: 'proposal', runId, ...(p as object) });
    if (refused !== undefined) throw new Error(refused);
    return ended ?? outcome;
  } finally {
    buffer.flush();
    unsubscribe();
  }
}

function takeProposal(
  deps: TurnDeps,
  controller: Controller,
  messageId: string,
  proposal: AgentProposal,
  sequence: number,
): string | undefined {
  try {
    const staged = stageProposal(deps.store, messageId, proposal, {
      items: controller.items as unknown as Record<string, unknown>[],
      events: controller.events,
    });
    attachProposal(deps.store, controller.threadId, messageId, staged.id, sequence + 1);
    return undefined;
  } catch (error) {
    clearAgentSession(deps.store, controller.key);
    return error instanceof ProposalCheckError
      ? proposalFailureText(error.code, deps.locale)
      : modelFailureText(error, deps.locale);
  }
}

const isCursor = (choice: AssistantChoice) => choice.kind === 'cli' && choice.id === 'cursor';

function finishReply(
  deps: TurnDeps,
  controller: Controller,
  messageId: string,
  outcome: RunOutcome,
  choice: AssistantChoice,
) {
  const { store, locale } = deps;
  const { threadId } = controller;
  const message = messagesOf(store.getState().threads[threadId]).find((m) => m.id === messageId);
  const streamed = message?.text ?? '';
  if (outcome.kind === 'error') {
    clearAgentSession(store, controller.key);
    const cursor = isCursor(choice) ? cursorFailure(streamed, outcome.message, locale) : undefined;
    if (cursor) {
      replaceAgentText(store, threadId, messageId, cursor.reply);
      failAgent(store, threadId, messageId, cursor.error);
      return;
    }
    if (outcome.message === '') failAgent(store, threadId, messageId, chatText('stopped', locale), true);
    else
      failAgent(
        store,
        threadId,
        messageId,
        modelFailureText(outcome.message, locale) || chatText('run_failed', locale),
      );
    return;
  }
  const final = outcome.reply?.trim() ? outcome.reply : streamed;
  const cursor = isCursor(choice) ? cursorFailure(final, '', locale) : undefined;
  if (cursor) {
    // The reply broke off: what came before the error line stays, its proposals wait for the person.
    replaceAgentText(store, threadId, messageId, cursor.reply);
    if (outcome.sessionId) setAgentSession(store, controller.key, outcome.sessionId);
    failAgent(store, threadId, messageId, cursor.error);
    return;
  }
  if (final.trim() === '' && !message?.thinking)
    replaceAgentText(store, threadId, messageId, chatText('no_reply', locale));
  else replaceAgentText(store, threadId, messageId, final);
  if (outcome.sessionId) setAgentSession(store, controller.key, outcome.sessionId);
  finishAgentTurn(store, threadId, messageId);
  autoConfirm(deps, controller, messageId, choice, dateOf(Date.now(), deps.timeZone?.() ?? systemZone()));
}

/** Confirms the reply's new proposals when the person's approval setting allows it (never in "request"). */
function autoConfirm(
  deps: TurnDeps,
  controller: Controller,
  messageId: string,
  choice: AssistantChoice,
  today: string,
) {
  const { store } = deps;
  const state = store.getState();
  for (const proposal of Object.values(state.proposals)) {
    if (proposal.messageId !== messageId) continue;
    const confirm = shouldAutoConfirm({
      approvalMode: state.agentApprovalMode,
      agentId: runAgentId(choice),
      chatMode: state.chatMode,
      proposal: { status: proposal.status, generating: proposal.generating === true, error: proposal.error },
      facts: proposalChangeFacts(proposal, controller.items, state.blocks),
    });
    if (confirm) void confirmWithCalendar(store, proposal.id, today, deps.calendarWriter?.());
  }
}

/** Stops a running reply: its run, its proposals and the thread's sessions. */
export async function stopTurn(deps: TurnDeps, messageId: string): Promise<void> {
  const controller = controllers.get(messageId);
  if (!controller) return;
  controller.cancelled = true;
  if (controller.runId) await controller.service.stop(controller.runId).catch(() => undefined);
  for (const proposal of Object.values(deps.store.getState().proposals))
    if (proposal.messageId === messageId) discardProposal(deps.store, proposal.id);
  clearThreadSessions(deps.store, controller.threadId);
  failAgent(deps.store, controller.threadId, messageId, chatText('stopped', deps.locale), true);
}

export const AGENT_STEERING_UNAVAILABLE = 'AGENT_STEERING_UNAVAILABLE';

/**
 * Sends a message into a running in-app agent reply: it appears before the
 * reply (marked as steering it) and goes to the run as a steer. Throws
 * AGENT_STEERING_UNAVAILABLE when the run takes none.
 */
export async function steerTurn(deps: TurnDeps, threadId: string, replyId: string, text: string): Promise<void> {
  const { store } = deps;
  const controller = controllers.get(replyId);
  // A turn on the cloud runner takes no steers; every other goes through the agent service.
  const service = deps.cloud && controller?.service === deps.cloud ? deps.cloud : deps.service;
  if (!controller?.runId || !service.steer || text.trim() === '') throw new Error(AGENT_STEERING_UNAVAILABLE);
  const message: ChatMessage = {
    id: newRecordId('msg'),
    role: 'user',
    text,
    createdAt: Date.now(),
    steeringFor: replyId,
  };
  const insert = (thread: Thread) => {
    const messages = messagesOf(thread);
    const at = messages.findIndex((m) => m.id === replyId);
    return { messages: [...messages.slice(0, at), message, ...messages.slice(at)] };
  };
  updateThread(store, threadId, insert);
  try {
    await service.steer(controller.runId, { id: message.id, text });
  } catch {
    updateThread(store, threadId, (thread) => ({ messages: messagesOf(thread).filter((m) => m.id !== message.id) }));
    throw new Error(AGENT_STEERING_UNAVAILABLE);
  }
}
