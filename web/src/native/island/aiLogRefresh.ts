// Refreshing the summary of an AI log entry from the notes view: the entry's
// session transcript (read from the island, else the entry's own lines) goes
// to the selected assistant as a chat turn in a new thread, and the reply
// replaces the entry's summary lines once it is back.
import { assistantOf } from '../../chat/assistant';
import type { RunTracker } from '../../chat/chatRequests';
import { chatText } from '../../chat/texts';
import { fixed, messageText, type Locale } from '../../shell/i18n';
import { isProposalBusy } from '../../workspace/busy';
import { dailyLines, setDailyNotes, type DailyLine } from '../../workspace/dailyNotes';
import type { WorkspaceStore } from '../../workspace/store';
import { detailLines, summaryRequest } from './aiLog';

// An entry whose key carries an agent session and its start: "ai-log-<start>-<session>-<start>".
const REFRESHABLE = /^ai-log-\d{10,}-(.+)-\d{10,}$/;
const TRANSCRIPT_UNITS = 12_000;
const ITEM_UNITS = 1_500;
// The island takes commands of at most this many bytes.
const MAX_COMMAND_BYTES = 40;

export const REFRESH_TEXTS = {
  refresh: fixed('Refresh summary', '刷新总结'),
  no_summary: fixed('No summary came back this time', '这次没写出总结'),
};

/** The session of a refreshable entry line, or undefined for any other line. */
export function refreshableSession(lineId: string): string | undefined {
  if (lineId.includes('.')) return undefined;
  const session = REFRESHABLE.exec(lineId)?.[1];
  return session && !session.startsWith('summary-') ? session : undefined;
}

/** The language of the summary: what the custom prompt asks for or is written in, else the interface's. */
export function summaryLanguage(custom: string, interfaceLocale: Locale): Locale {
  if (/(用|以|使用)\s*(英文|英语)/.test(custom) || /in english/i.test(custom)) return 'en';
  if (/(用|以|使用)\s*(中文|汉语)/.test(custom) || /in chinese/i.test(custom)) return 'zh';
  const han = (custom.match(/\p{Script=Han}/gu) ?? []).length;
  const words = (custom.match(/[A-Za-z]+/g) ?? []).length;
  if (han >= 1 && han >= words) return 'zh';
  if (words > 0) return 'en';
  return interfaceLocale;
}

interface SessionItem {
  role: string;
  text: string;
}

/** The newest user and assistant turns of a session read, within the transcript's budget, in time order. */
export function sessionTranscript(read: unknown, locale: Locale): string {
  const record = typeof read === 'object' && read !== null ? (read as Record<string, unknown>) : {};
  const source = typeof record.source === 'string' && record.source !== '' ? record.source : 'AI';
  const items = (Array.isArray(record.items) ? record.items : []).filter(
    (item): item is SessionItem =>
      typeof item === 'object' &&
      item !== null &&
      ((item as SessionItem).role === 'user' || (item as SessionItem).role === 'assistant') &&
      typeof (item as SessionItem).text === 'string' &&
      (item as SessionItem).text.trim() !== '',
  );
  const taken: string[] = [];
  let total = 0;
  for (const item of [...items].reverse()) {
    const who = item.role === 'user' ? (locale === 'en' ? 'You' : '你') : source;
    const line = `${who}：${item.text.trim().slice(0, ITEM_UNITS)}`;
    if (taken.length > 0 && total + line.length > TRANSCRIPT_UNITS) break;
    taken.push(line);
    total += line.length;
  }
  return taken.reverse().join('\n\n');
}

/** The entry's lines with its summary lines replaced by the reply's blocks. */
export function withSummary(lines: readonly DailyLine[], entryId: string, reply: string): DailyLine[] {
  const entry = lines.find((line) => line.id === entryId);
  if (!entry) return [...lines];
  const isDetail = (line: DailyLine) => new RegExp(`^${escape(entryId)}\\.s\\d+$`).test(line.id);
  const kept = lines.filter((line) => !isDetail(line));
  const summary = kept.find((line) => line.id === `${entryId}.summary`);
  const indent = summary ? summary.indent + 1 : entry.indent + 2;
  const created = detailLines(reply).map((text, i) => ({ id: `${entryId}.s${i + 1}`, indent, text }));
  let last = kept.findIndex((line) => line.id === entryId);
  kept.forEach((line, i) => {
    if (line.id.startsWith(`${entryId}.`)) last = i;
  });
  return [...kept.slice(0, last + 1), ...created, ...kept.slice(last + 1)];
}

const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

export interface RefreshDeps {
  store: WorkspaceStore;
  invoke: (command: string, args?: Record<string, unknown>) => Promise<unknown>;
  epoch: () => number;
  locale: () => Locale;
  /** Whether the page runs in the desktop shell. */
  desktop: () => boolean;
  /** Opens a new thread, shows the panel and sends (assistantPanelTurn). */
  turn: (
    message: string,
    options: { thread: 'new'; track: RunTracker; display: string },
  ) => Promise<{ text: string; error?: string } | undefined>;
  /** The island preferences' command (quiet-run news). */
  command: (command: string) => Promise<unknown>;
}

/**
 * Refreshes the summary of the entry `entryId` of the day. Resolves with the
 * notice to show, or nothing once the summary was written (or the line or
 * workspace went away meanwhile).
 */
export async function refreshAiLogSummary(
  deps: RefreshDeps,
  date: string,
  entryId: string,
): Promise<string | undefined> {
  const { store } = deps;
  const locale = deps.locale();
  const linesNow = () => dailyLines(store.getState().dailyNotes, date);
  const line = linesNow().find((each) => each.id === entryId);
  const session = refreshableSession(entryId);
  if (!line || !session) return undefined;
  const state = store.getState();
  const choice = assistantOf(state.agent);
  if (!deps.desktop() || choice.kind === 'local') return chatText('pick_external', locale);
  if (state.runningAgentMessageIds.length > 0 || isProposalBusy(state)) return chatText('busy_turn', locale);

  const epoch = deps.epoch();
  const title = line.text
    .trim()
    .replace(/^\[\[([\s\S]*)\]\]$/, '$1')
    .trim();
  let transcript = '';
  try {
    transcript = sessionTranscript(await deps.invoke('island_agent_session', { command: 'read', session }), locale);
  } catch {
    transcript = '';
  }
  if (transcript === '')
    transcript = linesNow()
      .filter((each) => each.id.startsWith(`${entryId}.`))
      .map((each) => each.text)
      .join('\n');
  if (deps.epoch() !== epoch) return undefined;

  const custom = store.getState().aiLogSummaryPrompt.trim();
  const english = summaryLanguage(custom, locale) === 'en';
  const tell = (command: string) => void deps.command(command).catch(() => undefined);
  const track: RunTracker = (run) => {
    if (run === 'starting') tell('quiet-run:starting');
    else if (run && choice.kind === 'cli') {
      const command = `quiet-run:${run}`;
      if (new TextEncoder().encode(command).length <= MAX_COMMAND_BYTES) tell(command);
    }
  };
  const display = locale === 'en' ? `Refresh the summary of “${title}”` : `刷新「${title}」的总结`;
  let reply: { text: string; error?: string } | undefined;
  try {
    reply = await deps.turn(summaryRequest(custom, title, transcript, english), { thread: 'new', track, display });
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
  if (deps.epoch() !== epoch) return undefined;
  if (!reply || reply.error || reply.text.trim() === '') return messageText(REFRESH_TEXTS.no_summary, locale);
  setDailyNotes(store, date, withSummary(linesNow(), entryId, reply.text));
  return undefined;
}
