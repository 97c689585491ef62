// The AI chat: a side panel of the main window with the thread, the replies
// as they stream, their tool steps and proposals, the approval cards and the
// usage of the chosen assistant.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { calendarControllerOf } from '../calendar/controller';
import { dateOf, systemZone } from '../calendar/dates';
import type { Locale } from '../shell/i18n';
import { useStoreValue } from '../workspace/WorkspaceProvider';
import type { Workspace } from '../workspace/workspace';
import { chatAgentService } from './agentService';
import { assistantLabel, assistantOf, usageKey } from './assistant';
import { ApprovalCards } from './ApprovalCards';
import { ChatMessageView } from './ChatMessageView';
import { approvalStore, chatUsage, shownUsage } from './chatRuntime';
import { onChatRequest } from './chatRequests';
import type { BlockActions } from './OpenUiBlock';
import { discardProposal } from './proposals';
import { confirmWithCalendar } from './proposalWrites';
import { calendarWriterOf } from './calendarWriter';
import { cloudRunnerOf } from './cloudAssistant';
import { undoProposal } from './proposalUndo';
import { createCalendarClient } from '../calendar/client';
import { chatText } from './texts';
import { referenceLabel, withReferences, type ChatReference } from './references';
import {
  DEFAULT_TITLE,
  GLOBAL_SCOPE,
  MORNING_BRIEF_TITLE,
  activeThread,
  addThread,
  messagesOf,
  newThread,
} from './threads';
import { isInterrupted, resumeTurn, sendTurn, steerTurn, stopTurn, type TurnDeps } from './turn';
import { createTaskChat, sendTaskChat } from './taskChats';
import { IMAGE_TYPES } from '../notes/imageRefs';
import { ImageRefused, imageOwner, readChatImage, type ChatImage } from './images';
import { USAGE_AGENTS } from './usageLimits';
import { UsageMeters } from './UsageMeters';
import './chat.css';

interface Props {
  workspace: Workspace;
  locale: Locale;
  onClose: () => void;
  openSettings: (section: string) => void;
}

export function ChatPanel({ workspace, locale, onClose, openSettings }: Props) {
  const { store } = workspace;
  const title = DEFAULT_TITLE[locale];
  const threadId = useStoreValue(workspace, (s) => {
    const id = s.activeByScope[GLOBAL_SCOPE];
    return typeof id === 'string' && s.threads[id] ? id : '';
  });
  const threads = useStoreValue(workspace, (s) => s.threads);
  const proposals = useStoreValue(workspace, (s) => s.proposals);
  const blocks = useStoreValue(workspace, (s) => s.blocks);
  const operations = useStoreValue(workspace, (s) => s.aiOperations);
  const running = useStoreValue(workspace, (s) => s.runningAgentMessageIds);
  const agent = useStoreValue(workspace, (s) => s.agent);
  const choice = useMemo(() => assistantOf(agent), [agent]);
  const currentUsageKey = useStoreValue(workspace, (s) => usageKey(assistantOf(s.agent), s));
  const usage = useSyncExternalStore(chatUsage.subscribe, chatUsage.snapshot);
  const [input, setInput] = useState('');
  const [references, setReferences] = useState<ChatReference[]>([]);
  const [notice, setNotice] = useState<string>();
  const [images, setImages] = useState<ChatImage[]>([]);
  // Replies the last session left running, by message id, with the run that can take them up.
  const [recoverable, setRecoverable] = useState<Record<string, string>>({});
  const [runs, setRuns] = useState(0);
  const list = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!threadId) activeThread(store, title);
  }, [store, threadId, title]);

  const thread = threads[threadId];
  const messages = messagesOf(thread);
  const runningId = messages.find((m) => running.includes(m.id))?.id;

  const deps: TurnDeps = useMemo(
    () => ({
      store,
      service: chatAgentService(),
      approvals: approvalStore,
      locale,
      onUsage: (id, event, providerKey, api) => chatUsage.record(id, event, providerKey, api),
      onRunEnd: () => setRuns((n) => n + 1),
      calendarWriter: () => calendarWriterOf(store, calendarControllerOf(store)),
      cloud: cloudRunnerOf(store),
    }),
    [store, locale],
  );

  // An in-app agent's running reply takes further messages as steers.
  const canSteer = runningId !== undefined && choice.kind === 'byok' && deps.service.steer !== undefined;
  const send = (text: string) => {
    const trimmed = text.trim();
    if (trimmed !== '' && threadId && runningId && canSteer) {
      setInput('');
      steerTurn(deps, threadId, runningId, trimmed).catch(() => setNotice(chatText('steering_unavailable', locale)));
      return;
    }
    if (trimmed === '' || !threadId || runningId) return;
    setInput('');
    setReferences([]);
    setNotice(undefined);
    if (threads[threadId]?.taskId)
      // A task chat's failures show on its reply; a refusal before any message shows here.
      sendTaskChat(deps, threadId, trimmed).catch((error: unknown) => {
        const text = error instanceof Error ? error.message : String(error);
        if (!messagesOf(store.getState().threads[threadId]).some((m) => m.error === text)) setNotice(text);
      });
    else {
      const sending = images;
      setImages([]);
      sendTurn(deps, threadId, trimmed, references.length > 0 ? { references } : {}, undefined, sending).catch(
        (error: unknown) => {
          if (!(error instanceof ImageRefused)) throw error;
          // Nothing was sent: the text comes back, the images must be attached again.
          setInput(trimmed);
          setNotice(error.message);
        },
      );
    }
  };
  const attach = (files: readonly File[]) => {
    if (!threadId || files.length === 0) return;
    const owner = imageOwner(store.getState(), threadId);
    setNotice(undefined);
    for (const file of files)
      readChatImage(file, owner, locale).then(
        (image) => setImages((current) => [...current, image]),
        (error: unknown) => setNotice(error instanceof Error ? error.message : String(error)),
      );
  };
  const canAttach = threadId !== '' && !threads[threadId]?.taskId;
  const showThread = (id: string) =>
    store.setState((s) => ({ activeByScope: { ...s.activeByScope, [GLOBAL_SCOPE]: id } }));
  const threadList = Object.values(threads).sort((a, b) => b.updatedAt - a.updatedAt);

  useEffect(
    () =>
      onChatRequest((request) => {
        if (request.kind === 'draft') setInput((current) => (current ? `${current}\n${request.text}` : request.text));
        if (request.kind === 'references') setReferences((current) => withReferences(current, request.references));
        if (request.kind === 'turn') {
          const { turn } = request;
          const briefTitle = MORNING_BRIEF_TITLE[locale];
          const brief =
            turn.thread === 'morning-brief'
              ? Object.values(store.getState().threads).find((t) => t.title === briefTitle && !t.taskId)
              : undefined;
          const thread = brief ?? addThread(store, newThread(turn.thread === 'morning-brief' ? briefTitle : title));
          store.setState((s) => ({ activeByScope: { ...s.activeByScope, [GLOBAL_SCOPE]: thread.id } }));
          const extra = { context: 'fresh' as const, ...(turn.display ? { displayText: turn.display } : {}) };
          void sendTurn(deps, thread.id, turn.message, extra, turn.track).then((replyId) => {
            const reply = messagesOf(store.getState().threads[thread.id]).find((m) => m.id === replyId);
            turn.done?.(reply && { text: reply.text, ...(reply.error ? { error: reply.error } : {}) });
          });
        }
      }),
    [deps, store, title, locale],
  );

  useEffect(() => {
    const { service } = deps;
    if (!service.list) return;
    service.list().then(
      (runs) =>
        setRecoverable(Object.fromEntries(runs.flatMap((run) => (run.messageId ? [[run.messageId, run.runId]] : [])))),
      () => undefined,
    );
  }, [deps]);

  const lastText = messages.at(-1)?.text;
  useEffect(() => {
    const element = list.current;
    // jsdom has no scrolling; the page always does.
    if (element && typeof element.scrollTo === 'function') element.scrollTo({ top: element.scrollHeight });
  }, [messages.length, lastText]);

  const actions: BlockActions = {
    send,
    openDate: (date) => calendarControllerOf(store).navigation.setAnchor(date),
  };
  const today = () => dateOf(Date.now(), systemZone());
  const threadUsage = shownUsage(usage, threadId, currentUsageKey);

  return (
    <aside className="chat-panel" data-testid="chat-panel" aria-label={chatText('panel_title', locale)}>
      <header className="chat-header">
        <h2>{chatText('panel_title', locale)}</h2>
        <select
          className="chat-threads"
          value={threadId}
          aria-label={chatText('threads', locale)}
          onChange={(event) => showThread(event.target.value)}
        >
          {threadList.map((t) => (
            <option key={t.id} value={t.id}>
              {t.taskId ? `${chatText('task_chat', locale)} · ` : ''}
              {t.title}
            </option>
          ))}
        </select>
        <button type="button" className="chat-assistant" onClick={() => openSettings('models')}>
          {assistantLabel(choice, locale)}
        </button>
        <button
          type="button"
          onClick={() => addThread(store, newThread(title))}
          disabled={runningId !== undefined}
          data-testid="chat-new"
        >
          {chatText('new_chat', locale)}
        </button>
        <button type="button" aria-label={chatText('panel_close', locale)} onClick={onClose}>
          ×
        </button>
      </header>
      {choice.kind === 'cli' && (USAGE_AGENTS as readonly string[]).includes(choice.id) && (
        <UsageMeters agentId={choice.id} locale={locale} refreshKey={runs} />
      )}
      {threadUsage && (
        <p className="chat-muted chat-tokens">
          {threadUsage.contextWindowTokens
            ? `${threadUsage.usedTokens.toLocaleString()} / ${threadUsage.contextWindowTokens.toLocaleString()} tokens`
            : `${threadUsage.usedTokens.toLocaleString()} tokens`}
        </p>
      )}
      <div className="chat-messages" ref={list}>
        {messages.map((message) => (
          <ChatMessageView
            key={message.id}
            message={message}
            running={message.id === runningId}
            proposals={proposals}
            operations={operations}
            blocks={blocks}
            locale={locale}
            actions={actions}
            interrupted={isInterrupted(message, running)}
            onResume={
              recoverable[message.id] && !runningId
                ? () => {
                    const runId = recoverable[message.id];
                    setRecoverable(({ [message.id]: _taken, ...rest }) => rest);
                    void resumeTurn(deps, threadId, message.id, runId);
                  }
                : undefined
            }
            onConfirm={(id) => void confirmWithCalendar(store, id, today(), deps.calendarWriter?.())}
            onDiscard={(id) => discardProposal(store, id)}
            onUndo={(id) =>
              void undoProposal(store, id, {
                undoCalendarChanges: (auditIds) => createCalendarClient().undoAiChanges(auditIds),
              })
            }
          />
        ))}
        {threadId && <ApprovalCards store={approvalStore} threadId={threadId} locale={locale} />}
      </div>
      {notice && <p className="chat-error chat-notice-line">{notice}</p>}
      {choice.kind === 'local' && (
        <div className="chat-notice">
          <p>{chatText('choose_first', locale)}</p>
          <button type="button" className="primary" onClick={() => openSettings('models')}>
            {chatText('open_models', locale)}
          </button>
        </div>
      )}
      {references.length > 0 && (
        <div className="chat-references" data-testid="chat-references">
          {references.map((reference) => (
            <span key={`${reference.kind}:${reference.id}`} className="chat-reference">
              {referenceLabel(reference)}
              {reference.kind === 'task' && (
                <button
                  type="button"
                  className="chat-reference-open"
                  onClick={() => {
                    showThread(createTaskChat(store, reference.id, locale).id);
                    setReferences((current) => current.filter((r) => r !== reference));
                  }}
                >
                  {chatText('task_chat', locale)}
                </button>
              )}
              <button
                type="button"
                aria-label={chatText('panel_close', locale)}
                onClick={() => setReferences((current) => current.filter((r) => r !== reference))}
              >
                ×
              </button>
            </span>
          ))}
        </div>
      )}
      {images.length > 0 && (
        <div className="chat-images" data-testid="chat-images">
          {images.map((image) => (
            <span key={image.id} className="chat-image">
              {image.preview && <img className="chat-image-preview" src={image.preview} alt="" />}
              <button
                type="button"
                aria-label={chatText('remove_image', locale)}
                onClick={() => setImages((current) => current.filter((i) => i.id !== image.id))}
              >
                ×
              </button>
            </span>
          ))}
        </div>
      )}
      <form
        className="chat-composer"
        onSubmit={(event) => {
          event.preventDefault();
          send(input);
        }}
      >
        <textarea
          value={input}
          rows={3}
          placeholder={chatText('input_placeholder', locale)}
          data-testid="chat-input"
          onChange={(event) => setInput(event.target.value)}
          onPaste={(event) => {
            const files = [...event.clipboardData.files];
            if (canAttach && files.length > 0) {
              event.preventDefault();
              attach(files);
            }
          }}
          onKeyDown={(event) => {
            if (event.key === 'Enter' && !event.shiftKey && !event.nativeEvent.isComposing) {
              event.preventDefault();
              send(input);
            }
          }}
        />
        {canAttach && (
          <label className="chat-attach" title={chatText('attach_image', locale)}>
            <input
              type="file"
              accept={IMAGE_TYPES.join(',')}
              multiple
              hidden
              data-testid="chat-attach"
              onChange={(event) => {
                attach([...(event.target.files ?? [])]);
                event.target.value = '';
              }}
            />
            {chatText('attach_image', locale)}
          </label>
        )}
        {canSteer && (
          <button type="submit" className="primary" data-testid="chat-steer" disabled={input.trim() === ''}>
            {chatText('send', locale)}
          </button>
        )}
        {runningId ? (
          <button type="button" data-testid="chat-stop" onClick={() => void stopTurn(deps, runningId)}>
            {chatText('stop', locale)}
          </button>
        ) : (
          <button type="submit" className="primary" data-testid="chat-send" disabled={input.trim() === ''}>
            {chatText('send', locale)}
          </button>
        )}
      </form>
    </aside>
  );
}
