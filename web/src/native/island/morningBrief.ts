// The morning brief's turn: what it asks the assistant, and the start the
// scheduler calls each minute once the brief is due. The start only happens
// on an assistant the person chose, while no other turn of the window runs and
// nothing is being applied; otherwise the next minute tries again.
import { assistantOf } from '../../chat/assistant';
import type { PanelTurn, RunTracker } from '../../chat/chatRequests';
import { isProposalBusy } from '../../workspace/busy';
import type { WorkspaceState } from '../../workspace/state';
import type { AgentSession } from './agents';

// The program's own agent runs (chat, probes, model lists) are no news to the person.
const OWN_RUN_PREFIXES = ['zarp-calendar-agent-', 'zarp-calendar-probe-', 'zarp-calendar-models-'];
const MAX_SESSIONS = 20;
// The island takes commands of at most this many bytes.
const MAX_COMMAND_BYTES = 40;
export const BRIEF_STARTING_COMMAND = 'morning-brief:starting';
export const BRIEF_COMMAND_PREFIX = 'morning-brief:';

export interface MorningBriefInput {
  today: string;
  yesterday: string;
  todayStart: number;
  yesterdayStart: number;
  sessions: readonly AgentSession[];
  taskTitle: (taskId: string) => string | undefined;
  english: boolean;
}

const localDate = (date: Date) => {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
};

/** Today and yesterday in the system's zone, with the instants their days start. */
export function briefDays(now: Date): Pick<MorningBriefInput, 'today' | 'yesterday' | 'todayStart' | 'yesterdayStart'> {
  const todayStart = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  const yesterdayStart = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  return {
    today: localDate(todayStart),
    yesterday: localDate(yesterdayStart),
    todayStart: todayStart.getTime(),
    yesterdayStart: yesterdayStart.getTime(),
  };
}

/**
 * The request sent to the assistant (`message`), and what the chat shows for
 * it (`display`): the request's first line, without the session list that
 * only the assistant needs.
 */
export function composeMorningBrief(input: MorningBriefInput): { message: string; display: string } {
  const sessions = input.sessions
    .filter((s) => !OWN_RUN_PREFIXES.some((prefix) => s.project.startsWith(prefix)))
    .sort((a, b) => b.updatedAt - a.updatedAt)
    .slice(0, MAX_SESSIONS);
  const lines = sessions.map((s) => {
    const task = s.taskId ? input.taskTitle(s.taskId) : undefined;
    const name = s.title || s.firstPrompt || s.id;
    const parts = [s.source, s.project, name, s.status, new Date(s.updatedAt).toISOString()];
    if (task) parts.push(`${input.english ? 'task' : '任务'}: ${task}`);
    return `- ${parts.filter((p) => p !== '').join(' · ')}`;
  });
  const span = `${new Date(input.yesterdayStart).toISOString()} – ${new Date(input.todayStart).toISOString()}`;
  const none = input.english ? '(none)' : '（无）';
  const display = input.english
    ? `Give me my morning brief for today, ${input.today}.`
    : `请给我今天（${input.today}）的晨报。`;
  const message = input.english
    ? [
        display,
        `Read my calendar and tasks for today, and what happened yesterday (${input.yesterday}, ${span}).`,
        'Coding-agent sessions on this device, most recent first:',
        ...(lines.length ? lines : [none]),
        "Summarise yesterday's progress, today's schedule and what needs me first. Change nothing.",
      ].join('\n')
    : [
        display,
        `读取我今天的日程和任务，以及昨天（${input.yesterday}，${span}）发生的事。`,
        '本机的编程智能体会话（最近的在前）：',
        ...(lines.length ? lines : [none]),
        '总结昨天的进展、今天的安排和最先需要我处理的事。不要做任何修改。',
      ].join('\n');
  return { message, display };
}

export interface MorningBriefStartDeps {
  state: () => WorkspaceState;
  sessions: () => readonly AgentSession[];
  english: () => boolean;
  /** Opens the brief's thread, shows the panel and sends (assistantPanelTurn). */
  turn: (
    message: string,
    options: { thread: PanelTurn['thread']; track: RunTracker; display: string },
  ) => Promise<{ text: string; error?: string } | undefined>;
  command: (command: string) => Promise<unknown>;
  notify: (text: string) => void;
}

/** The scheduler's start: tells whether the brief's turn began. */
export function morningBriefStart(deps: MorningBriefStartDeps): (now: Date) => boolean {
  return (now) => {
    const state = deps.state();
    const choice = assistantOf(state.agent);
    if (choice.kind === 'local' || state.runningAgentMessageIds.length > 0 || isProposalBusy(state)) return false;
    const english = deps.english();
    const titles = new Map(state.tasks.map((task) => [task.id, task.title]));
    const { message, display } = composeMorningBrief({
      ...briefDays(now),
      sessions: deps.sessions(),
      taskTitle: (id) => titles.get(id),
      english,
    });
    const tell = (command: string) => void deps.command(command).catch(() => undefined);
    const track: RunTracker = (run) => {
      if (run === 'starting') tell(BRIEF_STARTING_COMMAND);
      else if (run && choice.kind === 'cli') {
        const command = BRIEF_COMMAND_PREFIX + run;
        if (new TextEncoder().encode(command).length <= MAX_COMMAND_BYTES) tell(command);
      }
    };
    void deps.turn(message, { thread: 'morning-brief', track, display }).then(
      (reply) => {
        if (reply?.error) deps.notify(reply.error);
      },
      (error: unknown) => deps.notify(error instanceof Error ? error.message : String(error)),
    );
    return true;
  };
}
