// The label and detail of a tool step in a reply.
import type { Locale } from '../shell/i18n';

const LABELS: Record<string, [string, string]> = {
  read_schedule: ['正在读取日程', 'Reading schedule'],
  search_notes: ['搜索笔记库', 'Search note library'],
  read_note: ['读取笔记全文', 'Read full note'],
  read_task: ['读取任务全文', 'Read full task'],
  search_tasks: ['搜索全部任务', 'Search all tasks'],
  propose_blocks: ['正在提交新建', 'Submitting new events'],
  update_blocks: ['正在提交修改', 'Submitting edits'],
  delete_blocks: ['正在提交删除', 'Submitting deletions'],
  propose_workspace: ['正在提交任务、项目或笔记的改动', 'Submitting task, project, or note changes'],
};

/** The system's own tool name, however an agent prefixed it ("mcp__zarpcalendar__…", "zarpcalendar_…"). */
export function bareToolName(name: string): string {
  const match = /^(?:mcp__zarpcalendar__|zarpcalendar_)(.+)$/.exec(name);
  return match ? match[1] : name;
}

export function toolLabel(name: string, locale: Locale): string {
  const label = LABELS[bareToolName(name)];
  if (label) return locale === 'zh' ? label[0] : label[1];
  return locale === 'zh' ? `这个 Agent 调用了 ${name}` : `The agent called ${name}`;
}

const cut = (text: string) => {
  const chars = Array.from(text.trim());
  return chars.length > 40 ? `${chars.slice(0, 40).join('')}…` : chars.join('');
};

/** The note or task title a read tool names, the query of a search, or the last path of a shell command. */
export function toolDetail(name: string, input: string): string | undefined {
  let args: Record<string, unknown> = {};
  try {
    const parsed: unknown = JSON.parse(input);
    if (typeof parsed === 'object' && parsed !== null) args = parsed as Record<string, unknown>;
  } catch {
    return undefined;
  }
  const bare = bareToolName(name);
  const text = (key: string): string | undefined => {
    const value = args[key];
    return typeof value === 'string' && value !== '' ? value : undefined;
  };
  if (bare === 'read_note' || bare === 'read_task') {
    const title = text('title') ?? text('id');
    return title ? cut(title) : undefined;
  }
  if (bare === 'search_notes' || bare === 'search_tasks') {
    const query = text('query');
    return query ? cut(query) : undefined;
  }
  const command = text('command') ?? text('cmd');
  if (command) {
    const words = command.split(/\s+/).filter((word) => word.includes('/'));
    const last = words.at(-1);
    return last ? cut(last) : undefined;
  }
  return undefined;
}
