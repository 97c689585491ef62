// The requests other views make of the chat panel ("Add to AI Chat", the
// morning brief, the tray's deferral), and how the layout opens the panel.
// Kept apart from the chat's runtime so that the calendar, which makes these
// requests, does not carry the agent area in its first view.
import { listeners } from './listeners';
import type { WorkspaceStore } from '../workspace/store';
import { taskReference, type ChatReference } from './references';

/** What another view asks of the panel: open it, and put a text (or a whole turn) in. */
export type ChatRequest =
  | { kind: 'draft'; text: string }
  | { kind: 'references'; references: ChatReference[] }
  | { kind: 'turn'; turn: PanelTurn }
  | { kind: 'open' };

/** What a run tracker hears: "starting", then the run's id once known, then null when the turn ends. */
export type RunTracker = (state: string | null) => void;

export interface PanelTurn {
  message: string;
  /** "new" opens a new thread; "morning-brief" the thread of that title (made when missing). */
  thread: 'new' | 'morning-brief';
  /** What the thread shows for the message, when the message itself is long and meant for the assistant. */
  display?: string;
  track?: RunTracker;
  /** Called with the finished turn's reply. */
  done?: (reply: { text: string; error?: string } | undefined) => void;
}

const requests = listeners<ChatRequest>();
const queued: ChatRequest[] = [];

/** Asks the panel; a request made while the panel is closed waits until it opens. */
export function requestChat(request: ChatRequest, open: () => void = openChatPanel) {
  if (requests.size() > 0) requests.emit(request);
  else queued.push(request);
  open();
}

export function onChatRequest(listener: (request: ChatRequest) => void): () => void {
  const stop = requests.on(listener);
  for (const request of queued.splice(0)) listener(request);
  return stop;
}

/** Puts items into the chat's next message and opens the panel. */
export function addToChat(references: ChatReference[]) {
  if (references.length > 0) requestChat({ kind: 'references', references });
}

/** Puts tasks into the chat's next message (their rows' "Add to AI Chat" and Ctrl+L). */
export function addTasksToChat(store: WorkspaceStore, taskIds: readonly string[]) {
  const state = store.getState();
  addToChat(taskIds.flatMap((id) => taskReference(state, id) ?? []));
}

/**
 * Opens the panel and sends a message in a fresh context, in a new thread or
 * the morning brief's. Resolves with the finished turn's reply.
 */
export function assistantPanelTurn(
  message: string,
  options: { thread?: PanelTurn['thread']; track?: RunTracker; display?: string } = {},
): Promise<{ text: string; error?: string } | undefined> {
  return new Promise((done) =>
    requestChat({
      kind: 'turn',
      turn: {
        message,
        thread: options.thread ?? 'new',
        track: options.track,
        done,
        ...(options.display ? { display: options.display } : {}),
      },
    }),
  );
}

let opener: (() => void) | undefined;
/** The layout registers how the panel opens. */
export function setChatPanelOpener(open: (() => void) | undefined) {
  opener = open;
}
export function openChatPanel() {
  opener?.();
}
