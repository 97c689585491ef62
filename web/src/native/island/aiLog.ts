// AI activity filed in the daily notes: under a "[[AI Log]]" header line that
// links to the note "AI Log", one entry per kind of report and day, kept in
// time order. The island's "agent-log" reports and older agent blocks become
// such entries.
import type { Locale } from '../../shell/i18n';
import { blockMarkdown, parseBlocks } from '../../notes/blocks';
import { removeBlock } from '../../workspace/blocks';
import { dailyLines, setDailyNotes, type DailyLine } from '../../workspace/dailyNotes';
import { addNote, notesOf } from '../../workspace/notes';
import type { Task } from '../../workspace/records';
import type { WorkspaceState } from '../../workspace/state';
import type { WorkspaceStore } from '../../workspace/store';
import type { ActionRule } from './actions';
import { selectedAssistant } from './companion';
import { localDate } from './snapshot';
import { islandTexts } from './texts';

export const AI_LOG_TITLE = 'AI Log';
const HEADER_TEXT = '[[AI Log]]';
const MAX_DETAIL_BLOCKS = 40;
const TIMESTAMP_AT_START = /^ai-log-(\d{10,})-/;
const TIMESTAMP_AT_END = /-(\d{10,})$/;

const clock = (ms: number) => {
  const d = new Date(ms);
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
};

/** Markdown text cut into the note grammar's blocks (each as its Markdown), blank lines left out. */
export function noteBlocks(text: string): string[] {
  return parseBlocks(text)
    .map(blockMarkdown)
    .filter((block) => block.trim() !== '');
}

export interface AiLogEntry {
  key: string;
  startMs: number;
  title: string;
  detail: string;
  task?: Pick<Task, 'id' | 'title'>;
  endMs?: number;
}

/** A summary's or detail's lines: its Markdown blocks without trailing white space, blank ones dropped, at most 40. */
export function detailLines(detail: string): string[] {
  return noteBlocks(detail)
    .map((b) => b.trimEnd())
    .filter((b) => b.trim() !== '')
    .slice(0, MAX_DETAIL_BLOCKS);
}

function timeOf(id: string): number | undefined {
  const m = TIMESTAMP_AT_START.exec(id) ?? TIMESTAMP_AT_END.exec(id);
  const n = m ? Number(m[1]) : NaN;
  return Number.isFinite(n) && n > 0 ? n : undefined;
}

/** Files one entry (replacing the day's entry of the same key); gives its line id. */
export function writeAiLogEntry(store: WorkspaceStore, entry: AiLogEntry, locale: Locale): string {
  const english = locale === 'en';
  let note = notesOf(store.getState().notes).find((n) => n.title === AI_LOG_TITLE);
  const noteId = note?.id ?? addNote(store, { title: AI_LOG_TITLE, body: '' });
  note = { id: noteId, title: AI_LOG_TITLE, body: '' };
  const day = localDate(entry.startMs);
  let lines = dailyLines(store.getState().dailyNotes, day);
  let headerIndex = lines.findIndex(
    (l) => l.text.trim() === HEADER_TEXT && (l.links ?? []).some((k) => k.targetId === noteId),
  );
  if (headerIndex < 0) {
    lines = [
      ...lines,
      { id: `ai-log-${day}`, text: HEADER_TEXT, indent: 0, links: [{ start: 0, end: 10, targetId: noteId }] },
    ];
    headerIndex = lines.length - 1;
  }
  const headerIndent = lines[headerIndex].indent;
  const keyForm = entry.key.replace(/[^A-Za-z0-9_-]/g, '').slice(0, 80);
  const id = `ai-log-${Math.floor(entry.startMs)}-${keyForm}`;

  let end = headerIndex + 1;
  while (end < lines.length && lines[end].indent > headerIndent) end += 1;
  const existing = lines.findIndex((l, i) => {
    if (i <= headerIndex || i >= end || !l.id.startsWith('ai-log-') || l.id.includes('.')) return false;
    const rest = l.id.slice('ai-log-'.length);
    return rest.replace(/^\d{10,}-/, '') === keyForm || rest.replace(/-\d{10,}$/, '') === keyForm;
  });

  const title = entry.title.replace(/\s+/g, ' ').trim().slice(0, 200) || 'AI';
  const reference = entry.task ? `[[${entry.task.title}]]` : '';
  const withTaskOnly = entry.endMs !== undefined && entry.task !== undefined;
  const text = withTaskOnly ? reference : `${clock(entry.startMs)} ${title}${reference ? ` ${reference}` : ''}`;
  const line: DailyLine = { id, text, indent: headerIndent + 1 };
  if (entry.task) {
    const start = text.length - reference.length;
    line.links = [{ start, end: text.length, targetId: `task:${entry.task.id}` }];
  }
  const created: DailyLine[] = [line];
  if (entry.endMs !== undefined) {
    created.push({
      id: `${id}.time`,
      indent: headerIndent + 2,
      text: english
        ? `Started ${clock(entry.startMs)}, ended ${clock(entry.endMs)}`
        : `开始于 ${clock(entry.startMs)}，结束于 ${clock(entry.endMs)}`,
    });
    created.push({ id: `${id}.summary`, indent: headerIndent + 2, text: english ? 'Summary' : '总结' });
    detailLines(entry.detail).forEach((b, i) =>
      created.push({ id: `${id}.s${i + 1}`, indent: headerIndent + 3, text: b }),
    );
  } else {
    detailLines(entry.detail).forEach((b, i) =>
      created.push({ id: `${id}.${i + 1}`, indent: headerIndent + 2, text: b }),
    );
  }

  if (existing >= 0) {
    const old = lines[existing].id;
    const kept = lines.filter((l, i) => i !== existing && !l.id.startsWith(`${old}.`));
    const at = kept.indexOf(lines[existing - 1]) + 1;
    lines = [...kept.slice(0, at), ...created, ...kept.slice(at)];
  } else {
    lines = [...lines.slice(0, end), ...created, ...lines.slice(end)];
  }

  // Time-stamped groups under the header in time order; other groups stay put.
  const h = lines.findIndex((l) => l.id === lines[headerIndex].id);
  let stop = h + 1;
  while (stop < lines.length && lines[stop].indent > headerIndent) stop += 1;
  const groups: DailyLine[][] = [];
  for (let i = h + 1; i < stop; i += 1) {
    if (groups.length && lines[i].indent > headerIndent + 1) groups[groups.length - 1].push(lines[i]);
    else groups.push([lines[i]]);
  }
  const timed = groups.filter((g) => timeOf(g[0].id) !== undefined);
  const sorted = [...timed].sort((a, b) => timeOf(a[0].id)! - timeOf(b[0].id)!);
  let next = 0;
  const ordered = groups.map((g) => (timeOf(g[0].id) !== undefined ? sorted[next++] : g)).flat();
  setDailyNotes(store, day, [...lines.slice(0, h + 1), ...ordered, ...lines.slice(stop)]);
  return id;
}

/** Moves blocks that an older version made for agent sessions into the AI log, once. */
export function migrateLegacyAgentBlocks(store: WorkspaceStore, locale: Locale): void {
  const legacy = store.getState().blocks.filter((b) => {
    const description = typeof b.description === 'string' ? b.description : '';
    return description.slice(description.lastIndexOf('\n') + 1).startsWith('zarp-island-agent:');
  });
  if (legacy.length === 0) return;
  for (const b of legacy) {
    const description = b.description as string;
    const session = description.slice(description.lastIndexOf('\n') + 1).slice(18);
    const [y, m, d] = b.date.split('-').map(Number);
    const start = new Date(y, m - 1, d, 0, b.startMin).getTime();
    const minutes = b.endMin - b.startMin;
    const title = b.title.replace(/^AI · /, '');
    const task = b.taskId ? store.getState().tasks.find((t) => t.id === b.taskId) : undefined;
    writeAiLogEntry(
      store,
      {
        key: `${session || b.id}-${start}`,
        startMs: start,
        title: locale === 'en' ? `${title} (${minutes} min)` : `${title}（${minutes} 分钟）`,
        detail: '',
        task,
      },
      locale,
    );
  }
  for (const b of legacy) removeBlock(store, b.id);
}

export const SUMMARY_SYSTEM = 'Return only the requested summary, without tool calls.';

/** What the assistant is asked for a session's summary: the custom prompt around the transcript, else the default request. */
export function summaryRequest(custom: string, title: string, detail: string, english: boolean): string {
  return custom
    ? `${custom.slice(0, 12_000)}\n\n<activity-title>${title}</activity-title>\n<activity-transcript>\n${detail}\n</activity-transcript>`
    : `${
        english
          ? `Below is the recent transcript of an AI coding session (${title}). Write a 3–5 sentence summary in English: what was done, how it turned out, and what is left. Output only the summary text, no heading or pleasantries, and don't call any tools.`
          : `下面是一个 AI 编程会话（${title}）最近的对话记录。请用中文写一段 3 到 5 句的总结：做了什么、结果如何、还剩什么没做。只输出总结正文，不要标题、不要客套，也不要调用工具。`
      }\n\n${detail}`;
}

export const NO_ASSISTANT_FOR_SUMMARY = {
  en: () => 'Pick an external assistant (Claude Code, Codex, …) in AI settings to refresh summaries',
  zh: () => '要先在 AI 设置里选一个外部助手（Claude Code、Codex 等）才能刷新总结',
};

/** The "agent-log" rule of the island's action handler. */
export function agentLogRule(deps: {
  store: WorkspaceStore;
  invoke: (command: string, args?: Record<string, unknown>) => Promise<unknown>;
  epoch: () => number;
  notify: (text: string) => void;
}): ActionRule {
  return async (message, { text, task, fail, locale }) => {
    const start = typeof message.startMs === 'number' ? message.startMs : NaN;
    const kind = typeof message.mode === 'string' ? message.mode.slice(0, 120) : '';
    if (kind === '' || !Number.isFinite(start)) fail(islandTexts.unsupported);
    const end = typeof message.endMs === 'number' ? message.endMs : NaN;
    const session = typeof message.session === 'string' ? message.session : undefined;
    const state: WorkspaceState = deps.store.getState();
    const sessionTask =
      !task && session ? state.tasks.find((t) => (t.agentSession as { id?: unknown })?.id === session) : undefined;
    let detail = (typeof message.detail === 'string' ? message.detail : '').slice(0, 20_000);
    const custom = state.aiLogSummaryPrompt.trim();
    if (
      detail.trim() !== '' &&
      ((session && message.hasReply === true) || (kind.startsWith('summary-') && custom !== ''))
    ) {
      const epoch = deps.epoch();
      const assistant = selectedAssistant(state);
      try {
        if (assistant.kind === 'local') {
          if (custom !== '') throw new Error(NO_ASSISTANT_FOR_SUMMARY[locale]());
        } else {
          const prompt = summaryRequest(custom, text, detail, locale === 'en');
          const reply = await deps.invoke('agent_complete_once', {
            request: {
              runId: crypto.randomUUID(),
              ...assistant.fields,
              system: SUMMARY_SYSTEM,
              prompt,
            },
          });
          if (typeof reply === 'string' && reply.trim() !== '') detail = reply;
        }
      } catch (error) {
        if (custom !== '' && deps.epoch() === epoch)
          deps.notify(error instanceof Error ? error.message : String(error));
      }
      if (deps.epoch() !== epoch) fail(islandTexts.stale);
    }
    const entityId = writeAiLogEntry(
      deps.store,
      {
        key: kind,
        startMs: start,
        title: text || 'AI',
        detail,
        task: task ?? sessionTask,
        ...(session && Number.isFinite(end) ? { endMs: end } : {}),
      },
      locale,
    );
    return { entityId };
  };
}
